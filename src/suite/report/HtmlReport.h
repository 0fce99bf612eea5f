// The HTML report of a run: one self-contained page a person opens in a browser.
#pragma once

#include "suite/report/SuiteReport.h"

namespace qev::suite {

// No script and no outside resources: the totals, a line per case, each failure's differences side
// by side, coloured. Throws SuiteError naming the file when it cannot be written.
void writeHtmlReport(const SuiteReport& report, const QString& path);

} // namespace qev::suite
