/*
 * Carries a signal into the event loop through a socket pair: the handler writes a byte to one
 * end, and a notifier on the other end runs the callback. The descriptors are global because a
 * handler receives only the signal number.
 */
#include "app/TerminationRequest.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qev::app {
namespace {

// The handler may only write to a descriptor; the event loop reads the other end.
int wakeFds[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[0], &byte, 1);
}

void setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

TerminationRequest::TerminationRequest(std::function<void()> onRequest, QObject* parent)
    : QObject(parent), onRequest_(std::move(onRequest)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0)
        return; // the signals keep their default action
    notifier_ = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Empties the socket, so signals that piled up, say three bytes, give one callback; being
        // non-blocking, the last read fails instead of waiting.
        while (::read(wakeFds[1], buffer, sizeof buffer) > 0) {
        }
        if (onRequest_)
            onRequest_();
    });
    // Installed last, once the descriptors are valid.
    setHandler(onSignal);
}

TerminationRequest::~TerminationRequest() {
    if (!notifier_)
        return;
    // Default handling returns before the descriptors close, so later signals don't write to them.
    setHandler(SIG_DFL);
    delete notifier_;
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

} // namespace qev::app
