// The counts of a load run as its calls end, from any of its threads: per case, overall and per second
// of the measured part (by the second each call ended in), the seconds behind the current one packed.
#pragma once

#include "load/LoadResults.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace qev::load {

class LoadRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // The measured part runs from `measuredFrom`; the cases are named in the order of their indexes.
    LoadRecorder(std::vector<QString> caseNames, Clock::time_point measuredFrom);

    // One call that ended at `ended`, begun (or, on a schedule, due) at `begun`: counted when it began
    // in the measured part. A latency is given for a call that got an answer from the service.
    // kind: none for an answer that passed.
    void record(int caseIndex, std::optional<ErrorKind> kind, std::optional<std::int64_t> latencyMicros,
                Clock::time_point begun, Clock::time_point ended);

    // The last full second, and the errors so far.
    struct Recent {
        std::uint64_t calls = 0;
        std::uint64_t errors = 0;
        std::int64_t p50 = 0;
        std::int64_t p99 = 0;
        std::uint64_t totalErrors = 0;
    };
    Recent recent(Clock::time_point now);

    // The results, the measured part ending at `end`.
    LoadResults results(Clock::time_point end);

private:
    void closeSecondsBefore(int second);

    std::mutex mutex_;
    Clock::time_point measuredFrom_;
    std::vector<CaseLoad> cases_;
    CallCounts overall_;
    std::vector<SecondLoad> seconds_; // each packed once closed
    int current_ = 0;                 // the second still open
    CallCounts open_;
};

} // namespace qev::load
