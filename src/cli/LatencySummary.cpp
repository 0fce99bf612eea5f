#include "cli/LatencySummary.h"

#include <algorithm>
#include <cmath>

namespace qev::cli {
namespace {

// The smallest value with at least the given share of the values at or below it.
double nearestRank(const std::vector<double>& sorted, double share) {
    const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

} // namespace

LatencySummary summarize(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values.front(), nearestRank(values, 0.5), nearestRank(values, 0.95), nearestRank(values, 0.99),
            values.back()};
}

} // namespace qev::cli
