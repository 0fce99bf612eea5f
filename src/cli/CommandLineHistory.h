// The history from the command line: a sent call recorded, the last calls listed, one call's part
// printed. The same file the window records into.
#pragma once

#include "cli/HistoryVerb.h"
#include "cli/ShowVerb.h"
#include "service/CallRecord.h"

namespace qev::cli {

// --history [N] [--grep TEXT]: 0 listed (also none), 1 the history cannot be read.
int runHistoryList(const HistoryListOptions& options);
// --show ID [--part PART]: 0 printed, 1 the history cannot be read or the call's texts were not
// kept, 2 no such call.
int runShow(const ShowOptions& options);
// --save-history: records the call; a history that cannot be written is said on standard error and
// changes nothing else.
void saveToHistory(const service::CallRecord& call);

} // namespace qev::cli
