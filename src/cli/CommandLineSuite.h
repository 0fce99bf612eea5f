// qevtester --run SUITE: a suite's cases run, one line each as it ends, then the totals and the reports
// asked for; and --send FILE --record SUITE/NAME, the call kept as a new case.
#pragma once

#include "cli/CommandLineOptions.h"
#include "service/Call.h"

namespace qev::cli {

// Returns the exit status: 0 every case passed, 1 a case failed or could not run, 2 a suite that cannot
// be read or a report that cannot be written.
int runSuite(const CommandLineOptions& options);

// Before the call: whether the case may be recorded (false: said on standard error).
bool mayRecord(const CommandLineOptions& options);
// After the call: keeps an answer (or a fault) as the case; false when it did not (said on standard error).
bool recordSentCase(const CommandLineOptions& options, const QString& requestText,
                    const service::CallResult& outcome);

} // namespace qev::cli
