#include "cli/RepeatedCalls.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qev::cli {

RepeatResult sendRepeatedly(const service::FreeTextSetup& setup, const QString& requestText, int repeat,
                            int parallel, const std::function<void(const RepeatProgress&)>& progress) {
    using Clock = std::chrono::steady_clock;
    RepeatResult result;
    result.latenciesMs.reserve(static_cast<std::size_t>(repeat));
    std::mutex lock;
    std::condition_variable finished;
    int started = 0;
    int done = 0;

    auto work = [&] {
        for (;;) {
            {
                std::lock_guard guard(lock);
                if (started == repeat)
                    return;
                ++started;
            }
            const auto begin = Clock::now();
            const service::FreeTextOutcome outcome = service::sendFreeText(setup, requestText);
            const std::chrono::duration<double, std::milli> took = Clock::now() - begin;
            std::lock_guard guard(lock);
            result.latenciesMs.push_back(took.count());
            if (outcome.kind == service::FreeTextOutcome::Kind::Answer) {
                ++result.answers;
            } else {
                if (result.failures == 0)
                    result.firstFailure = outcome.message;
                ++result.failures;
            }
            if (++done == repeat)
                finished.notify_all();
        }
    };

    const auto begin = Clock::now();
    std::vector<std::thread> threads;
    const int count = std::clamp(parallel, 1, repeat);
    threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        threads.emplace_back(work);
    {
        std::unique_lock guard(lock);
        while (!finished.wait_for(guard, std::chrono::milliseconds(100), [&] { return done == repeat; })) {
            if (progress) {
                const RepeatProgress now{done, result.answers, result.failures};
                guard.unlock();
                progress(now);
                guard.lock();
            }
        }
    }
    for (auto& thread : threads)
        thread.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (progress)
        progress({done, result.answers, result.failures});
    return result;
}

} // namespace qev::cli
