/*
 * Holds a date, a time of day and an optional tick, and puts off creating the editor widgets until
 * the field is shown, measured or asked for them. Until then the setters change the stored values
 * and emit the signals themselves. Afterwards they hand the value to the editors, whose signals
 * write it back to the stored values and emit. Both paths have to keep the same range and report
 * the same changes.
 */
#include "platform/ui/DateField.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <algorithm>
#include <utility>

namespace qev::ui {
namespace {
constexpr int Spacing = 2;

// The range of the date editor, applied also while the editor does not exist yet: local date and
// time compared as they read.
std::pair<QDate, QTime> withinRange(const QDate& date, const QTime& time) {
    // Pairs compare by date first, then time, and clamping replaces the whole pair: 1 January 1700
    // at 10:00 becomes 14 September 1752 at 00:00.
    static const std::pair<QDate, QTime> first(QDate(1752, 9, 14), QTime(0, 0));
    static const std::pair<QDate, QTime> last(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
    return std::clamp(std::pair(date, time), first, last);
}
} // namespace

DateField::DateField(bool withCheckBox, QWidget* parent)
    : QWidget(parent), withCheckBox_(withCheckBox), date_(QDate::currentDate()), time_(0, 0) {
    setFocusPolicy(Qt::StrongFocus);
}

DateField::~DateField() = default;

// Keeps the time of day; an invalid date is ignored.
void DateField::setDate(const QDate& date) {
    if (date.isValid())
        setDateTime(date, time_);
}

void DateField::setDateTime(const QDateTime& dateTime) {
    if (!dateTime.isValid())
        return;
    if (dateEdit_) {
        dateEdit_->setDateTime(dateTime); // comes back through the editor's signal
        return;
    }
    setDateTime(dateTime.date(), dateTime.time());
}

void DateField::setDateTime(const QDate& date, const QTime& time) {
    if (!date.isValid() || !time.isValid())
        return;
    if (dateEdit_) {
        dateEdit_->setDateTime(QDateTime(date, time)); // comes back through the editor's signal
        return;
    }
    const auto [newDate, newTime] = withinRange(date, time);
    // A new time on the same date is stored without a signal, as in the editor's handler in
    // ensureEditors().
    const bool dateChanges = newDate != date_;
    date_ = newDate;
    time_ = newTime;
    if (dateChanges)
        emit dateChanged(date_);
}

// Has no effect on a field made without a check box.
void DateField::setChecked(bool checked) {
    if (!withCheckBox_)
        return;
    if (checkBox_) {
        checkBox_->setChecked(checked);
        return;
    }
    if (checked != checked_) {
        checked_ = checked;
        emit toggled(checked);
    }
}

QCheckBox* DateField::checkBox() {
    ensureEditors();
    return checkBox_;
}

QDateEdit* DateField::dateEdit() {
    ensureEditors();
    return dateEdit_;
}

// Const because sizeHint() is const and needs the editors; the cast supplies the parent and lets
// the handlers change the field. The date editor is created after the check box, so its pointer
// also tells that both are done.
void DateField::ensureEditors() const {
    if (dateEdit_)
        return;
    auto* self = const_cast<DateField*>(this);
    if (withCheckBox_) {
        checkBox_ = new QCheckBox(self);
        checkBox_->setObjectName(QStringLiteral("check"));
        // Set before connecting: the handler would otherwise emit toggled() for a state that did
        // not change, and use the date editor, which does not exist yet.
        checkBox_->setChecked(checked_);
        connect(checkBox_, &QCheckBox::toggled, self, [self](bool checked) {
            self->checked_ = checked;
            // An unticked date does not count: it is greyed out as long as the box is clear.
            self->dateEdit_->setEnabled(checked);
            emit self->toggled(checked);
        });
    }
    dateEdit_ = new QDateEdit(self);
    dateEdit_->setObjectName(QStringLiteral("date"));
    dateEdit_->setCalendarPopup(true);
    dateEdit_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Also ahead of its connection, so that taking over the stored value is not reported as a
    // change.
    dateEdit_->setDateTime(dateTime());
    dateEdit_->setEnabled(isChecked());
    connect(dateEdit_, &QDateTimeEdit::dateTimeChanged, self, [self](const QDateTime& value) {
        const bool dateChanges = value.date() != self->date_;
        self->date_ = value.date();
        self->time_ = value.time();
        if (dateChanges)
            emit self->dateChanged(value.date());
    });
    // Focus given to the field goes on to the editor, so typing works at once.
    self->setFocusProxy(dateEdit_);
    dateEdit_->installEventFilter(self);
    // The editors take the focus, so assistive technology reads the field's name on them.
    dateEdit_->setAccessibleName(accessibleName());
    dateEdit_->setAccessibleDescription(accessibleDescription());
    if (checkBox_)
        checkBox_->setAccessibleName(accessibleName().isEmpty()
                                         ? QStringLiteral("Date given")
                                         : accessibleName() + QStringLiteral(" given"));
    placeEditors();
    // Qt leaves a child added to an already visible parent hidden until it is shown explicitly.
    if (isVisible()) {
        if (checkBox_)
            checkBox_->show();
        dateEdit_->show();
    }
}

// Needs the date editor to exist. With a box 16 wide in a field 120 wide, the editor starts at 18
// and gets 102; in a field narrower than the box its width stops at 0.
void DateField::placeEditors() const {
    int left = 0;
    if (checkBox_) {
        const QSize box = checkBox_->sizeHint();
        checkBox_->setGeometry(0, (height() - box.height()) / 2, box.width(), box.height());
        left = box.width() + Spacing;
    }
    dateEdit_->setGeometry(left, 0, std::max(0, width() - left), height());
}

// Creates the editors if need be, since the hint is made of theirs; a layout may thus create them
// before the field is shown.
QSize DateField::sizeHint() const {
    ensureEditors();
    QSize hint = dateEdit_->sizeHint();
    if (checkBox_) {
        const QSize box = checkBox_->sizeHint();
        hint = QSize(hint.width() + Spacing + box.width(), std::max(hint.height(), box.height()));
    }
    return hint;
}

bool DateField::eventFilter(QObject* watched, QEvent* event) {
    // The wheel changes the date only while the editor has the focus; otherwise it goes on to the
    // parent, which may scroll.
    if (watched == dateEdit_ && event->type() == QEvent::Wheel && !dateEdit_->hasFocus()) {
        // Ignoring leaves the event unaccepted, so Qt offers it to the parent; returning true
        // keeps it from the editor.
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DateField::showEvent(QShowEvent* event) {
    ensureEditors();
    QWidget::showEvent(event);
}

void DateField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Without editors there is nothing to place; ensureEditors() places them by the size the field
    // has then.
    if (dateEdit_)
        placeEditors();
}

} // namespace qev::ui
