// The marks on the generated fields whose value breaks their type: a red frame and the reason as
// the tooltip, checked as the tester leaves a field and gone as soon as the value is right. For
// assistive technology a marked field is invalid and its description is the reason.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QColor;
class QWidget;

namespace qev::checks {

class FieldChecker;

class FieldMarks : public QObject {
    Q_OBJECT
public:
    explicit FieldMarks(QObject* parent = nullptr);

    // The field checks of the request tabs now shown; every control of theirs with something to
    // check is checked when it loses the focus. Null: no field is checked (marks stay until changed).
    void attach(const QList<QWidget*>& requestTabs, std::shared_ptr<FieldChecker> checker);

    // The input control of a field, on a request tab; null when there is none.
    static QWidget* inputControl(QWidget* requestTab, const QString& field);
    // The request type and field a generated input control stands for; false for any other widget.
    static bool fieldOf(const QWidget* control, QString& requestType, QString& field);

    // Checks the control's value now (as when it loses the focus) and marks or clears it.
    void check(QWidget* control);
    void mark(QWidget* control, const QString& reason);
    void clear(QWidget* control);
    // The reason a control is marked with; empty when it is not marked.
    static QString markOf(const QWidget* control);
    // The frame on the light theme's background; frameStyle() is the one for any background.
    static constexpr const char* kFrameStyle = "border: 2px solid #d00000;";
    static QString frameStyle(const QColor& background);
    // The frame of a field on the page around it: it stands out from both when they are both dark or both
    // light; else from the field.
    static QString frameStyle(const QColor& field, const QColor& around);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString problemOf(QWidget* control);
    void recheckWhileMarked(QWidget* control);

    std::shared_ptr<FieldChecker> checker_;
};

} // namespace qev::checks
