// The call in progress of the main window: started by "Pošlji", shown in the status bar with its
// address, time and bytes, given up by Esc or "Prekliči", and handed back once it has ended.
#pragma once

#include "platform/work/BackgroundWork.h"
#include "service/Call.h"

#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace qev::app {

struct WindowView;

class CallController : public QObject {
    Q_OBJECT
public:
    // Told on the window's thread when the call has ended, with its result; an exception thrown here
    // is reported as any handler's.
    using Ended = std::function<void(service::CallResult& result)>;

    CallController(WindowView& view, QWidget& window, Ended ended);
    // A call still running is given up; its thread ends first.
    ~CallController() override;

    bool running() const { return call_ != nullptr; }
    // Runs the call off the window's thread with the request text made by `request` (asked here, on
    // the window's thread).
    void start(std::unique_ptr<service::Call> call, const QString& address,
               const std::function<QString()>& request);
    // The call ends at once with the cancel error document.
    void cancel();
    // Gives the call up and waits at most `limit` for its thread. False: the thread is still inside a
    // step no library lets us stop; the call is then left to it.
    bool giveUp(std::chrono::milliseconds limit);
    // Closing: a call not left to its thread is given up and its thread ends now.
    void endForClose();

private:
    void finish(service::CallResult result);
    void showProgress();

    WindowView& view_;
    Ended ended_;
    // The call in progress with the transport it runs over, and the thread it runs on.
    std::unique_ptr<service::Call> call_;
    work::BackgroundWork work_{this};
    QString address_;
    QElapsedTimer clock_;
    QTimer* ticker_;
    bool left_ = false; // given up at close and still inside a step that cannot be stopped
};

} // namespace qev::app
