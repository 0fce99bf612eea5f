// Day numbers of the settings file: whole days since 30 December 1899, the fraction the time.
#include "settings/DateSerial.h"
#include "support/QtPrinting.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace qev::settings {
namespace {

// Checks both directions: daysOf gives the day number of a date, parse the moment for a text, or
// nothing. The accepted numbers reach from -693593 to 2958465, and the refused list holds the
// neighbour just outside each end.
TEST(DateSerial, DaysOfADate) {
    EXPECT_EQ(DateSerial::daysOf(QDate(2023, 3, 15)), 45000);
    EXPECT_EQ(DateSerial::daysOf(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateSerial::daysOf(QDate(1899, 12, 29)), -1);
    EXPECT_EQ(DateSerial::daysOf(QDate(9999, 12, 31)), 2958465);
}

TEST(DateSerial, ParsesNumbersInTheLocaleNotation) {
    QLocale locale = QLocale::system();
    // Without this, toString could put group separators into the numbers built below.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The fraction counts forward from midnight for negative numbers too: -1.75 is day -1, 29
    // December 1899, plus 0.75 of a day, 18:00.
    const std::pair<QString, QDateTime> cases[] = {
        {"45000", QDateTime(QDate(2023, 3, 15), QTime(0, 0))},
        {" 45000 ", QDateTime(QDate(2023, 3, 15), QTime(0, 0))},
        {locale.toString(45000.5, 'f', 4), QDateTime(QDate(2023, 3, 15), QTime(12, 0))},
        {locale.toString(45000.25, 'f', 4), QDateTime(QDate(2023, 3, 15), QTime(6, 0))},
        {"-1", QDateTime(QDate(1899, 12, 29), QTime(0, 0))},
        {locale.toString(-1.75, 'f', 4), QDateTime(QDate(1899, 12, 29), QTime(18, 0))},
        {"2958465", QDateTime(QDate(9999, 12, 31), QTime(0, 0))},
        {"-693593", QDateTime(QDate(1, 1, 1), QTime(0, 0))}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(DateSerial::parse(text).value_or(DateSerial::Moment()).toDateTime(), expected)
            << text.toStdString();
}

TEST(DateSerial, NothingForTextThatGivesNoDate) {
    // Zero in any spelling counts as no date, although daysOf gives 0 for 30 December 1899.
    for (const char* text :
         {"", "0", "-0", "0.0", "abc", "12abc", "1,000,000", "nan", "inf", "1e300", "2958466", "-693594"})
        EXPECT_EQ(DateSerial::parse(QString::fromUtf8(text)), std::nullopt) << text;
}

} // namespace
} // namespace qev::settings
