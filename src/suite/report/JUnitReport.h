// The JUnit XML report of a run, as CI servers read it.
#pragma once

#include "suite/report/SuiteReport.h"

namespace qev::suite {

// One <testsuite> with a <testcase> per case and its time, a <failure> with the differences and the
// failed checks as its text, an <error> for a case that could not run. Throws SuiteError naming the
// file when it cannot be written.
void writeJUnitReport(const SuiteReport& report, const QString& path);

} // namespace qev::suite
