/*
 * Lets one thread give up a call that another thread carries. cancel() leaves the news in three
 * places, in this order: the flag that throwIfCancelled() tests, the hook's action, and an eventfd
 * that wakes a poll. CallScope sets a thread-local pointer, through which waitForDescriptor()
 * finds the control without being passed one.
 */
#include "platform/core/CallControl.h"
#include "platform/core/StepTrace.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qev {
namespace {

thread_local CallControl* currentControl = nullptr;

using Clock = std::chrono::steady_clock;

} // namespace

CallCancelled::CallCancelled() : Exception(text()) {
}

CallControl::CallControl() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
}

CallControl::~CallControl() {
    if (fd_ >= 0)
        ::close(fd_);
}

void CallControl::cancel() noexcept {
    // Everything is done under the lock, before the call's thread can see the cancellation and
    // end (and its owner free this object).
    std::lock_guard lock(hookMutex_);
    // Only the first cancel() goes further, so the action and the write happen once. The flag is
    // set before the write, so a woken wait finds it set and throws.
    if (cancelled_.exchange(true, std::memory_order_acq_rel))
        return;
    if (hook_)
        hook_();
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
}

void CallControl::throwIfCancelled() const {
    if (cancelled())
        throw CallCancelled();
}

void CallControl::addReceived(qint64 bytes) {
    // fetch_add returns the count before the addition: with 100 counted, 50 more report 150.
    const qint64 total = received_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (onReceived)
        onReceived(total);
}

CallControl::Hook::Hook(CallControl* control, std::function<void()> action) : control_(control) {
    if (!control_)
        return;
    // cancel() holds the same lock, so the action is either stored in time for it or run here. As
    // the action runs under this lock, it must not create or destroy a Hook of the same control.
    std::lock_guard lock(control_->hookMutex_);
    control_->hook_ = std::move(action);
    if (control_->cancelled())
        control_->hook_();
}

CallControl::Hook::~Hook() {
    if (!control_)
        return;
    // Waits for an action that is running, so what it refers to may be freed once the guard is
    // gone.
    std::lock_guard lock(control_->hookMutex_);
    control_->hook_ = nullptr;
}

CallControl* CallControl::current() noexcept {
    return currentControl;
}

CallScope::CallScope(CallControl& control) : previous_(currentControl) {
    currentControl = &control;
    trace::mark("call: begins on its thread");
}

CallScope::~CallScope() {
    trace::mark("call: ends on its thread");
    // Restoring the earlier pointer, not null, lets scopes nest.
    currentControl = previous_;
}

bool waitForDescriptor(int fd, short events, int limitMs) {
    CallControl* control = CallControl::current();
    const int cancelFd = control ? control->cancelDescriptor() : -1;
    const bool unlimited = limitMs < 0;
    // Fixed once, so that waits broken off by a signal do not stretch the limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(unlimited ? 0 : limitMs);
    for (;;) {
        if (control)
            control->throwIfCancelled();
        int left = -1;
        if (!unlimited) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = ms > 0 ? static_cast<int>(ms) : 0;
        }
        pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        const int rc = ::poll(p, cancelFd >= 0 ? 2 : 1, left);
        if (rc > 0) {
            // Errors and hang-ups set revents too; they count as ready, and the caller meets them
            // in its own read or write.
            if (p[0].revents != 0)
                return true;
            continue; // the cancel descriptor: thrown above
        }
        if (rc == 0)
            return false;
        if (errno != EINTR)
            throw Exception(QStringLiteral("Waiting on the connection failed: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
}

} // namespace qev
