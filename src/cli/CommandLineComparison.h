// qevtester --compare A B: two XML documents compared as XML, one difference a line on standard output.
#pragma once

#include "cli/CompareVerb.h"
#include "compare/XmlDifference.h"

#include <QString>

namespace qev::cli {

// Returns the exit status: 0 the same, 1 they differ, 2 a document that cannot be read.
int runComparison(const CompareOptions& options);

// One difference as a line, as the suites' reports write it too.
using compare::differenceLine;

} // namespace qev::cli
