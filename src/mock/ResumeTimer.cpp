/*
 * Keeps actions in a map ordered by time and runs them one after another on a single thread. at()
 * and flush() change the shared state under the lock and wake run(), which then looks at the
 * earliest entry afresh.
 */
#include "mock/ResumeTimer.h"

namespace qev::mock {

ResumeTimer::ResumeTimer() : thread_([this] { run(); }) {
}

ResumeTimer::~ResumeTimer() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        flushing_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ResumeTimer::at(Clock::time_point when, std::function<void()> action) {
    {
        std::lock_guard guard(lock_);
        waiting_.emplace(when, std::move(action));
    }
    wake_.notify_all();
}

void ResumeTimer::flush() {
    {
        std::lock_guard guard(lock_);
        flushing_ = true;
    }
    wake_.notify_all();
}

void ResumeTimer::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        if (waiting_.empty()) {
            // Tested only once the map is empty, so stopping still runs what waits.
            if (stopping_)
                return;
            wake_.wait(guard);
            continue;
        }
        const auto first = waiting_.begin();
        if (!flushing_ && first->first > Clock::now()) {
            wake_.wait_until(guard, first->first);
            continue;
        }
        std::function<void()> action = std::move(first->second);
        waiting_.erase(first);
        // Unlocked while the action runs, so that it can call at() itself.
        guard.unlock();
        action();
        guard.lock();
    }
}

} // namespace qev::mock
