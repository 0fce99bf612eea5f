// The cases of a suite folder read once when the mock starts: every case of the folder and its flows,
// with its request, expected document, ignored paths and behaviours.
#pragma once

#include "mock/RecordedCase.h"

#include <QString>
#include <vector>

namespace qev::mock {

// Throws MockError naming the file (and line) that cannot be read.
std::vector<RecordedCase> loadRecordedCases(const QString& suiteFolder);

// The behaviour lines of a checks file (delay, fault, cut, trickle, fail), which the suite's own
// reading of the file skips. Throws MockError "FILE, line N: reason".
MockBehaviour readCaseBehaviour(const QString& checksPath);

} // namespace qev::mock
