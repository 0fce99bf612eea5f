/*
 * Turns a finished run into one HTML page. writeHtmlReport streams the head, the title, the style,
 * the summary and the case table in that order, then one article per result that did not pass. A
 * row of the table and its article are tied by the result's index in report.results, from which
 * anchorOf makes both the link and the id. Write errors gather in the stream and the file and are
 * checked once at the end, so a page that could not be written whole does not replace an earlier
 * one at the path.
 */
#include "suite/report/HtmlReport.h"

#include "suite/SuiteError.h"
#include "suite/report/ReportText.h"

#include <QSaveFile>
#include <QTextStream>

namespace qev::suite {
namespace {

// Nothing but the page's own style may load or run, whatever a text holds.
constexpr char kHead[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
)";

// Closes the head that kHead opened, so the title has to be written between the two. The selectors
// must match the classes the writers put out: .pass, .fail, .error and .skip come from
// verdictClass, the others are literals in the functions below.
constexpr char kStyle[] = R"(<style>
:root { --pass: #1a7f37; --fail: #cf222e; --error: #9a6700; --skip: #6e7781; --line: #d0d7de; --muted: #59636e; }
* { box-sizing: border-box; }
body { margin: 0; background: #f6f8fa; color: #1f2328;
       font: 15px/1.45 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; }
main { max-width: 1200px; margin: 0 auto; padding: 24px; }
h1 { margin: 0 0 4px; font-size: 26px; overflow-wrap: anywhere; }
h1 small { color: var(--muted); font-weight: normal; font-size: 15px; margin-right: 8px; }
h2 { margin: 0; font-size: 17px; overflow-wrap: anywhere; }
h3 { margin: 16px 0 6px; font-size: 14px; color: var(--muted); text-transform: uppercase; letter-spacing: .04em; }
.run { margin: 0 0 20px; color: var(--muted); overflow-wrap: anywhere; }
.totals { display: flex; flex-wrap: wrap; gap: 12px; margin-bottom: 24px; }
.total { background: #fff; border: 1px solid var(--line); border-left: 6px solid var(--muted);
         border-radius: 6px; padding: 10px 18px; min-width: 130px; }
.total .count { display: block; font-size: 28px; font-weight: 600; font-variant-numeric: tabular-nums; }
.total .label { color: var(--muted); }
.total.passed { border-left-color: var(--pass); }
.total.failed { border-left-color: var(--fail); }
.total.errors { border-left-color: var(--error); }
.total.skipped { border-left-color: var(--skip); }
table { width: 100%; border-collapse: collapse; background: #fff; border: 1px solid var(--line); }
th { text-align: left; font-size: 13px; color: var(--muted); background: #f0f3f6; padding: 6px 10px;
     border-bottom: 1px solid var(--line); }
td { padding: 6px 10px; border-bottom: 1px solid #eaeef2; vertical-align: top; }
table.cases td.name { overflow-wrap: anywhere; }
td.time, th.time { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.verdict { display: inline-block; min-width: 58px; text-align: center; padding: 1px 8px; border-radius: 12px;
           color: #fff; font-size: 12px; font-weight: 700; letter-spacing: .04em; }
.pass .verdict { background: var(--pass); }
.fail .verdict { background: var(--fail); }
.error .verdict { background: var(--error); }
.skip .verdict { background: var(--skip); }
a { color: #0969da; text-decoration: none; }
a:hover { text-decoration: underline; }
article { background: #fff; border: 1px solid var(--line); border-left: 6px solid var(--fail);
          border-radius: 6px; padding: 14px 18px; margin-top: 20px; }
article.error { border-left-color: var(--error); }
article h2 .verdict { margin-right: 10px; vertical-align: 2px; }
.summary { margin: 6px 0 0; color: var(--muted); }
table.differences { table-layout: fixed; margin-top: 10px; }
table.differences td { font-family: "DejaVu Sans Mono", ui-monospace, monospace; font-size: 13px;
                       white-space: pre-wrap; overflow-wrap: anywhere; }
table.differences .kind { display: block; font-family: system-ui, sans-serif; font-size: 12px; color: var(--muted); }
td.expected { background: #ffebe9; }
td.found { background: #dafbe1; }
td.absent { color: var(--muted); font-style: italic; }
.more { margin: 6px 0 0; color: var(--muted); }
ul.checks { margin: 0; padding: 0; list-style: none; }
ul.checks li { background: #ffebe9; border-left: 3px solid var(--fail); padding: 4px 10px; margin-bottom: 4px;
               font-family: "DejaVu Sans Mono", ui-monospace, monospace; font-size: 13px; white-space: pre-wrap;
               overflow-wrap: anywhere; }
pre.message { margin: 10px 0 0; background: #fff8c5; border-left: 3px solid var(--error); padding: 8px 12px;
              white-space: pre-wrap; overflow-wrap: anywhere; font-size: 13px; }
</style>
</head>
)";

// Every text of the page goes through here, so that none becomes markup (attributes are all quoted
// with ").
QString html(const QString& text) {
    // Characters a browser would not show become visible escapes first, so U+0085 reads \x85; then
    // <, >, & and " become entities.
    return readableText(text).toHtmlEscaped();
}

// Class names in the style are lower case and are matched by case, hence toLower. The class sits
// on the row or the article, and the verdict label inside takes its colour from there.
QString verdictClass(Verdict verdict) {
    return verdictName(verdict).toLower();
}

// Cases are linked by their place in the run, never by their names.
QString anchorOf(std::size_t index) {
    // Counts from one: the result at index 1 is case-2, even when it is the first to fail. Table
    // and details must both pass the index in report.results, or the links lead nowhere.
    return QStringLiteral("case-%1").arg(index + 1);
}

// Only 1 takes the singular, so 0 gives "0 errors". The words go to the page unescaped and must be
// plain literals.
QString plural(int count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// Kind and label are written unescaped, so callers pass fixed words. Kind picks the border colour
// through .total.passed and the like; "all" has no such rule and keeps the muted border.
void writeTotal(QTextStream& out, const char* kind, int count, const QString& label) {
    out << "<div class=\"total " << kind << "\"><span class=\"count\">" << count
        << "</span><span class=\"label\">" << label << "</span></div>\n";
}

// Carries the counts so that the browser's tab already tells the outcome, as in "NAME: 3 passed, 1
// failed, 0 errors".
void writeTitle(QTextStream& out, const SuiteReport& report) {
    const RunTotals& totals = report.totals;
    out << "<title>" << html(report.suiteName) << ": " << totals.passed << " passed, " << totals.failed
        << " failed, " << plural(totals.errors, "error", "errors");
    if (totals.skipped > 0)
        out << ", " << totals.skipped << " skipped";
    out << "</title>\n";
}

void writeSummary(QTextStream& out, const SuiteReport& report) {
    const RunTotals& totals = report.totals;
    out << "<h1><small>Suite</small>" << html(report.suiteName) << "</h1>\n<p class=\"run\">";
    // The address and the start are both optional; each brings its own separating dot, so that a
    // part left out leaves no stray one.
    if (!report.address.isEmpty())
        out << "Sent to " << html(report.address) << " &middot; ";
    if (report.started.isValid())
        out << "started " << report.started.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            << " UTC &middot; ";
    out << plural(totals.total(), "case", "cases") << " in " << secondsText(totals.seconds) << " s</p>\n";
    out << "<div class=\"totals\">\n";
    writeTotal(out, "passed", totals.passed, QStringLiteral("passed"));
    writeTotal(out, "failed", totals.failed, QStringLiteral("failed"));
    writeTotal(out, "errors", totals.errors,
               totals.errors == 1 ? QStringLiteral("error") : QStringLiteral("errors"));
    // This box appears only when something was skipped, while the others stay even at 0.
    if (totals.skipped > 0)
        writeTotal(out, "skipped", totals.skipped, QStringLiteral("skipped"));
    writeTotal(out, "all", totals.total(), QStringLiteral("in all"));
    out << "</div>\n";
}

void writeCaseTable(QTextStream& out, const std::vector<CaseResult>& results) {
    out << "<table class=\"cases\">\n<thead><tr><th style=\"width: 90px\">Verdict</th><th>Case</th>"
           "<th class=\"time\" style=\"width: 110px\">Time</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CaseResult& result = results[i];
        out << "<tr class=\"case " << verdictClass(result.verdict) << "\"><td><span class=\"verdict\">"
            << verdictName(result.verdict) << "</span></td><td class=\"name\">";
        // Must agree with the filter in writeHtmlReport: a passed case gets no article, so a link
        // here would have no target.
        if (result.verdict == Verdict::Pass)
            out << html(result.testCase.name);
        else
            out << "<a href=\"#" << anchorOf(i) << "\">" << html(result.testCase.name) << "</a>";
        out << "</td><td class=\"time\">" << secondsText(result.seconds) << " s</td></tr>\n";
    }
    out << "</tbody>\n</table>\n";
}

// An absent side keeps its cell, so the columns stay aligned; the extra class only turns its text
// muted and italic.
void writeValueCell(QTextStream& out, const char* side, bool absent, const QString& value) {
    out << "<td class=\"" << side << (absent ? " absent" : "") << "\">" << html(value) << "</td>";
}

// The result may hold fewer differences than were counted, so the table shows those kept and a
// line below gives the number of the rest.
void writeDifferences(QTextStream& out, const CaseResult& result) {
    using compare::DifferenceKind;
    if (!result.differences.empty()) {
        out << "<table class=\"differences\">\n<thead><tr><th>Path</th><th>Expected</th><th>Found</th></tr>"
               "</thead>\n<tbody>\n";
        for (const compare::XmlDifference& d : result.differences) {
            // Something extra stands only in the answer, so its expected side is absent; something
            // missing is the reverse. Other kinds show both sides as present.
            const bool onlyFound =
                d.kind == DifferenceKind::ExtraElement || d.kind == DifferenceKind::ExtraAttribute;
            const bool onlyExpected =
                d.kind == DifferenceKind::MissingElement || d.kind == DifferenceKind::MissingAttribute;
            out << "<tr><td class=\"path\">" << html(d.path) << "<span class=\"kind\">"
                << html(compare::captionOf(d.kind)) << "</span></td>";
            // The first value belongs to the expected document and the second to the answer;
            // swapping them would turn the report round.
            writeValueCell(out, "expected", onlyFound, compare::firstValueText(d));
            writeValueCell(out, "found", onlyExpected, compare::secondValueText(d));
            out << "</tr>\n";
        }
        out << "</tbody>\n</table>\n";
    }
    // With 25 counted and 20 kept this is 5. The cast keeps the subtraction signed, so a count
    // below the size gives a negative number and no line, not a huge one.
    const qint64 notKept = result.differenceCount - static_cast<qint64>(result.differences.size());
    if (notKept > 0)
        out << "<p class=\"more\">&hellip; and " << notKept
            << (notKept == 1 ? " more difference" : " more differences") << "</p>\n";
}

// Index is the result's place in report.results, not its place among the failures, as the id must
// equal the table's link.
void writeDetails(QTextStream& out, const CaseResult& result, std::size_t index) {
    out << "<article class=\"" << verdictClass(result.verdict) << "\" id=\"" << anchorOf(index)
        << "\">\n<h2><span class=\"verdict\">" << verdictName(result.verdict) << "</span>"
        << html(result.testCase.name) << "</h2>\n";
    // These verdicts are explained by their message alone, so the article is closed here and the
    // summary and tables are passed over.
    if (result.verdict == Verdict::Error || result.verdict == Verdict::Skipped) {
        out << "<pre class=\"message\">" << html(result.error) << "</pre>\n</article>\n";
        return;
    }
    out << "<p class=\"summary\">" << html(failureSummary(result)) << "</p>\n";
    // Tests the count, not the kept list: with none kept, the heading still stands above the "more
    // differences" line.
    if (result.differenceCount > 0) {
        out << "<h3>Differences</h3>\n";
        writeDifferences(out, result);
    }
    if (!result.failedChecks.isEmpty()) {
        out << "<h3>Failed checks</h3>\n<ul class=\"checks\">\n";
        for (const QString& check : result.failedChecks)
            out << "<li>" << html(check) << "</li>\n";
        out << "</ul>\n";
    }
    out << "</article>\n";
}

} // namespace

void writeHtmlReport(const SuiteReport& report, const QString& path) {
    // QSaveFile writes to a temporary file and puts it at the path only on commit. A throw before
    // that discards the temporary file and leaves an existing report untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SuiteError(QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString()));
    QTextStream out(&file);
    out << kHead;
    writeTitle(out, report);
    out << kStyle << "<body>\n<main>\n";
    writeSummary(out, report);
    writeCaseTable(out, report.results);
    for (std::size_t i = 0; i < report.results.size(); ++i)
        if (report.results[i].verdict != Verdict::Pass)
            writeDetails(out, report.results[i], i);
    out << "</main>\n</body>\n</html>\n";
    // The stream buffers its text, so it must be flushed before commit or the end of the page
    // would be missing. The status is tested first, so after a failed write commit is not even
    // tried.
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit())
        throw SuiteError(QStringLiteral("Cannot write the report %1: %2").arg(path, file.errorString()));
}

} // namespace qev::suite
