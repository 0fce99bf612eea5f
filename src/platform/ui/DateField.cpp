#include "platform/ui/DateField.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>

namespace qev::ui {

DateField::DateField(bool withCheckBox, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (withCheckBox) {
        checkBox_ = new QCheckBox(this);
        checkBox_->setObjectName(QStringLiteral("check"));
        checkBox_->setChecked(false);
        layout->addWidget(checkBox_);
        connect(checkBox_, &QCheckBox::toggled, this, &DateField::toggled);
    }
    dateEdit_ = new QDateEdit(QDate::currentDate(), this);
    dateEdit_->setObjectName(QStringLiteral("date"));
    dateEdit_->setCalendarPopup(true);
    dateEdit_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    layout->addWidget(dateEdit_, 1);
    connect(dateEdit_, &QDateEdit::dateChanged, this, &DateField::dateChanged);
    setFocusProxy(dateEdit_);
    if (checkBox_) {
        // An unticked date does not count: grey it out as long as the box is clear.
        dateEdit_->setEnabled(false);
        connect(checkBox_, &QCheckBox::toggled, dateEdit_, &QWidget::setEnabled);
    }
}

DateField::~DateField() = default;

QDate DateField::date() const {
    return dateEdit_->date();
}

QDateTime DateField::dateTime() const {
    return dateEdit_->dateTime();
}

void DateField::setDate(const QDate& date) {
    dateEdit_->setDate(date);
}

void DateField::setDateTime(const QDateTime& dateTime) {
    dateEdit_->setDateTime(dateTime);
}

bool DateField::isChecked() const {
    return !checkBox_ || checkBox_->isChecked();
}

void DateField::setChecked(bool checked) {
    if (checkBox_)
        checkBox_->setChecked(checked);
}

QSize DateField::sizeHint() const {
    return layout()->sizeHint();
}

} // namespace qev::ui
