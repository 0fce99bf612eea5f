// qevtester --run SUITE: a suite's cases run, one line each as it ends, then the totals and the reports
// asked for; and --send FILE --record SUITE/NAME, the call kept as a new case.
#pragma once

#include "cli/RunVerb.h"
#include "cli/SendVerb.h"
#include "service/Call.h"

namespace qev::cli {

// Returns the exit status: 0 every case passed, 1 a case failed or could not run, 2 a suite that cannot
// be read or a report that cannot be written.
int runSuite(const RunOptions& options);

// Before the call: whether the case may be recorded (false: said on standard error).
bool mayRecord(const SendOptions& options);
// After the call: keeps an answer (or a fault) as the case; false when it did not (said on standard error).
bool recordSentCase(const SendOptions& options, const QString& requestText,
                    const service::CallResult& outcome);

} // namespace qev::cli
