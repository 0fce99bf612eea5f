// What one case of a run came to, and the totals of a run.
#pragma once

#include "compare/XmlDifference.h"
#include "suite/SuiteCase.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace qev::suite {

enum class Verdict {
    Pass,
    Fail,    // the answer differs from the expected one, or a check failed
    Error,   // the case could not run: its files, or a call that got no answer (the error document)
    Skipped, // not run: an earlier step of its flow did not pass, or its data file has no rows
};

struct CaseResult {
    SuiteCase testCase;
    Verdict verdict = Verdict::Error;
    double seconds = 0; // the call's time
    // The first differences between the expected document (first) and the answer (second), at
    // most the run's cap; all are counted.
    std::vector<compare::XmlDifference> differences;
    qint64 differenceCount = 0;
    QStringList failedChecks; // one line each: "what was checked: what was found"
    QString error;            // why the case could not run, or was skipped
    // The answer as "tmp.xml" would hold it; kept only for a failed case (--update, "Accept").
    QByteArray answer;

    bool failedByDifference() const { return verdict == Verdict::Fail && differenceCount > 0; }
};

struct RunTotals {
    int passed = 0;
    int failed = 0;
    int errors = 0;
    double seconds = 0; // the whole run
    int skipped = 0;
    int total() const { return passed + failed + errors + skipped; }
    // Counts one case's verdict.
    void add(Verdict verdict);
};

// "PASS", "FAIL", "ERROR", "SKIP".
QString verdictName(Verdict verdict);

// Why a case failed, a line each: its kept differences as --compare prints them, a line for those
// not kept ("... and 12 more differences"), then its failed checks.
QStringList failureLines(const CaseResult& result);

} // namespace qev::suite
