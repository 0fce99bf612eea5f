/*
 * Turns the text of a condition into a measure, a comparison and a limit, then holds a run's
 * overall results against it. Parsing brings the limit to the unit the measured value comes in, so
 * the check is a bare comparison of two doubles. The check and the description take their value
 * from the same function, so the number shown is the one that was judged. Text that does not fit
 * ends in an exception, so a half-filled condition never reaches the caller.
 */
#include "load/FailCondition.h"

#include "load/LoadSchedule.h"
#include "platform/core/Exception.h"

#include <QRegularExpression>

namespace qev::load {
namespace {

[[noreturn]] void refuse(const QString& text, const QString& why) {
    throw Exception(QStringLiteral("--fail-if '%1': %2; a condition is a measure, a comparison and a limit, "
                                   "such as 'p99>200ms', 'max>=2s', 'mean>50ms', 'errors>1%', 'errors>10' "
                                   "or 'throughput<500'")
                        .arg(text, why));
}

} // namespace

FailCondition FailCondition::parse(const QString& text) {
    // Alternatives are tried in order, so ">=" and "<=" must stand before ">" and "<": otherwise
    // "max>=2s" would be read as ">" with the limit "=2s". The measure may hold dots, which lets
    // "p99.9" through.
    static const QRegularExpression form(
        QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9.]*)\\s*(>=|<=|>|<)\\s*(\\S+)\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        refuse(text, QStringLiteral("no comparison (>, >=, <, <=) between a measure and a limit"));
    FailCondition condition;
    condition.text_ = text.trimmed();
    // Only the measure is lower-cased, so "P99" works; the limit keeps its case, and the unit
    // check further down accepts lower-case letters only.
    const QString measure = match.captured(1).toLower();
    const QString op = match.captured(2);
    const QString limit = match.captured(3);
    condition.compare_ = op == QLatin1String(">")    ? Compare::Greater
                         : op == QLatin1String(">=") ? Compare::GreaterOrEqual
                         : op == QLatin1String("<")  ? Compare::Less
                                                     : Compare::LessOrEqual;
    if (measure == QLatin1String("errors") || measure == QLatin1String("throughput")) {
        condition.measure_ = measure == QLatin1String("errors") ? Measure::Errors : Measure::Throughput;
        QString number = limit;
        // The percent sign is taken off for errors alone; "throughput<500%" keeps it and fails as
        // a number.
        if (condition.measure_ == Measure::Errors && number.endsWith(u'%')) {
            condition.share_ = true;
            number.chop(1);
        }
        bool ok = false;
        condition.limit_ = number.toDouble(&ok);
        if (!ok || condition.limit_ < 0 || (condition.share_ && condition.limit_ > 100))
            refuse(text, condition.measure_ == Measure::Errors
                             ? QStringLiteral("the limit of errors is a count or a share from 0% to 100%")
                             : QStringLiteral("the limit of throughput is a number of calls a second"));
        // "errors>1%" is kept as 0.01, to match the ratio valueOf() returns. The range check has
        // to come first, as it judges the number as typed.
        if (condition.share_)
            condition.limit_ /= 100;
        return condition;
    }
    if (measure == QLatin1String("max")) {
        condition.measure_ = Measure::Max;
    } else if (measure == QLatin1String("mean")) {
        condition.measure_ = Measure::Mean;
    } else if (measure.startsWith(u'p')) {
        bool ok = false;
        // A bare "p" leaves an empty text, which is no number, so it is refused here too.
        condition.percentile_ = measure.mid(1).toDouble(&ok);
        if (!ok || condition.percentile_ <= 0 || condition.percentile_ > 100)
            refuse(text, QStringLiteral("a percentile is p followed by a number above 0 and up to 100"));
        condition.measure_ = Measure::Percentile;
    } else {
        refuse(text, QStringLiteral("the measure is pN, max, mean, errors or throughput"));
    }
    // Stops a bare number such as "p99>200" before parseDuration(), so the message can name the
    // missing unit.
    if (!limit.contains(QRegularExpression(QStringLiteral("[a-zµ]+$"))))
        refuse(text, QStringLiteral("a latency needs its unit (us, ms, s, m)"));
    const std::optional<Micros> duration = parseDuration(limit);
    if (!duration)
        refuse(text, QStringLiteral("the limit is no duration"));
    condition.limit_ = static_cast<double>(duration->count());
    return condition;
}

double FailCondition::valueOf(const LoadResults& results) const {
    const CallCounts& all = results.overall;
    switch (measure_) {
    case Measure::Percentile:
        return static_cast<double>(all.latency.percentile(percentile_));
    case Measure::Max:
        return static_cast<double>(all.latency.max());
    case Measure::Mean:
        return all.latency.mean();
    case Measure::Errors:
        if (!share_)
            return static_cast<double>(all.errorCount());
        // A run without calls has a share of 0 instead of 0/0, whose NaN would make every
        // comparison false.
        return all.calls ? static_cast<double>(all.errorCount()) / static_cast<double>(all.calls) : 0;
    case Measure::Throughput:
        break;
    }
    return results.throughput();
}

bool FailCondition::crossed(const LoadResults& results) const {
    const double value = valueOf(results);
    switch (compare_) {
    case Compare::Greater:
        return value > limit_;
    case Compare::GreaterOrEqual:
        return value >= limit_;
    case Compare::Less:
        return value < limit_;
    case Compare::LessOrEqual:
        break;
    }
    return value <= limit_;
}

QString FailCondition::describe(const LoadResults& results) const {
    const double value = valueOf(results);
    QString was;
    switch (measure_) {
    case Measure::Errors:
        // Rounded for reading only: a share of 0.01001 crosses "errors>1%" and is still shown as
        // "1.00%".
        was = share_ ? QStringLiteral("%1%").arg(QString::number(value * 100, 'f', 2))
                     : QString::number(static_cast<qulonglong>(value));
        break;
    case Measure::Throughput:
        was = QStringLiteral("%1/s").arg(QString::number(value, 'f', 1));
        break;
    default:
        // The three latency measures end here; a mean's fraction of a microsecond is cut off, so
        // 1020.7 is shown as 1020.
        was = durationText(Micros(static_cast<std::int64_t>(value)));
    }
    return QStringLiteral("%1 (was %2)").arg(text_, was);
}

} // namespace qev::load
