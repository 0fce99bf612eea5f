// qevtester --load and --merge: the run (or the parts added up), the status line on a terminal, the
// table, the reports and the exit status.
#pragma once

#include "cli/LoadVerb.h"

namespace qev::cli {

// 0: no --fail-if crossed and some call answered; 1: one crossed or none answered; 2: what was given
// cannot be read or written.
int runLoadCommand(const LoadOptions& options);
int mergeLoadCommand(const MergeOptions& options);

} // namespace qev::cli
