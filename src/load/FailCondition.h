// A --fail-if condition of a load run: "p99>200ms", "max>=2s", "mean>50ms", "errors>1%",
// "errors>10", "throughput<500"; crossed, the run exits with status 1 for CI.
#pragma once

#include "load/LoadResults.h"

#include <QString>

namespace qev::load {

class FailCondition {
public:
    // Throws an Exception whose message says what a condition looks like.
    static FailCondition parse(const QString& text);

    // Whether the overall results cross it.
    bool crossed(const LoadResults& results) const;
    // The condition as given, and the value the run had: "p99>200ms (was 1.02 s)".
    QString describe(const LoadResults& results) const;
    const QString& text() const { return text_; }

private:
    enum class Measure { Percentile, Max, Mean, Errors, Throughput };
    enum class Compare { Greater, GreaterOrEqual, Less, LessOrEqual };

    double valueOf(const LoadResults& results) const;

    QString text_;
    Measure measure_ = Measure::Percentile;
    double percentile_ = 0;
    Compare compare_ = Compare::Greater;
    double limit_ = 0; // µs for latencies, a count or a share (0..1) for errors, calls a second
    bool share_ = false;
};

} // namespace qev::load
