// The checks file of a case (NAME.checks): plain text, one check a line, "#" starts a comment.
//   ignore /Response/Answer/Timestamp    a path whose value does not count (compare::IgnoredPaths)
//   expect //Status=OK                   an expectation of the answer, as --expect takes it
//   schema                               request and answer checked against the run's schemas
//   schema FILE                          ... against FILE, relative to the suite folder
//   max-time 2000                        the call must end within that many milliseconds
//   set orderId //OrderId                a value taken from the answer for the cases after it in the run
//   weight 3                             the case's share of a load run's calls (1 unless given)
// A line's values may hold placeholders (${name}), resolved when the file is read for a run.
#pragma once

#include "checks/Expectation.h"
#include "variables/VariableSources.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qev::suite {

// The largest weight of a case in a load run (also in the README).
inline constexpr int kMaxCaseWeight = 1000;

// "set NAME XPATH": the value the expression takes from the answer becomes the variable NAME.
struct TakenValue {
    QString name;
    QString xpath;
    int line = 0;
};

struct CaseChecks {
    QStringList ignoredPaths;
    std::vector<checks::Expectation> expectations;
    bool schema = false;
    QString schemaFile; // absolute; empty: the run's schemas
    std::optional<int> maxTimeMs;
    std::vector<TakenValue> taken;
    std::optional<int> weight; // a load run's share; a suite run does not read it
};

// A missing file is no checks. Throws SuiteError naming the file and line of the first line that
// cannot be read, or the file when it cannot be opened. With `values`, each line's placeholders are
// resolved first (a placeholder that cannot be raises VariableError naming the file and line).
CaseChecks readCaseChecks(const QString& path, const QString& suiteFolder,
                          const variables::VariableSources* values = nullptr);

} // namespace qev::suite
