// Turns SIGTERM and SIGINT into an ordinary close of the main window, so that a client stopped from
// outside saves its settings as on any other close.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace qev::app {

class TerminationRequest : public QObject {
    Q_OBJECT
public:
    // onRequest runs in the event loop, never inside the signal handler. One instance at a time.
    explicit TerminationRequest(std::function<void()> onRequest, QObject* parent = nullptr);
    ~TerminationRequest() override;

private:
    std::function<void()> onRequest_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace qev::app
