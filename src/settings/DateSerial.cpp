/*
 * Converts dates to day numbers, and the text of a day number back to a date and time.
 */
#include "settings/DateSerial.h"

#include <QLocale>
#include <cmath>

namespace qev::settings {
namespace {

const QDate kDayZero(1899, 12, 30);
// 1 January 1 and 31 December 9999, the range the day numbers cover.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;
constexpr double kMillisecondsPerDay = 86400000.0;

} // namespace

qint64 DateSerial::daysOf(const QDate& date) {
    return kDayZero.daysTo(date);
}

std::optional<DateSerial::Moment> DateSerial::parse(const QString& text) {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // The upper bound is one day on, so that times within the last day still pass, such as
    // 2958465.5.
    if (!ok || !std::isfinite(value) || value == 0 || value < kFirstDay || value >= kLastDay + 1)
        return std::nullopt;
    const double days = std::trunc(value);
    // A fraction just below 1 could round to 86400000 ms, which is no valid QTime; the cap makes
    // it 23:59:59.999.
    const auto ms = static_cast<int>(
        std::min(std::round(std::abs(value - days) * kMillisecondsPerDay), kMillisecondsPerDay - 1));
    return Moment{kDayZero.addDays(static_cast<qint64>(days)), QTime::fromMSecsSinceStartOfDay(ms)};
}

} // namespace qev::settings
