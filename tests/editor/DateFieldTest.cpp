// The date field: its tick box is part of its value and setting the date leaves it alone.
#include "platform/ui/DateField.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using qev::ui::DateField;

TEST(DateField, OptionalFieldStartsUntickedAndKeepsTheTickWhenTheDateChanges) {
    DateField field(true);
    field.show();
    ASSERT_TRUE(field.hasCheckBox());
    EXPECT_FALSE(field.isChecked());
    EXPECT_FALSE(field.dateEdit()->isEnabled());
    EXPECT_EQ(field.date(), QDate::currentDate());
    EXPECT_TRUE(field.dateEdit()->calendarPopup());
    EXPECT_TRUE(field.dateEdit()->displayFormat().contains(QStringLiteral("yyyy")));

    field.setDate(QDate(2023, 3, 15));
    EXPECT_FALSE(field.isChecked());
    EXPECT_EQ(field.date(), QDate(2023, 3, 15));

    // Clicks near the left edge, where the tick is drawn, because the widget may be wider than its
    // active area.
    QTest::mouseClick(field.checkBox(), Qt::LeftButton, {}, QPoint(5, field.checkBox()->height() / 2));
    EXPECT_TRUE(field.isChecked());
    EXPECT_TRUE(field.dateEdit()->isEnabled());
    field.setDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    // Setting a date must not change the tick in either state; above it stayed off, here it stays
    // on.
    EXPECT_TRUE(field.isChecked());
    EXPECT_EQ(field.date(), QDate(2024, 3, 5));

    field.setChecked(false);
    EXPECT_FALSE(field.isChecked());
}

TEST(DateField, RequiredFieldHasNoTickBoxAndAlwaysCounts) {
    DateField field(false);
    EXPECT_FALSE(field.hasCheckBox());
    EXPECT_EQ(field.checkBox(), nullptr);
    EXPECT_TRUE(field.isChecked());
    // Ignored: without a tick box the field can't be switched off.
    field.setChecked(false);
    EXPECT_TRUE(field.isChecked());
    EXPECT_TRUE(field.dateEdit()->isEnabled());
}

TEST(DateField, TypedDateIsItsDate) {
    DateField field(false);
    field.show();
    field.setDate(QDate(2024, 1, 31));
    QDateEdit* edit = field.dateEdit();
    edit->setFocus();
    // Arrow keys step the selected section, so Down changes the day from 31 to 30 and leaves the
    // month alone.
    edit->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(field.date(), QDate(2024, 1, 30));
}

TEST(DateField, ValueSetBeforeTheEditorsExistIsWhatTheyShow) {
    DateField field(true);
    QDate reported;
    QObject::connect(&field, &DateField::dateChanged, [&](const QDate& d) { reported = d; });
    field.setDate(QDate(2020, 2, 29));
    field.setChecked(true);
    // The signal already arrives before the field is shown.
    EXPECT_EQ(reported, QDate(2020, 2, 29));

    field.show();
    EXPECT_EQ(field.dateEdit()->date(), QDate(2020, 2, 29));
    EXPECT_TRUE(field.checkBox()->isChecked());
    EXPECT_TRUE(field.checkBox()->isVisible());
    EXPECT_TRUE(field.dateEdit()->isVisible());

    // Afterwards the editors and the value stay one.
    field.dateEdit()->setDate(QDate(2021, 1, 1));
    EXPECT_EQ(field.date(), QDate(2021, 1, 1));
    EXPECT_EQ(reported, QDate(2021, 1, 1));
    field.setChecked(false);
    EXPECT_FALSE(field.checkBox()->isChecked());
    EXPECT_FALSE(field.isChecked());
}

TEST(DateField, InvalidDatesAreIgnoredAndOthersKeptInRange) {
    // The same sequence runs without and with editors, so the stored value has to follow the same
    // rules as the shown one.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "with editors" : "before the editors");
        DateField field(false);
        if (shown)
            field.show();
        field.setDate(QDate(2024, 3, 5));
        field.setDate(QDate());
        // The null date was ignored and the previous one kept.
        EXPECT_EQ(field.date(), QDate(2024, 3, 5));
        field.setDateTime(QDateTime(QDate(1600, 1, 1), QTime(0, 0)));
        // A date too early is raised to the lower limit, which is also QDateEdit's default
        // minimum.
        EXPECT_EQ(field.date(), QDate(1752, 9, 14));
        field.setDateTime(QDate(10000, 1, 1), QTime(6, 0));
        // Beyond the upper limit the time is replaced as well: 06:00 becomes the last millisecond
        // of 9999-12-31.
        EXPECT_EQ(field.dateTime(), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
        field.setDateTime(QDate(2030, 1, 1), QTime(12, 30));
        EXPECT_EQ(field.dateTime(), QDateTime(QDate(2030, 1, 1), QTime(12, 30)));
        // An invalid time rejects the whole call, so the valid date 2031 isn't taken over either.
        // QDateTime by itself would turn such a time into midnight.
        field.setDateTime(QDate(2031, 1, 1), QTime());
        EXPECT_EQ(field.date(), QDate(2030, 1, 1));
    }
}

} // namespace
