#include "cli/CommandLineChecks.h"

#include "service/ResponseTables.h"

#include <QFileInfo>
#include <cstdio>

namespace qev::cli {
namespace {

enum ExitStatus { kValid = 0, kNotValid = 1 };

// Each problem a line: what was checked against what, then where and the validator's message.
QStringList problemLines(const QString& checked, const checks::SchemaValidator& validator,
                         const checks::ValidationReport& report) {
    const QString what =
        QStringLiteral("%1 against %2").arg(checked, QFileInfo(validator.fileName()).fileName());
    QStringList lines;
    for (const checks::ValidationProblem& problem : report.problems)
        lines << QStringLiteral("%1: %2").arg(what, checks::describe(problem));
    if (report.problemCount > static_cast<int>(report.problems.size()))
        lines << QStringLiteral("%1: %2 more problems, not listed")
                     .arg(what)
                     .arg(report.problemCount - static_cast<int>(report.problems.size()));
    return lines;
}

void printLines(const QStringList& lines) {
    for (const QString& line : lines)
        std::fprintf(stderr, "qevtester: %s\n", line.toLocal8Bit().constData());
}

} // namespace

int runCheck(const CommandLineOptions& options) {
    try {
        const auto validator =
            checks::SchemaValidator::compile(options.responseSchema.value_or(*options.schema));
        const checks::ValidationReport report = validator->validateFile(options.checkedDocument);
        const QString schemaName = QFileInfo(validator->fileName()).fileName();
        printLines(problemLines(options.checkedDocument, *validator, report));
        const QString verdict =
            report.valid()
                ? QStringLiteral("%1: valid against %2\n").arg(options.checkedDocument, schemaName)
                : QStringLiteral("%1: %2 against %3\n")
                      .arg(options.checkedDocument,
                           report.problemCount == 1 ? QStringLiteral("1 problem")
                                                    : QStringLiteral("%1 problems").arg(report.problemCount),
                           schemaName);
        std::fputs(verdict.toLocal8Bit().constData(), stdout);
        return report.valid() ? kValid : kNotValid;
    } catch (const std::exception& e) {
        printLines({messageOf(e)});
        return kNotValid;
    }
}

SendChecks::SendChecks(const CommandLineOptions& options) : maxTimesMs_(options.maxTimesMs) {
    if (options.validate) {
        if (options.schema)
            request_ = checks::SchemaValidator::compile(*options.schema);
        // Found by name when not given; a request schema without one has its answers unchecked.
        QString responsePath = options.responseSchema.value_or(QString());
        if (responsePath.isEmpty() && options.schema) {
            responsePath = service::responseSchemaPath(*options.schema);
            if (!QFileInfo(responsePath).isFile())
                responsePath.clear();
        }
        if (!responsePath.isEmpty())
            response_ = checks::SchemaValidator::compile(responsePath);
    }
    for (const QString& written : options.expectations)
        expectations_.push_back(checks::Expectation::parse(written));
}

QStringList SendChecks::checkRequest(const QString& requestText) const {
    if (!request_)
        return {};
    return problemLines(QStringLiteral("request"), *request_, request_->validateText(requestText));
}

QStringList SendChecks::checkAnswer(const CallOutcome& outcome) const {
    QStringList lines;
    for (const int limit : maxTimesMs_)
        if (outcome.record.durationMs > limit)
            lines << QStringLiteral("max-time %1 ms: the call took %2 ms")
                         .arg(limit)
                         .arg(outcome.record.durationMs);
    // A fault or a failure is no response document: its failure is said on its own.
    if (outcome.kind != CallOutcome::Kind::Answer)
        return lines;
    if (response_)
        lines << problemLines(QStringLiteral("answer"), *response_,
                              response_->validate(SharedBytes(outcome.document)));
    if (!expectations_.empty()) {
        const xml::XmlDocument document = xml::XmlDocument::parse(outcome.document, QStringLiteral("answer"));
        for (const checks::Expectation& expectation : expectations_)
            if (const QString unmet = checks::unmetExpectation(document, expectation); !unmet.isEmpty())
                lines << QStringLiteral("expect %1: %2").arg(expectation.written, unmet);
    }
    return lines;
}

} // namespace qev::cli
