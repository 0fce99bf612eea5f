/*
 * Gives a verdict its printed name and its counter, and turns a case's result into the lines that
 * say why it failed.
 */
#include "suite/CaseResult.h"

namespace qev::suite {

QString verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return QStringLiteral("PASS");
    case Verdict::Fail:
        return QStringLiteral("FAIL");
    case Verdict::Skipped:
        return QStringLiteral("SKIP");
    case Verdict::Error:
        break;
    }
    // Stands after the switch so that the function returns a text on any path. Without a default
    // label, a compiler can warn when a new verdict is not handled.
    return QStringLiteral("ERROR");
}

void RunTotals::add(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        ++passed;
        break;
    case Verdict::Fail:
        ++failed;
        break;
    case Verdict::Error:
        ++errors;
        break;
    case Verdict::Skipped:
        ++skipped;
        break;
    }
}

QStringList failureLines(const CaseResult& result) {
    QStringList lines;
    for (const compare::XmlDifference& difference : result.differences)
        lines << compare::differenceLine(difference);
    // With 15 differences counted and 3 kept this is 12, printed as "... and 12 more differences";
    // at 0 the line is left out.
    const qint64 notKept = result.differenceCount - static_cast<qint64>(result.differences.size());
    if (notKept > 0)
        lines << QStringLiteral("... and %1 more %2")
                     .arg(notKept)
                     .arg(notKept == 1 ? QStringLiteral("difference") : QStringLiteral("differences"));
    lines += result.failedChecks;
    return lines;
}

} // namespace qev::suite
