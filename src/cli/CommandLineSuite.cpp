/*
 * Runs a folder of request and expected-document cases from the command line, and keeps a single
 * sent call as a new case. A run goes in stages: the cases are listed and narrowed, the call setup
 * is built, the cases run with a callback that prints each result, and the totals and reports
 * follow. An error caught in the first two stages ends the run before any case is started. For
 * recording, mayRecord comes before the call and recordSentCase after it. Results go to standard
 * output; errors and the notes on recording go to standard error.
 */
#include "cli/CommandLineSuite.h"

#include "platform/core/Exception.h"
#include "suite/CaseFiles.h"
#include "suite/SuiteError.h"
#include "suite/SuiteFolder.h"
#include "suite/SuiteRun.h"
#include "suite/report/HtmlReport.h"
#include "suite/report/JUnitReport.h"
#include "variables/RunValues.h"
#include "variables/VariableError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace qev::cli {
namespace {

enum ExitStatus { kPassed = 0, kFailed = 1, kUnreadable = 2 };

// The bytes are UTF-8 whatever the locale, while writeError converts to the local encoding.
void writeOut(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    // Each case as it ends: CI logs follow the run.
    std::fflush(stdout);
}

void writeError(const QString& text) {
    std::fputs(QStringLiteral("qevtester: %1\n").arg(text).toLocal8Bit().constData(), stderr);
}

// "PASS  name  0.012 s", then under a case that did not pass why not, each line indented.
QString caseLines(const suite::CaseResult& result, bool updated) {
    // The verdict is padded to five characters, so names line up: "PASS" gets one space here and
    // another from the pattern. All three texts go into one arg call, so a "%1" inside a case name
    // stays as it is.
    QString lines = QStringLiteral("%1 %2  %3 s\n")
                        .arg(suite::verdictName(result.verdict).leftJustified(5), result.testCase.name,
                             QString::number(result.seconds, 'f', 3));
    // Trimming first keeps a trailing line break from leaving an indented blank line: "a\nb\n"
    // becomes "    a\n    b\n".
    const auto add = [&lines](QString text) {
        static const QString indent = QStringLiteral("    ");
        lines += indent + text.trimmed().replace(u'\n', u'\n' + indent) + u'\n';
    };
    if (!result.error.isEmpty())
        add(result.error);
    for (const QString& line : suite::failureLines(result))
        add(line);
    if (updated)
        add(QStringLiteral("updated %1").arg(result.testCase.expectedPath()));
    return lines;
}

QString totalsLine(const suite::RunTotals& totals, int updated, bool update) {
    QString line = QStringLiteral("%1 cases: %2 passed, %3 failed, %4 errors")
                       .arg(totals.total())
                       .arg(totals.passed)
                       .arg(totals.failed)
                       .arg(totals.errors);
    if (totals.skipped > 0)
        line += QStringLiteral(", %1 skipped").arg(totals.skipped);
    line += QStringLiteral(" in %1 s").arg(QString::number(totals.seconds, 'f', 3));
    if (update)
        line += QStringLiteral("; %1 expected documents updated").arg(updated);
    return line + u'\n';
}

void writeReports(const RunOptions& options, suite::SuiteReport& report) {
    // Results were added in the order they were handed over, which need not be the order of names.
    // Comparing UTF-8 bytes gives the reports the same order in any locale: "B" comes before "a",
    // and "case10" before "case2".
    std::sort(report.results.begin(), report.results.end(), [](const auto& a, const auto& b) {
        return a.testCase.name.toUtf8() < b.testCase.name.toUtf8();
    });
    if (!options.junitFile.isEmpty())
        suite::writeJUnitReport(report, options.junitFile);
    if (!options.htmlFile.isEmpty())
        suite::writeHtmlReport(report, options.htmlFile);
}

} // namespace

int runSuite(const RunOptions& options) {
    const QDateTime started = QDateTime::currentDateTimeUtc();
    std::vector<suite::SuiteCase> cases;
    try {
        cases = suite::listSuite(options.suiteFolder);
        // Tested before the filter and the shard, so the message is about the folder itself and
        // not about a selection that left nothing.
        if (cases.empty()) {
            writeError(
                QStringLiteral("the suite folder \"%1\" holds no cases (NAME.request.xml, NAME.expected.xml)")
                    .arg(options.suiteFolder));
            return kUnreadable;
        }
        // The filter goes first, so the shards divide only the cases it keeps. Swapping the two
        // steps would change which cases a shard gets.
        if (options.filter)
            cases = suite::filterCases(std::move(cases), *options.filter);
        if (options.shardCount > 0)
            cases = suite::shardCases(std::move(cases), options.shardIndex, options.shardCount);
    } catch (const suite::SuiteError& e) {
        writeError(e.message());
        return kUnreadable;
    }

    suite::RunSetup setup;
    setup.ssl = options.ssl;
    setup.parallel = options.parallel;
    setup.schema = options.schema.value_or(QString());
    setup.responseSchema = options.responseSchema.value_or(QString());
    setup.update = options.update;
    setup.dataFile = options.dataFile;
    // The values are worked out first because both the address and the credentials are resolved
    // from them. Any standard exception here ends the run with status 2.
    try {
        const variables::RunValues values = runValuesOf(options, options.suiteFolder);
        setup.address = resolvedAddress(options, values);
        setup.variables = values.sources;
        const service::CallProof proof = callProof(options, values);
        setup.credentials = proof.credentials;
        setup.wsSecurity = proof.wsSecurity;
    } catch (const std::exception& e) {
        writeError(messageOf(e));
        return kUnreadable;
    }

    // Results are held in memory only when a report will need them; otherwise each is dropped once
    // its lines are printed.
    const bool keep = !options.junitFile.isEmpty() || !options.htmlFile.isEmpty();
    suite::SuiteReport report;
    int updated = 0;
    // All that reads the result must come before the move at the end. The counter and the result
    // list have no lock, so this relies on runCases handing over one result at a time.
    report.totals = suite::runCases(cases, setup, [&](suite::CaseResult&& result) {
        const bool isUpdated = options.update && result.failedByDifference();
        updated += isUpdated ? 1 : 0;
        writeOut(caseLines(result, isUpdated));
        if (keep) {
            // The reports show the differences; the answer itself is not needed any more.
            result.answer = QByteArray();
            report.results.push_back(std::move(result));
        }
    });
    writeOut(totalsLine(report.totals, updated, options.update));

    if (keep) {
        // The absolute path gives a folder passed as "." its real name, and the cleaned path has
        // no trailing slash, after which fileName would be empty.
        report.suiteName = QFileInfo(QDir::cleanPath(QDir(options.suiteFolder).absolutePath())).fileName();
        report.address = setup.address;
        report.started = started;
        try {
            writeReports(options, report);
        } catch (const std::exception& e) {
            writeError(messageOf(e));
            // A report that cannot be written gives 2 even when cases failed; the totals are
            // already printed by then.
            return kUnreadable;
        }
    }
    // Skipped cases do not count against the run: 5 passed and 2 skipped still gives 0.
    return report.totals.failed + report.totals.errors == 0 ? kPassed : kFailed;
}

bool mayRecord(const SendOptions& options) {
    const suite::SuiteCase named{options.recordFolder, options.recordName};
    if (suite::caseExists(named)) {
        writeError(QStringLiteral("the case \"%1\" exists already in \"%2\"; nothing was sent")
                       .arg(named.name, named.folder));
        return false;
    }
    return true;
}

bool recordSentCase(const SendOptions& options, const QString& requestText,
                    const service::CallResult& outcome) {
    // A fault is kept like any other answer; only a call that brought back neither is refused.
    if (!outcome.answered() && !outcome.faulted()) {
        writeError(QStringLiteral("the call got no answer; no case was recorded"));
        return false;
    }
    try {
        const suite::SuiteCase made = suite::recordCase(options.recordFolder, options.recordName, requestText,
                                                        outcome.responseDocument());
        // A success note, yet sent to standard error so that it does not mix with what is printed
        // on standard output.
        writeError(QStringLiteral("recorded the case \"%1\" in \"%2\"").arg(made.name, made.folder));
        return true;
    } catch (const suite::SuiteError& e) {
        writeError(e.message());
        return false;
    }
}

} // namespace qev::cli
