// The HTML page of a load run: one self-contained file (inline SVG, no script, nothing loaded from
// elsewhere) with the latency percentiles, throughput and errors over time, the percentile
// distribution on a log scale and the per-case table.
#pragma once

#include "load/LoadResults.h"

#include <QString>

namespace qev::load {

QString loadHtmlPage(const LoadResults& results, const QString& title);
// Throws an Exception naming the file when it cannot be written.
void writeLoadHtmlReport(const LoadResults& results, const QString& title, const QString& path);

} // namespace qev::load
