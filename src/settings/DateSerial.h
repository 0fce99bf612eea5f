// Dates in the settings file: days since 30 December 1899, the fraction being the time of day.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace qev::settings {

class DateSerial {
public:
    // A day and a local time of day, kept apart: a local QDateTime asks the system's time zone
    // rules each time one is made, once for each of thousands of stored dates.
    struct Moment {
        QDate date;
        QTime time;
        bool operator==(const Moment&) const = default;
        QDateTime toDateTime() const { return QDateTime(date, time); }
    };

    // The whole number of days from 30 December 1899 to the date.
    static qint64 daysOf(const QDate& date);
    // The text as a day number with an optional fraction in the locale's decimal notation; the
    // fraction's size is the time of day, also for days before 1899 (-1.5 is noon of 29 December
    // 1899). Nothing for text that is no number, for 0, and for numbers outside the years 1 to 9999.
    static std::optional<Moment> parse(const QString& text);
};

} // namespace qev::settings
