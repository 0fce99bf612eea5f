/*
 * Builds the window first and attaches the chosen parts to it, then takes them away in reverse
 * when closing. Each part is given the window, so the window outlives them all. close() may run by
 * hand or from the destructor, and closed_ keeps the destructor from running it a second time.
 */
#include "client/ClientAssembly.h"

#include "app/MainWindow.h"
#include "app/SettingsAttachment.h"
#include "checks/view/ChecksAttachment.h"
#include "historyview/HistoryAttachment.h"
#include "suiteview/SuiteAttachment.h"
#include "variablesview/VariablesAttachment.h"

namespace qev::client {

ClientAssembly::ClientAssembly() : ClientAssembly(Parts()) {
}

ClientAssembly::ClientAssembly(Parts parts) : window_(std::make_unique<app::MainWindow>()) {
    if (parts.settings)
        settings_ = std::make_unique<app::SettingsAttachment>(*window_);
    if (parts.history)
        attachHistory(parts.historyPlace);
    if (parts.checks)
        checks_ = std::make_unique<checks::ChecksAttachment>(*window_);
    // Needs the history attached before it; with the history left out it is handed a null pointer.
    if (parts.suites)
        suites_ = std::make_unique<suiteview::SuiteAttachment>(*window_, history_.get());
    if (parts.variables)
        variables_ = std::make_unique<variablesview::VariablesAttachment>(*window_);
    // The next add-ons attach here, each given the window's seam only.
}

ClientAssembly::~ClientAssembly() {
    if (!closed_)
        close();
}

historyview::HistoryAttachment& ClientAssembly::attachHistory(std::optional<HistoryPlace> place) {
    history_ = place ? std::make_unique<historyview::HistoryAttachment>(*window_, place->path, place->options)
                     : std::make_unique<historyview::HistoryAttachment>(*window_);
    return *history_;
}

bool ClientAssembly::close(std::chrono::milliseconds limit) {
    // Set before the work starts, so a close that returns false is not repeated by the destructor
    // either.
    closed_ = true;
    window_->hide();
    const bool callLeft = !window_->giveUpCall(limit);
    // Saved while every control still holds its value and every part is attached.
    window_->formDestroy();
    if (callLeft)
        return false;
    // The suites go before the history because they were given a pointer to it.
    variables_.reset();
    suites_.reset();
    checks_.reset();
    history_.reset();
    settings_.reset();
    return true;
}

} // namespace qev::client
