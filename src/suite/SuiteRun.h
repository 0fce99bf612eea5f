// A run of a suite's cases: each case sent as one call of the command line would send it, its
// answer compared with the expected document (less its ignored paths) and checked.
#pragma once

#include "platform/http/CallCredentials.h"
#include "suite/CaseResult.h"
#include "suite/SuiteCase.h"
#include "variables/VariableSources.h"
#include "wssecurity/WsSecuritySettings.h"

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
    // The values of the cases' placeholders: the suite's variables file, the environment, --var. A
    // run adds the data row and the values its cases take.
    variables::VariableSources variables;
    // A data file for every case and flow of the run (--data); empty: each its own, when it has one.
    QString dataFile;
    // The credentials and the WS-Security of every call.
    http::CallCredentials credentials;
    wssecurity::WsSecuritySettings wsSecurity;
};

// Runs the cases, `parallel` at once, each on a thread of the run. The cases of a flow ("FLOW/NAME",
// standing together) run one after another in their order, each with the values the ones before took;
// once one does not pass, the rest of the flow is skipped. A case or flow with a data file runs once
// per row (the iterations named "NAME[row]", or by the row's "name" column), the rows read as they
// are run. onResult is called once per case or iteration as it ends, one call at a time, on one of
// the run's threads. Once stop is requested no case starts and the calls under way are given up
// (their cases end as errors). Returns the totals.
RunTotals runCases(const std::vector<SuiteCase>& cases, const RunSetup& setup,
                   const std::function<void(CaseResult&&)>& onResult, std::stop_token stop = {});

} // namespace qev::suite
