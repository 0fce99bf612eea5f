// The client put together: the main window and its parts in order (its settings file, the call
// history, the checks, the suites; the next add-ons go after them), and taken apart as the client
// closes: the settings saved while every part is attached, then the parts in reverse.
#pragma once

#include "history/HistoryStore.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace qev::app {
class MainWindow;
class SettingsAttachment;
} // namespace qev::app

namespace qev::checks {
class ChecksAttachment;
}

namespace qev::historyview {
class HistoryAttachment;
}

namespace qev::suiteview {
class SuiteAttachment;
}

namespace qev::variablesview {
class VariablesAttachment;
}

namespace qev::client {

class ClientAssembly {
public:
    // Where the call history lies and its cap; none: beside the settings file, as the settings name.
    struct HistoryPlace {
        QString path;
        history::HistoryOptions options;
    };
    // The parts to attach; the client has them all, a test the ones it needs.
    struct Parts {
        bool settings = true;
        bool history = true;
        bool checks = true;
        bool suites = true;
        std::optional<HistoryPlace> historyPlace;
        bool variables = true;
    };
    static Parts windowOnly() { return {false, false, false, false, std::nullopt, false}; }

    // Makes the window and attaches the parts (all of them by default); the window is neither
    // created for the tester (formCreate) nor shown yet.
    ClientAssembly();
    explicit ClientAssembly(Parts parts);
    // Closes as close() does when that has not happened yet, then the window goes.
    ~ClientAssembly();
    ClientAssembly(const ClientAssembly&) = delete;
    ClientAssembly& operator=(const ClientAssembly&) = delete;

    app::MainWindow& window() const { return *window_; }
    app::SettingsAttachment* settings() const { return settings_.get(); }
    historyview::HistoryAttachment* history() const { return history_.get(); }
    checks::ChecksAttachment* checks() const { return checks_.get(); }
    suiteview::SuiteAttachment* suites() const { return suites_.get(); }
    variablesview::VariablesAttachment* variables() const { return variables_.get(); }

    // Attaches the history after the start (a test that first writes the history's file).
    historyview::HistoryAttachment& attachHistory(std::optional<HistoryPlace> place = std::nullopt);

    // Hides the window, gives up a call waiting at most `limit` for its thread, saves the settings
    // (formDestroy) and takes the parts away in reverse. False: the call's thread is still inside a
    // step no library lets us stop; the parts are then left as they are and the process should end
    // without them.
    bool close(std::chrono::milliseconds limit = std::chrono::milliseconds(250));

private:
    std::unique_ptr<app::MainWindow> window_;
    std::unique_ptr<app::SettingsAttachment> settings_;
    std::unique_ptr<historyview::HistoryAttachment> history_;
    std::unique_ptr<checks::ChecksAttachment> checks_;
    std::unique_ptr<suiteview::SuiteAttachment> suites_;
    std::unique_ptr<variablesview::VariablesAttachment> variables_;
    bool closed_ = false;
};

} // namespace qev::client
