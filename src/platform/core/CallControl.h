// What the code that carries a call needs to know while it waits: whether the call has been given
// up, where to count the bytes of the answer, and where to leave the envelopes as they pass. Each
// call has one; the thread running the call finds it through CallControl::current().
#pragma once

#include "platform/core/Exception.h"
#include "platform/core/SharedBytes.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <mutex>

namespace qev {

// The failure of a call given up by its caller.
class CallCancelled : public Exception {
public:
    CallCancelled();
    static QString text() { return QStringLiteral("The call was cancelled"); }
};

class CallControl {
public:
    CallControl();
    ~CallControl();
    CallControl(const CallControl&) = delete;
    CallControl& operator=(const CallControl&) = delete;

    // Any thread, any moment, more than once.
    void cancel() noexcept;
    bool cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    void throwIfCancelled() const;
    // A descriptor that becomes readable once the call is cancelled: waits poll it beside their own.
    int cancelDescriptor() const noexcept { return fd_; }

    // Counts answer bytes as they arrive; runs the progress handler on the counting thread.
    void addReceived(qint64 bytes);
    qint64 received() const noexcept { return received_.load(std::memory_order_relaxed); }
    std::function<void(qint64 total)> onReceived;

    // The envelopes as the invocation object made and received them, whatever the transport; read
    // on the call's thread, or once the call has ended.
    SharedBytes requestEnvelope;
    SharedBytes responseEnvelope;

    // Runs action on cancel() (at once when already cancelled) until the returned guard goes;
    // the action runs on the cancelling thread and must only flag the work to stop.
    class Hook {
    public:
        Hook(CallControl* control, std::function<void()> action);
        ~Hook();
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;

    private:
        CallControl* control_;
    };

    // The control of the call running on this thread; null outside a call.
    static CallControl* current() noexcept;

private:
    friend class CallScope;
    std::atomic<bool> cancelled_{false};
    std::atomic<qint64> received_{0};
    int fd_ = -1;
    std::mutex hookMutex_;
    std::function<void()> hook_;
};

// Makes a control the current one of this thread for the scope's lifetime.
class CallScope {
public:
    explicit CallScope(CallControl& control);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    CallControl* previous_;
};

// Waits until fd is ready for events, the time is up (false) or the current call is cancelled
// (CallCancelled). limitMs < 0 waits without limit. Other failures of poll throw Exception.
bool waitForDescriptor(int fd, short events, int limitMs);

} // namespace qev
