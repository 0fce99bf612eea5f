/*
 * Lays out results and progress as fixed-width plain text, without printing anything itself.
 * loadTable writes a summary, a heading, the lines built by row and the error counts; statusLine
 * makes its single line from a LoadProgress. Both pass latencies, held in microseconds, through
 * latencyText to show milliseconds.
 */
#include "load/LoadTable.h"

#include "load/LoadSchedule.h"

#include <QStringList>

namespace qev::load {
namespace {

// Fewer decimals as the value grows: 610 gives "0.610", 2100 gives "2.10" and 150'000 gives "150".
QString latencyText(std::int64_t micros) {
    return micros >= 1000
               ? QString::number(static_cast<double>(micros) / 1000, 'f', micros >= 100'000 ? 0 : 2)
               : QString::number(static_cast<double>(micros) / 1000, 'f', 3);
}

// The default number format drops trailing zeros, giving "p50" as well as "p99.99".
QString percentName(double percent) {
    return QStringLiteral("p") + QString::number(percent);
}

// The widths here must match those of the heading in loadTable, or the columns no longer line up.
QString row(const QString& name, const CallCounts& counts, double seconds, int nameWidth) {
    QString line = name.leftJustified(nameWidth) +
                   QString::number(static_cast<qulonglong>(counts.calls)).rightJustified(10) +
                   QString::number(seconds > 0 ? static_cast<double>(counts.calls) / seconds : 0, 'f', 1)
                       .rightJustified(10);
    for (const double percent : kReportedPercentiles)
        line += latencyText(counts.latency.percentile(percent)).rightJustified(10);
    line += latencyText(counts.latency.max()).rightJustified(10);
    line += QString::number(static_cast<qulonglong>(counts.errorCount())).rightJustified(8);
    return line + u'\n';
}

} // namespace

QString loadTable(const LoadResults& results) {
    // Two more than the longest name leaves a gap before the numbers, as leftJustified pads but
    // does not cut.
    int nameWidth = 8;
    for (const CaseLoad& c : results.cases)
        nameWidth = std::max(nameWidth, static_cast<int>(c.name.size()) + 2);
    // Each arg fills the lowest marker left, so the calls must follow the numbering.
    QString text =
        QStringLiteral("%1 calls in %2 s: %3 calls a second (%4 %5%6)%7\n")
            .arg(results.overall.calls)
            .arg(QString::number(results.seconds, 'f', 1))
            .arg(QString::number(results.throughput(), 'f', 1))
            .arg(results.model == QLatin1String("rate") ? QStringLiteral("rate") : QStringLiteral("users"))
            .arg(results.model == QLatin1String("rate")
                     ? QString::number(results.asked, 'g', 10) + QStringLiteral("/s")
                     : QString::number(results.asked, 'g', 10))
            .arg(results.shards > 1 ? QStringLiteral(", %1 parts").arg(results.shards) : QString())
            .arg(results.unfinished
                     ? QStringLiteral("; %1 calls under way at the end given up").arg(results.unfinished)
                     : QString());
    QString heading = QStringLiteral("case").leftJustified(nameWidth) +
                      QStringLiteral("calls").rightJustified(10) +
                      QStringLiteral("calls/s").rightJustified(10);
    for (const double percent : kReportedPercentiles)
        heading += (percentName(percent)).rightJustified(10);
    heading += QStringLiteral("max").rightJustified(10) + QStringLiteral("errors").rightJustified(8);
    text += heading + QStringLiteral("   (latencies in ms)\n");
    for (const CaseLoad& c : results.cases)
        text += row(c.name, c.counts, results.seconds, nameWidth);
    // With a single case this line would only repeat it; with no cases it is the one line of
    // figures.
    if (results.cases.size() != 1)
        text += row(QStringLiteral("all"), results.overall, results.seconds, nameWidth);
    QStringList errors;
    // Relies on ErrorKind counting up from 0 without gaps, in step with kErrorKinds and the errors
    // array. Kinds that did not occur show as 0.
    for (int k = 0; k < kErrorKinds; ++k)
        errors << QStringLiteral("%1 %2")
                      .arg(errorKindName(static_cast<ErrorKind>(k)))
                      .arg(results.overall.errors[k]);
    text += QStringLiteral("errors: ") + errors.join(QStringLiteral(", ")) + u'\n';
    return text;
}

// The call count covers one second, so it serves as the rate unchanged; the errors are a running
// total.
QString statusLine(const LoadProgress& progress) {
    return QStringLiteral("%1 s%2  %3/s  in flight %4  p50 %5 ms  p99 %6 ms  errors %7")
        .arg(QString::number(progress.elapsed, 'f', 0))
        .arg(progress.warmingUp ? QStringLiteral(" (warm-up)") : QString())
        .arg(progress.lastSecondCalls)
        .arg(progress.inFlight)
        .arg(latencyText(progress.lastSecondP50), latencyText(progress.lastSecondP99))
        .arg(progress.errors);
}

} // namespace qev::load
