// The latencies of a run of calls summed up: minimum, median, 95th and 99th percentile, maximum.
#pragma once

#include <vector>

namespace qev::cli {

struct LatencySummary {
    double min = 0;
    double median = 0;
    double p95 = 0;
    double p99 = 0;
    double max = 0;
};

// Nearest-rank percentiles of the values (any order); all zero for none.
LatencySummary summarize(std::vector<double> values);

} // namespace qev::cli
