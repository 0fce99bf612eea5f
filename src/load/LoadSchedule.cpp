/*
 * Computes times without reading a clock: they count from the start of the run, and the caller
 * adds them to its own start. RateSchedule::at turns a call number into a time, and countBefore
 * inverts it by correcting an estimate against at itself, so the two agree to the microsecond.
 */
#include "load/LoadSchedule.h"

#include <QRegularExpression>
#include <cmath>

namespace qev::load {

std::optional<Micros> parseDuration(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)(us|µs|ms|s|m|min|h)?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const double number = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    // Without a unit the number means seconds: "1.5" gives 1'500'000.
    double micros = number * 1e6;
    if (unit == QLatin1String("us") || unit == QStringLiteral("µs"))
        micros = number;
    else if (unit == QLatin1String("ms"))
        micros = number * 1e3;
    else if (unit == QLatin1String("m") || unit == QLatin1String("min"))
        micros = number * 60e6;
    else if (unit == QLatin1String("h"))
        micros = number * 3600e6;
    // The bound, about 31 years, keeps the rounding below well inside 64 bits.
    if (!std::isfinite(micros) || micros > 1e15)
        return std::nullopt;
    return Micros(static_cast<std::int64_t>(std::llround(micros)));
}

QString durationText(Micros duration) {
    const auto us = static_cast<double>(duration.count());
    if (us < 1e3)
        return QStringLiteral("%1 µs").arg(duration.count());
    if (us < 1e6)
        return QStringLiteral("%1 ms").arg(QString::number(us / 1e3, 'f', us < 1e4 ? 2 : 1));
    if (us < 600e6)
        return QStringLiteral("%1 s").arg(QString::number(us / 1e6, 'f', us < 1e7 ? 2 : 1));
    return QStringLiteral("%1 min").arg(QString::number(us / 60e6, 'f', 1));
}

RateSchedule::RateSchedule(double rate, Micros ramp)
    : rate_(rate), rampSeconds_(static_cast<double>(ramp.count()) / 1e6) {
}

Micros RateSchedule::at(std::uint64_t index) const {
    const auto n = static_cast<double>(index);
    // The ramp sends half of what the full rate would: 100 a second over 10 s makes 500 calls.
    // Call 125 leaves at 5 s, call 500 at 10 s.
    const double rampCalls = rate_ * rampSeconds_ / 2;
    // Over the ramp the rate is R·t/T, so n calls have left by t = sqrt(2·n·T/R).
    const double seconds =
        n < rampCalls ? std::sqrt(2 * n * rampSeconds_ / rate_) : rampSeconds_ + (n - rampCalls) / rate_;
    // Rounds up to a whole microsecond; the small subtraction keeps floating-point noise from
    // adding one more.
    return Micros(static_cast<std::int64_t>(std::ceil(seconds * 1e6 - 1e-6)));
}

std::uint64_t RateSchedule::countBefore(Micros time) const {
    // The first index whose time is not before `time`, found from the inverse and put right exactly.
    const double t = static_cast<double>(time.count()) / 1e6;
    double n = t < rampSeconds_ ? rate_ * t * t / (2 * rampSeconds_)
                                : rate_ * rampSeconds_ / 2 + rate_ * (t - rampSeconds_);
    auto guess = static_cast<std::uint64_t>(std::max(0.0, std::floor(n)));
    // The estimate may be off by rounding. At 100 a second without a ramp, 50 ms gives 5, as call
    // 4 leaves at 40 ms and call 5 at 50.
    while (guess > 0 && at(guess - 1) >= time)
        --guess;
    while (at(guess) < time)
        ++guess;
    return guess;
}

Micros userStart(int user, int users, Micros ramp) {
    if (users <= 0)
        return Micros(0);
    // Multiplies before dividing, to keep the precision: 4 users over 10 s start at 0, 2.5, 5 and
    // 7.5 s.
    return Micros(ramp.count() * user / users);
}

std::optional<Shard> Shard::parse(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,6})/([0-9]{1,6})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const Shard shard{match.captured(1).toInt(), match.captured(2).toInt()};
    // Also refuses a count of 0, since the index is at least 1.
    if (shard.index < 1 || shard.index > shard.count)
        return std::nullopt;
    return shard;
}

} // namespace qev::load
