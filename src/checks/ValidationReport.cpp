/*
 * Turns one problem into a single line of text: the known parts of its place joined by commas,
 * then a colon and the message, or the message alone when no place is known.
 */
#include "checks/ValidationReport.h"

#include <QStringList>

namespace qev::checks {

QString describe(const ValidationProblem& problem) {
    QStringList where;
    if (problem.line > 0)
        where << QStringLiteral("line %1").arg(problem.line);
    if (problem.column > 0)
        where << QStringLiteral("column %1").arg(problem.column);
    if (!problem.path.isEmpty())
        where << problem.path;
    return where.isEmpty() ? problem.message
                           : where.join(QStringLiteral(", ")) + QStringLiteral(": ") + problem.message;
}

} // namespace qev::checks
