/*
 * Runs a pool that lives for one call: workers claim indexes from a shared counter until it runs
 * out or a stop is asked. The calling thread waits for them and runs whileWaiting between waits.
 * The state they share is on its stack, so the threads are joined before it returns or rethrows.
 */
#include "platform/work/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qev::work {

void parallelFor(std::size_t count, int parallel, std::stop_token stop,
                 const std::function<void(std::size_t, std::stop_token)>& fn,
                 const std::function<void()>& whileWaiting) {
    if (count == 0)
        return;
    std::atomic<std::size_t> next{0};
    std::stop_source ended; // a stop asked, or a failure: no further index starts
    // A token cannot ask for a stop itself, so the caller's stop is passed on to a source that a
    // failure can stop too. A stop asked beforehand is passed on at once.
    const std::stop_callback forward(stop, [&ended] { ended.request_stop(); });
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
    std::exception_ptr failure;

    const auto work = [&] {
        const std::stop_token token = ended.get_token();
        for (;;) {
            if (token.stop_requested())
                break;
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                break;
            try {
                fn(i, token);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                ended.request_stop();
            }
        }
        const std::lock_guard lock(mutex);
        --running;
        changed.notify_all();
    };

    // No more threads than indexes: parallel 8 with count 3 gives 3, and parallel 0 gives 1.
    const std::size_t threadCount =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(parallel, 1)), count);
    // Set in full before any thread starts, so an early finisher cannot bring it to zero while
    // others are still being made.
    running = threadCount;
    {
        std::vector<std::jthread> threads;
        threads.reserve(threadCount);
        for (std::size_t i = 0; i < threadCount; ++i)
            threads.emplace_back(work);
        std::unique_lock lock(mutex);
        while (!changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
            if (whileWaiting) {
                // Unlocked for the call, because a finishing worker needs the mutex to count
                // itself out.
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace qev::work
