// A date picker with an optional tick box; the tick state is part of its value.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QDateEdit;

namespace qev::ui {

class DateField : public QWidget {
    Q_OBJECT
public:
    // withCheckBox: the field is optional, and the tick says whether the date counts. The box
    // starts unticked.
    explicit DateField(bool withCheckBox, QWidget* parent = nullptr);
    ~DateField() override;

    QDate date() const;
    QDateTime dateTime() const;
    // Change the date only; the tick stays as it is.
    void setDate(const QDate& date);
    void setDateTime(const QDateTime& dateTime);

    bool hasCheckBox() const { return checkBox_ != nullptr; }
    // Without a tick box the field always counts as ticked.
    bool isChecked() const;
    // Ignored when the field has no tick box.
    void setChecked(bool checked);

    QCheckBox* checkBox() const { return checkBox_; }
    QDateEdit* dateEdit() const { return dateEdit_; }

    QSize sizeHint() const override;

signals:
    void dateChanged(const QDate& date);
    void toggled(bool checked);

private:
    QCheckBox* checkBox_ = nullptr;
    QDateEdit* dateEdit_ = nullptr;
};

} // namespace qev::ui
