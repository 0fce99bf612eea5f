/*
 * Runs the checks of the command line. runCheck() judges one document against one schema and turns
 * the report into output and an exit status. SendChecks gathers the checks wanted for a sent
 * request when it is built, then hands the request and the answer to them; its check methods
 * return the problems as lines and print nothing.
 */
#include "cli/CommandLineChecks.h"

#include <QFileInfo>
#include <cstdio>

namespace qev::cli {
namespace {

// A schema or document that fails with an exception also ends as kNotValid, so status 1 alone does
// not tell the two apart; the lines on standard error do.
enum ExitStatus { kValid = 0, kNotValid = 1 };

void printLines(const QStringList& lines) {
    for (const QString& line : lines)
        std::fprintf(stderr, "qevtester: %s\n", line.toLocal8Bit().constData());
}

} // namespace

int runCheck(const CheckOptions& options) {
    try {
        const auto validator =
            checks::SchemaValidator::compile(options.responseSchema.value_or(*options.schema));
        // The problems go to standard error and the one-line verdict to standard output, so a
        // script can read either alone.
        const checks::ValidationReport report = validator->validateFile(options.checkedDocument);
        const QString schemaName = QFileInfo(validator->fileName()).fileName();
        printLines(checks::problemLines(options.checkedDocument, *validator, report));
        // Two problems give "a.xml: 2 problems against s.xsd". The texts go into one arg() call,
        // which fills the places in a single pass, so a "%2" within a file name stays as it is.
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

// Schemas are compiled only with --validate, one not given being passed as an empty string; time
// limits and expectations apply without it. Exceptions are not caught here and reach whoever
// builds the object.
SendChecks::SendChecks(const SendOptions& options) {
    checks_.maxTimesMs = options.maxTimesMs;
    if (options.validate)
        checks_.compileSchemas(options.schema.value_or(QString()),
                               options.responseSchema.value_or(QString()));
    for (const QString& written : options.expectations)
        checks_.expectations.push_back(checks::Expectation::parse(written));
}

QStringList SendChecks::checkRequest(const QString& requestText) const {
    return checks_.checkRequest(requestText);
}

QStringList SendChecks::checkAnswer(const service::CallResult& outcome) const {
    // A fault or a failure is no response document: its failure is said on its own.
    return checks_.checkAnswer(outcome.answered(), outcome.responseDocument(),
                               outcome.record.durationMs);
}

} // namespace qev::cli
