/*
 * Adds up calls as threads report them and hands out snapshots. record adds a counted call to
 * three sets of counts under one mutex: its case, the whole run and the open second. Time moves on
 * only when record or recent calls closeSecondsBefore, which packs the seconds passed; results
 * copies the counts without closing the open second.
 */
#include "load/LoadRecorder.h"

namespace qev::load {

LoadRecorder::LoadRecorder(std::vector<QString> caseNames, Clock::time_point measuredFrom)
    : measuredFrom_(measuredFrom) {
    for (QString& name : caseNames)
        cases_.push_back({std::move(name), {}});
}

// The caller holds mutex_. Seconds without calls get empty entries too: with second 3 open, a call
// ending in second 6 stores 3, 4 and 5.
void LoadRecorder::closeSecondsBefore(int second) {
    while (current_ < second) {
        open_.latency.pack();
        seconds_.push_back({current_, std::move(open_)});
        open_ = CallCounts();
        ++current_;
    }
}

void LoadRecorder::record(int caseIndex, std::optional<ErrorKind> kind,
                          std::optional<std::int64_t> latencyMicros, Clock::time_point begun,
                          Clock::time_point ended) {
    if (begun < measuredFrom_)
        return;
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(ended - measuredFrom_).count();
    const int second = static_cast<int>(std::max<std::int64_t>(0, since) / 1'000'000);
    const std::lock_guard lock(mutex_);
    closeSecondsBefore(second);
    // A call ending in a second already closed (its thread was slow to get here) counts in the open one.
    for (CallCounts* counts : {&cases_[static_cast<std::size_t>(caseIndex)].counts, &overall_, &open_}) {
        ++counts->calls;
        if (kind)
            ++counts->errors[static_cast<std::size_t>(*kind)];
        else
            ++counts->answers;
        if (latencyMicros)
            counts->latency.add(*latencyMicros);
    }
}

LoadRecorder::Recent LoadRecorder::recent(Clock::time_point now) {
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - measuredFrom_).count();
    const std::lock_guard lock(mutex_);
    Recent recent;
    recent.totalErrors = overall_.errorCount();
    if (since < 0)
        return recent;
    // Closing first lets an idle second show as 0 calls instead of repeating an older one.
    closeSecondsBefore(static_cast<int>(since / 1'000'000));
    if (seconds_.empty())
        return recent;
    const CallCounts& last = seconds_.back().counts;
    recent.calls = last.calls;
    recent.errors = last.errorCount();
    recent.p50 = last.latency.percentile(50);
    recent.p99 = last.latency.percentile(99);
    return recent;
}

LoadResults LoadRecorder::results(Clock::time_point end) {
    const std::lock_guard lock(mutex_);
    LoadResults results;
    results.seconds = std::max(0.0, std::chrono::duration<double>(end - measuredFrom_).count());
    results.overall = overall_;
    results.cases = cases_;
    results.perSecond = seconds_;
    // The open second is packed as a copy, so recording can go on after this.
    if (open_.calls) {
        CallCounts last = open_;
        last.latency.pack();
        results.perSecond.push_back({current_, std::move(last)});
    }
    return results;
}

} // namespace qev::load
