// The checks file of a case (NAME.checks): plain text, one check a line, "#" starts a comment.
//   ignore /Response/Answer/Timestamp    a path whose value does not count (compare::IgnoredPaths)
//   expect //Status=OK                   an expectation of the answer, as --expect takes it
//   schema                               request and answer checked against the run's schemas
//   schema FILE                          ... against FILE, relative to the suite folder
//   max-time 2000                        the call must end within that many milliseconds
#pragma once

#include "checks/Expectation.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qev::suite {

struct CaseChecks {
    QStringList ignoredPaths;
    std::vector<checks::Expectation> expectations;
    bool schema = false;
    QString schemaFile; // absolute; empty: the run's schemas
    std::optional<int> maxTimeMs;
};

// A missing file is no checks. Throws SuiteError naming the file and line of the first line that
// cannot be read, or the file when it cannot be opened.
CaseChecks readCaseChecks(const QString& path, const QString& suiteFolder);

} // namespace qev::suite
