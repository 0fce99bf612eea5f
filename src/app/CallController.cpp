#include "app/CallController.h"

#include "app/ExceptionReport.h"
#include "app/WindowView.h"
#include "platform/ui/BrowserView.h"
#include "platform/ui/PageControl.h"

#include <QLabel>
#include <QLocale>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace qev::app {

CallController::CallController(WindowView& view, QWidget& window, Ended ended)
    : QObject(&window), view_(view), ended_(std::move(ended)), ticker_(new QTimer(this)) {
    connect(view_.btnCancel, &QToolButton::clicked, this, &CallController::cancel);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &CallController::cancel);
    ticker_->setInterval(100);
    connect(ticker_, &QTimer::timeout, this, &CallController::showProgress);
}

CallController::~CallController() {
    // The call's thread uses the window's invocation object: it ends first.
    work_.stop();
    work_.waitUntilIdle();
    call_.reset();
}

void CallController::start(std::unique_ptr<service::Call> call, const QString& address,
                           const std::function<QString()>& request) {
    call_ = std::move(call);
    address_ = address;
    clock_.start();
    view_.pcRequest->setCursor(Qt::WaitCursor);
    view_.btnCancel->show();
    showProgress();
    ticker_->start();
    call_->prepare(request);
    work_.run<service::CallResult>([call = call_.get()](std::stop_token stop) { return call->send(stop); },
                                   [this](service::CallResult result) {
                                       guarded([&] { finish(std::move(result)); });
                                   });
    // The answer is shown in the browser views: their engine is started meanwhile, a step at a time.
    ui::BrowserView::prepareEngine();
}

void CallController::cancel() {
    if (call_)
        work_.stop();
}

bool CallController::giveUp(std::chrono::milliseconds limit) {
    if (!call_)
        return true;
    work_.stop();
    if (work_.waitUntilIdle(limit)) {
        call_.reset();
        return true;
    }
    left_ = true;
    return false;
}

void CallController::endForClose() {
    if (call_ && !left_) {
        // Closing gives the call up; its thread ends before the settings are saved.
        work_.stop();
        work_.waitUntilIdle();
        call_.reset();
    }
}

void CallController::showProgress() {
    if (!call_)
        return;
    view_.callStatus->setText(QStringLiteral("%1 — %2 s — %3 bytes received")
                                  .arg(address_)
                                  .arg(static_cast<double>(clock_.elapsed()) / 1000.0, 0, 'f', 1)
                                  .arg(QLocale().toString(call_->bytesReceived())));
}

void CallController::finish(service::CallResult result) {
    if (!call_)
        return; // given up at close
    call_.reset(); // a per-call transport goes after its click
    ticker_->stop();
    view_.pcRequest->unsetCursor();
    view_.btnCancel->hide();
    view_.callStatus->clear();
    ended_(result);
}

} // namespace qev::app
