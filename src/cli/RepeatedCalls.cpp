/*
 * Sends one request a number of times over parallel workers and gathers latencies, answers and
 * failures. Workers share the result and the done count under one mutex, which is not held while a
 * call is under way. Progress gets a snapshot taken under that mutex, during the run and once more
 * at its end.
 */
#include "cli/RepeatedCalls.h"

#include "platform/work/ParallelFor.h"

#include <chrono>
#include <mutex>

namespace qev::cli {

RepeatResult sendRepeatedly(const service::CallSetup& setup, const service::CallTransports& transports,
                            const RequestOfCall& requestOf, int repeat, int parallel,
                            const std::function<void(const RepeatProgress&)>& progress,
                            std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    RepeatResult result;
    // A negative repeat counts as 0; cast directly, it would become a huge size.
    result.latenciesMs.reserve(static_cast<std::size_t>(std::max(repeat, 0)));
    std::mutex lock;
    int done = 0;
    const auto now = [&] {
        const std::lock_guard guard(lock);
        return RepeatProgress{done, result.answers, result.failures};
    };

    const auto begin = Clock::now();
    work::parallelFor(
        static_cast<std::size_t>(std::max(repeat, 0)), parallel, std::move(stop),
        [&](std::size_t index, std::stop_token callStop) {
            // Built before the clock starts, so the latency covers the sending alone.
            const QString requestText = requestOf(index);
            const auto began = Clock::now();
            const service::CallResult outcome =
                service::sendRequest(setup, requestText, callStop, transports);
            const std::chrono::duration<double, std::milli> took = Clock::now() - began;
            const std::lock_guard guard(lock);
            result.latenciesMs.push_back(took.count());
            if (outcome.answered()) {
                ++result.answers;
            } else {
                // The first failure is the first to be recorded, not the one with the lowest
                // index.
                if (result.failures == 0)
                    result.firstFailure = outcome.message();
                ++result.failures;
            }
            ++done;
        },
        [&] {
            if (progress)
                progress(now());
        });
    result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (progress)
        progress(now());
    return result;
}

} // namespace qev::cli
