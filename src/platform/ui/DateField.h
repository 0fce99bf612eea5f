// A date picker with an optional tick box; the tick state is part of its value.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QDateEdit;

namespace qev::ui {

// The field keeps its value itself and makes its tick box and date editor when it is first shown (or
// asked for them): request tabs hold thousands of date fields, most of them never shown. The value is
// kept as a date and a time of day: a local QDateTime asks the system's time zone rules each time
// one is made, which loading thousands of stored dates would pay for every field.
class DateField : public QWidget {
    Q_OBJECT
public:
    // withCheckBox: the field is optional, and the tick says whether the date counts. The box
    // starts unticked. The date starts as today.
    explicit DateField(bool withCheckBox, QWidget* parent = nullptr);
    ~DateField() override;

    QDate date() const { return date_; }
    QDateTime dateTime() const { return QDateTime(date_, time_); }
    // Change the date only; the tick stays as it is. An invalid value is ignored, one outside the
    // editor's range (14 September 1752 to 31 December 9999) is brought into it.
    void setDate(const QDate& date);
    void setDateTime(const QDateTime& dateTime);
    // The same with the date and the local time of day apart.
    void setDateTime(const QDate& date, const QTime& time);

    bool hasCheckBox() const { return withCheckBox_; }
    // Without a tick box the field always counts as ticked.
    bool isChecked() const { return !withCheckBox_ || checked_; }
    // Ignored when the field has no tick box.
    void setChecked(bool checked);

    // The editors, made on first use; checkBox() is nullptr for a field without tick box.
    QCheckBox* checkBox();
    QDateEdit* dateEdit();

    QSize sizeHint() const override;

signals:
    void dateChanged(const QDate& date);
    void toggled(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ensureEditors() const;
    void placeEditors() const;

    bool withCheckBox_;
    bool checked_ = false;
    QDate date_;
    QTime time_;
    mutable QCheckBox* checkBox_ = nullptr;
    mutable QDateEdit* dateEdit_ = nullptr;
};

} // namespace qev::ui
