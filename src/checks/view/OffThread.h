// Work run on a thread of its own whose result comes back to a receiver on the window's thread;
// nothing ever waits for the thread.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace qev::checks {

// The address results are sent to. Closed by its owner before the receiver goes: work that ends
// later hands its result to no one.
class ResultMailbox {
public:
    explicit ResultMailbox(QObject* receiver) : receiver_(receiver) {}
    void close() {
        std::lock_guard lock(mutex_);
        receiver_ = nullptr;
    }
    // Queued on the receiver's thread; a receiver deleted before it runs drops it with its events.
    void post(std::function<void()> deliver) {
        std::lock_guard lock(mutex_);
        if (receiver_)
            QMetaObject::invokeMethod(receiver_, std::move(deliver), Qt::QueuedConnection);
    }

private:
    std::mutex mutex_;
    QObject* receiver_;
};

// Runs work on a detached thread and hands its result to done on the mailbox's receiver's thread.
template <class Result>
void runOffThread(std::shared_ptr<ResultMailbox> mailbox, std::function<Result()> work,
                  std::function<void(Result)> done) {
    std::thread([mailbox = std::move(mailbox), work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(work());
        mailbox->post([done = std::move(done), result] { done(std::move(*result)); });
    }).detach();
}

} // namespace qev::checks
