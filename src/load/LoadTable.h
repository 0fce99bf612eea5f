// The results of a load run as the terminal shows them: a heading, one line per case and one for all,
// the errors by kind; and the status line of a run under way.
#pragma once

#include "load/LoadResults.h"
#include "load/LoadRun.h"

#include <QString>

namespace qev::load {

// The percentiles of the table and of the reports.
inline constexpr double kReportedPercentiles[] = {50, 90, 99, 99.9, 99.99};

QString loadTable(const LoadResults& results);

// "12 s  1998/s  in flight 3  p50 0.61 ms  p99 2.10 ms  errors 0"
QString statusLine(const LoadProgress& progress);

} // namespace qev::load
