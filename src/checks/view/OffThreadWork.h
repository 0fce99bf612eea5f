// Work run on threads of its own whose results come back to a receiver on the window's thread; the
// threads belong to the receiver, which waits for them at its end.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <utility>

namespace qev::checks {

class OffThreadWork {
public:
    explicit OffThreadWork(QObject* receiver) : receiver_(receiver) {}
    // Waits for every thread: their work is told to stop first, by its own means.
    ~OffThreadWork() { waitForAll(); }
    OffThreadWork(const OffThreadWork&) = delete;
    OffThreadWork& operator=(const OffThreadWork&) = delete;

    // Runs work on a thread of its own and hands its result to done on the receiver's thread. The
    // receiver outlives the thread, so nothing posted to it ever finds it gone.
    template <class Result> void run(std::function<Result()> work, std::function<void(Result)> done) {
        std::erase_if(workers_, [](const Worker& worker) { return worker.ended.load(); });
        Worker& worker = workers_.emplace_back();
        worker.thread = std::jthread([receiver = receiver_, &ended = worker.ended, work = std::move(work),
                                      done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(work());
            QMetaObject::invokeMethod(
                receiver, [done = std::move(done), result] { done(std::move(*result)); },
                Qt::QueuedConnection);
            ended = true;
        });
    }

    void waitForAll() { workers_.clear(); }

private:
    struct Worker {
        std::atomic<bool> ended{false};
        std::jthread thread; // after `ended`: joined before the flag it sets goes
    };
    QObject* receiver_;
    std::list<Worker> workers_;
};

} // namespace qev::checks
