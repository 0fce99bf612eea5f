// qevtester --compare A B: two XML documents compared as XML, one difference a line on standard output.
#pragma once

#include "cli/CommandLineOptions.h"
#include "compare/XmlDifference.h"

#include <QString>

namespace qev::cli {

// Returns the exit status: 0 the same, 1 they differ, 2 a document that cannot be read.
int runComparison(const CommandLineOptions& options);

// One difference as a line: `path: kind: "value in A" -> "value in B"`, (none) for an absent value;
// control characters, quotes and backslashes in values written as escapes, so that it stays one line.
QString differenceLine(const compare::XmlDifference& difference);

} // namespace qev::cli
