/*
 * Routes boxes by thread: the installing thread gets the installed prompter itself, another thread
 * gets a forwarder that queues the box on the application object and waits for the answer. With
 * nothing installed, or no way to queue, a fallback writes messages and questions to stderr and
 * declines whatever is asked. installMutex guards the installed pointer and its thread; a shared
 * PendingBox carries the answer or the failure back.
 */
#include "platform/core/Prompter.h"

#include "platform/core/CallControl.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qev {
namespace {

class SilentPrompter final : public Prompter {
public:
    void showError(const QString& message) override {
        std::fprintf(stderr, "error: %s\n", qUtf8Printable(message));
    }
    void showMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); }
    bool askYesNo(const QString& question) override {
        std::fprintf(stderr, "%s\n", qUtf8Printable(question));
        return false;
    }
    std::optional<QString> askOpenFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askSaveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> askFolder(const FileDialogRequest&) override { return std::nullopt; }
};

SilentPrompter& silent() {
    static SilentPrompter instance;
    return instance;
}

std::mutex installMutex;
Prompter* installed = nullptr;
QPointer<QThread> installedThread;

// The answer of a box shown on the installing thread, waited for by another thread.
struct PendingBox {
    // An eventfd counter keeps its signal: done() called before the wait starts still leaves the
    // descriptor readable. Creation may fail with -1, which forward() checks before it queues
    // anything.
    PendingBox() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~PendingBox() {
        if (fd >= 0)
            ::close(fd);
    }
    void done() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    int fd;
    std::optional<QString> answer;
    std::exception_ptr failure;
};

// Hands every box to the installing thread and waits for the tester's answer.
class ForwardingPrompter final : public Prompter {
public:
    void showError(const QString& message) override {
        // The text is copied into the function, since a wait that ends by an exception lets the
        // caller's string go while the box is still queued.
        forward([message](Prompter& p) -> std::optional<QString> {
            p.showError(message);
            return std::nullopt;
        });
    }
    void showMessage(const QString& text) override {
        forward([text](Prompter& p) -> std::optional<QString> {
            p.showMessage(text);
            return std::nullopt;
        });
    }
    bool askYesNo(const QString& question) override {
        return forward([question](Prompter& p) -> std::optional<QString> {
                   // Yes and No travel as an optional: an engaged, empty string is Yes and nullopt
                   // is No, so only has_value() counts.
                   return p.askYesNo(question) ? std::optional<QString>(QString()) : std::nullopt;
               })
            .has_value();
    }
    std::optional<QString> askOpenFile(const FileDialogRequest& request) override {
        return forward([request](Prompter& p) { return p.askOpenFile(request); });
    }
    std::optional<QString> askSaveFile(const FileDialogRequest& request) override {
        return forward([request](Prompter& p) { return p.askSaveFile(request); });
    }
    std::optional<QString> askFolder(const FileDialogRequest& request) override {
        return forward([request](Prompter& p) { return p.askFolder(request); });
    }

private:
    static std::optional<QString> forward(std::function<std::optional<QString>(Prompter&)> ask) {
        // Shared by the waiter and the queued function, so whichever lets go last frees it and
        // closes the descriptor.
        auto box = std::make_shared<PendingBox>();
        QObject* context = QCoreApplication::instance();
        {
            // The lock ends before the wait, because the queued function calls
            // Prompter::current(), which takes the same mutex on the installing thread.
            std::lock_guard lock(installMutex);
            // A queued call runs in the thread of its context object, so the application object
            // serves only when it lives in the installing thread.
            if (!context || context->thread() != installedThread.data())
                context = nullptr;
        }
        // The prompter is looked up when the box is due: the one installed then answers.
        const bool queued = context && box->fd >= 0 &&
                            QMetaObject::invokeMethod(
                                context,
                                [box, ask] {
                                    try {
                                        box->answer = ask(Prompter::current());
                                    } catch (...) {
                                        // Carried over to the waiting thread and rethrown there
                                        // instead of leaving through the event loop.
                                        box->failure = std::current_exception();
                                    }
                                    box->done();
                                },
                                Qt::QueuedConnection);
        if (!queued)
            return ask(silent());
        waitForDescriptor(box->fd, POLLIN, -1);
        if (box->failure)
            std::rethrow_exception(box->failure);
        return box->answer;
    }
};

} // namespace

Prompter::~Prompter() = default;

Prompter& Prompter::current() {
    std::lock_guard lock(installMutex);
    if (!installed)
        return silent();
    if (QThread::currentThread() == installedThread.data())
        return *installed;
    static thread_local ForwardingPrompter forwarding;
    return forwarding;
}

void Prompter::install(Prompter* prompter) {
    std::lock_guard lock(installMutex);
    installed = prompter;
    installedThread = prompter ? QThread::currentThread() : nullptr;
}

} // namespace qev
