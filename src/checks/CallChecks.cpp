/*
 * Turns the checks configured for a call into lines of text, one per problem, so an empty list
 * means that nothing was found. compileSchemas prepares the validators; a validator left null
 * switches its check off. Answers go through time limits, schema and expectations in that order,
 * while faults skip the schema.
 */
#include "checks/CallChecks.h"

#include "platform/schema/ResponseTables.h"

#include <QFileInfo>

namespace qev::checks {

// Listed problems come first, then one line for the rest: with 120 counted and 100 listed, the
// last line says 20 more.
QStringList problemLines(const QString& checked, const SchemaValidator& validator,
                         const ValidationReport& report) {
    const QString what =
        QStringLiteral("%1 against %2").arg(checked, QFileInfo(validator.fileName()).fileName());
    QStringList lines;
    for (const ValidationProblem& problem : report.problems)
        lines << QStringLiteral("%1: %2").arg(what, describe(problem));
    if (report.problemCount > static_cast<int>(report.problems.size()))
        lines << QStringLiteral("%1: %2 more problems, not listed")
                     .arg(what)
                     .arg(report.problemCount - static_cast<int>(report.problems.size()));
    return lines;
}

void CallChecks::compileSchemas(const QString& requestSchema, const QString& responseSchema) {
    request = requestSchema.isEmpty() ? nullptr : SchemaValidator::compile(requestSchema);
    QString responsePath = responseSchema;
    // Only a path derived from the request schema may be missing; it is then dropped and answers
    // go without schema validation. A path given explicitly goes to compile unchecked.
    if (responsePath.isEmpty() && !requestSchema.isEmpty()) {
        responsePath = schema::responseSchemaPath(requestSchema);
        if (!QFileInfo(responsePath).isFile())
            responsePath.clear();
    }
    response = responsePath.isEmpty() ? nullptr : SchemaValidator::compile(responsePath);
}

QStringList CallChecks::checkRequest(const QString& requestText) const {
    if (!request)
        return {};
    return problemLines(QStringLiteral("request"), *request, request->validateText(requestText));
}

QStringList CallChecks::timeProblems(qint64 durationMs) const {
    QStringList lines;
    // Each exceeded limit gives its own line, and meeting a limit exactly passes: 1000 ms against
    // limits of 500 and 1000 reports just the 500.
    for (const int limit : maxTimesMs)
        if (durationMs > limit)
            lines << QStringLiteral("max-time %1 ms: the call took %2 ms").arg(limit).arg(durationMs);
    return lines;
}

QStringList CallChecks::unmetExpectations(const QByteArray& document) const {
    QStringList lines;
    // Returns before parsing, so a document that is not XML matters here only when there are
    // expectations.
    if (expectations.empty())
        return lines;
    const xml::XmlDocument parsed = xml::XmlDocument::parse(document, QStringLiteral("answer"));
    for (const Expectation& expectation : expectations)
        if (const QString unmet = unmetExpectation(parsed, expectation); !unmet.isEmpty())
            lines << QStringLiteral("expect %1: %2").arg(expectation.written, unmet);
    return lines;
}

QStringList CallChecks::checkAnswer(bool answered, const QByteArray& document, qint64 durationMs) const {
    return checkAnswerReport(answered, SharedBytes(document), durationMs).failed;
}

AnswerCheck CallChecks::checkAnswerReport(bool answered, const SharedBytes& document, qint64 durationMs,
                                          const CallControl* control) const {
    AnswerCheck check;
    check.failed = timeProblems(durationMs);
    // Without an answer there is no document to check, so the time limits are the whole result.
    if (!answered)
        return check;
    if (response) {
        check.report = response->validate(document, control);
        check.failed << problemLines(QStringLiteral("answer"), *response, check.report);
    }
    // fromRawData wraps the bytes without copying them, which holds because document outlives this
    // call.
    if (!expectations.empty())
        check.failed << unmetExpectations(QByteArray::fromRawData(document.constData(), document.size()));
    return check;
}

QStringList CallChecks::checkFault(const QByteArray& errorDocument, qint64 durationMs) const {
    return timeProblems(durationMs) << unmetExpectations(errorDocument);
}

} // namespace qev::checks
