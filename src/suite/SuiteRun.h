// A run of a suite's cases: each case sent as one call of the command line would send it, its
// answer compared with the expected document (less its ignored paths) and checked.
#pragma once

#include "suite/CaseResult.h"
#include "suite/SuiteCase.h"

#include <QString>
#include <functional>
#include <stop_token>
#include <vector>

namespace qev::suite {

// The most cases run at once, and the most differences kept per case (also in the README).
inline constexpr int kMaxParallelCases = 256;
inline constexpr int kDefaultKeptDifferences = 20;

struct RunSetup {
    QString address;
    bool ssl = false;
    int parallel = 1;
    QString schema;         // the run's request schema for "schema" checks; empty: none
    QString responseSchema; // empty: found by name beside the request schema
    int keptDifferences = kDefaultKeptDifferences;
    // On: the answer of a case that failed by a difference becomes its expected document.
    bool update = false;
};

// Runs the cases, `parallel` at once, each on a thread of the run. onResult is called once per case
// as it ends, one call at a time, on one of the run's threads. Once stop is requested no case starts
// and the calls under way are given up (their cases end as errors). Returns the totals.
RunTotals runCases(const std::vector<SuiteCase>& cases, const RunSetup& setup,
                   const std::function<void(CaseResult&&)>& onResult, std::stop_token stop = {});

} // namespace qev::suite
