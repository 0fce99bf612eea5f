/*
 * Builds the report page as one string and saves it. loadHtmlPage starts from the fixed head,
 * turns the per-second counts into point series for two charts over time, samples the histograms
 * into percentile curves for a third, hands each set to svgChart and ends with the table whose
 * rows tableRow writes. Latencies are held in microseconds and become milliseconds as they are
 * drawn or printed. writeLoadHtmlReport builds the page through loadHtmlPage and replaces the file
 * on disk in one go.
 */
#include "load/LoadHtmlReport.h"

#include "load/LoadChart.h"
#include "load/LoadTable.h"
#include "platform/core/Exception.h"
#include "suite/report/ReportText.h"

#include <QSaveFile>

namespace qev::load {
namespace {

// Nothing but the page's own style may load or run, whatever a case's name holds.
constexpr char kHead[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body { margin: 0; background: #f6f8fa; color: #1f2328;
       font: 15px/1.45 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; }
main { max-width: 960px; margin: 0 auto; padding: 24px; }
h1 { margin: 0 0 4px; font-size: 26px; overflow-wrap: anywhere; }
.run { margin: 0 0 20px; color: #59636e; }
figure { margin: 0 0 20px; background: #fff; border: 1px solid #d0d7de; border-radius: 6px; padding: 8px; }
svg { width: 100%; height: auto; display: block; }
svg .title { font-size: 15px; font-weight: 600; fill: #1f2328; }
svg .tick, svg .legend { font-size: 11px; fill: #59636e; }
svg .label { font-size: 12px; fill: #1f2328; }
svg .grid { stroke: #eaeef2; }
svg .frame { fill: none; stroke: #d0d7de; }
svg .empty { font-size: 14px; fill: #59636e; }
table { width: 100%; border-collapse: collapse; background: #fff; border: 1px solid #d0d7de; margin-bottom: 20px; }
th { text-align: right; font-size: 13px; color: #59636e; background: #f0f3f6; padding: 6px 10px;
     border-bottom: 1px solid #d0d7de; }
td { padding: 6px 10px; border-bottom: 1px solid #eaeef2; text-align: right; font-variant-numeric: tabular-nums; }
th:first-child, td:first-child { text-align: left; min-width: 9em; overflow-wrap: break-word; }
.cases { overflow-x: auto; }
tr.all td { font-weight: 600; }
</style>
)";

// HTML escaping comes last, so that markup characters still in the readable text reach the page as
// entities.
QString escaped(const QString& text) {
    return suite::readableText(text).toHtmlEscaped();
}

// Two decimals below 100 ms and none from there on: 1'234 gives "1.23" and 250'000 gives "250".
QString ms(std::int64_t micros) {
    return QString::number(static_cast<double>(micros) / 1000, 'f', micros >= 100'000 ? 0 : 2);
}

// The cells follow the order of the headings that loadHtmlPage writes, so a column added here
// needs its heading there. The rate divides by the length of the whole run: 150 calls in 60 s show
// 2.5, and a run of 0 seconds shows 0.0 instead of dividing by zero.
QString tableRow(const QString& name, const CallCounts& counts, double seconds, bool all) {
    QString row = all ? QStringLiteral("<tr class=\"all\">") : QStringLiteral("<tr>");
    row += QStringLiteral("<td>%1</td><td>%2</td><td>%3</td>")
               .arg(escaped(name))
               .arg(counts.calls)
               .arg(QString::number(seconds > 0 ? static_cast<double>(counts.calls) / seconds : 0, 'f', 1));
    for (const double percent : kReportedPercentiles)
        row += QStringLiteral("<td>%1</td>").arg(ms(counts.latency.percentile(percent)));
    row += QStringLiteral("<td>%1</td>").arg(ms(counts.latency.max()));
    for (int k = 0; k < kErrorKinds; ++k)
        row += QStringLiteral("<td>%1</td>").arg(counts.errors[static_cast<std::size_t>(k)]);
    return row + QStringLiteral("</tr>\n");
}

} // namespace

QString loadHtmlPage(const LoadResults& results, const QString& title) {
    QString page = QString::fromLatin1(kHead);
    // The fixed head stops after its style block, so the title and the end of the head have to
    // come next.
    page += QStringLiteral("<title>Load run: %1</title>\n</head>\n<body>\n<main>\n").arg(escaped(title));
    page += QStringLiteral("<h1>Load run: %1</h1>\n").arg(escaped(title));
    // The number asked is printed with up to ten significant digits and no padding: 50 stays "50"
    // and 12.5 stays "12.5".
    page +=
        QStringLiteral("<p class=\"run\">%1 calls in %2 s, %3 calls a second; %4 errors; %5</p>\n")
            .arg(results.overall.calls)
            .arg(QString::number(results.seconds, 'f', 1))
            .arg(QString::number(results.throughput(), 'f', 1))
            .arg(results.overall.errorCount())
            .arg(results.model == QLatin1String("rate")
                     ? QStringLiteral("a fixed rate of %1 calls a second, latencies counted from each call's "
                                      "scheduled time")
                           .arg(results.asked, 0, 'g', 10)
                     : QStringLiteral("%1 callers, each sending once its last call had ended")
                           .arg(results.asked, 0, 'g', 10));

    // Latency percentiles per second.
    std::vector<ChartSeries> latency = {{QStringLiteral("p50"), QStringLiteral("#1f77b4"), {}},
                                        {QStringLiteral("p90"), QStringLiteral("#2ca02c"), {}},
                                        {QStringLiteral("p99"), QStringLiteral("#ff7f0e"), {}},
                                        {QStringLiteral("max"), QStringLiteral("#d62728"), {}}};
    std::vector<ChartSeries> throughput = {{QStringLiteral("calls/s"), QStringLiteral("#1f77b4"), {}},
                                           {QStringLiteral("errors/s"), QStringLiteral("#d62728"), {}}};
    for (const SecondLoad& s : results.perSecond) {
        const double x = s.second;
        const LatencyHistogram histogram = LatencyHistogram::decoded(s.counts.latency.encoded());
        // A second with an empty histogram adds no latency points, but its calls and errors are
        // still charted below.
        if (histogram.count()) {
            latency[0].points.emplace_back(x, static_cast<double>(histogram.percentile(50)) / 1000);
            latency[1].points.emplace_back(x, static_cast<double>(histogram.percentile(90)) / 1000);
            latency[2].points.emplace_back(x, static_cast<double>(histogram.percentile(99)) / 1000);
            latency[3].points.emplace_back(x, static_cast<double>(histogram.max()) / 1000);
        }
        throughput[0].points.emplace_back(x, static_cast<double>(s.counts.calls));
        throughput[1].points.emplace_back(x, static_cast<double>(s.counts.errorCount()));
    }
    // The two flags are logY and percentileX, matched by position.
    page += QStringLiteral("<figure>\n") +
            svgChart({QStringLiteral("Latency over time"), QStringLiteral("second of the run"),
                      QStringLiteral("latency (ms, log scale)"), true, false},
                     latency) +
            QStringLiteral("</figure>\n");
    page += QStringLiteral("<figure>\n") +
            svgChart({QStringLiteral("Throughput and errors over time"), QStringLiteral("second of the run"),
                      QStringLiteral("calls a second"), false, false},
                     throughput) +
            QStringLiteral("</figure>\n");

    // The distribution: the latency at each percentile, the tail spread out on a log scale.
    std::vector<ChartSeries> distribution;
    // The first colour belongs to the curve of all calls; the other five cap the number of cases
    // drawn.
    const std::vector<const char*> colours = {"#d62728", "#1f77b4", "#2ca02c",
                                              "#ff7f0e", "#9467bd", "#8c564b"};
    // Samples a histogram into (percentile, milliseconds) points, x ascending as ChartSeries asks;
    // an empty histogram gives no points.
    const auto curve = [](const LatencyHistogram& histogram) {
        std::vector<std::pair<double, double>> points;
        if (!histogram.count())
            return points;
        // The tail is the share of calls above the percentile. Dividing it by 1.25 gives 0, 20,
        // 36, 48.8, ... percent, equally spaced on an axis that places them by 1/tail on a log
        // scale. The lower bound keeps the percent below 100, where that position would be
        // infinite, and the curve to 62 points at most.
        for (double tail = 1; tail >= 1e-6; tail /= 1.25) {
            const double percent = 100 * (1 - tail);
            // The first point lies at 0 percent but asks the histogram for a percentile just above
            // 0.
            points.emplace_back(percent,
                                static_cast<double>(histogram.percentile(std::max(percent, 1e-9))) / 1000);
            // Less than one call is left in the tail from here on. The point that crosses this
            // limit is kept: for 100 calls the curve ends at a tail of 0.0092, about the 99.08th
            // percentile.
            if (tail * static_cast<double>(histogram.count()) < 1)
                break;
        }
        return points;
    };
    distribution.push_back(
        {QStringLiteral("all"), QString::fromLatin1(colours[0]), curve(results.overall.latency)});
    // With a single case its curve would repeat the one of all calls. From the sixth case on, a
    // case appears only in the table.
    if (results.cases.size() > 1)
        for (std::size_t c = 0; c < results.cases.size() && c + 1 < colours.size(); ++c)
            distribution.push_back({results.cases[c].name, QString::fromLatin1(colours[c + 1]),
                                    curve(results.cases[c].counts.latency)});
    page += QStringLiteral("<figure>\n") +
            svgChart({QStringLiteral("Latency by percentile"),
                      QStringLiteral("percentile (log scale of the tail)"),
                      QStringLiteral("latency (ms, log scale)"), true, true},
                     distribution) +
            QStringLiteral("</figure>\n");

    page += QStringLiteral("<div class=\"cases\"><table>\n<tr><th>case</th><th>calls</th><th>calls/s</th>");
    for (const double percent : kReportedPercentiles)
        page += QStringLiteral("<th>p%1 ms</th>").arg(percent);
    page += QStringLiteral("<th>max ms</th>");
    for (int k = 0; k < kErrorKinds; ++k)
        page += QStringLiteral("<th>%1</th>").arg(errorKindName(static_cast<ErrorKind>(k)));
    page += QStringLiteral("</tr>\n");
    for (const CaseLoad& c : results.cases)
        page += tableRow(c.name, c.counts, results.seconds, false);
    // The totals come from results.overall, not from adding up the rows above.
    page += tableRow(QStringLiteral("all"), results.overall, results.seconds, true);
    page += QStringLiteral("</table></div>\n</main>\n</body>\n</html>\n");
    return page;
}

void writeLoadHtmlReport(const LoadResults& results, const QString& title, const QString& path) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that only commit puts in place of the old one, so a
    // failure at one of these steps leaves an earlier report as it was. The first step to fail
    // ends the chain.
    if (!file.open(QIODevice::WriteOnly) || file.write(loadHtmlPage(results, title).toUtf8()) < 0 ||
        !file.commit())
        throw Exception(
            QStringLiteral("The HTML report cannot be written to %1: %2").arg(path, file.errorString()));
}

} // namespace qev::load
