#include "checks/view/FieldMarks.h"
#include "variables/PlaceholderText.h"

#include "checks/FieldChecker.h"
#include "checks/view/MarkedFieldAccessible.h"
#include "editor/ControlNames.h"
#include "editor/RequestAssembler.h"
#include "platform/ui/Memo.h"
#include "platform/ui/ReadableColor.h"

#include <QAccessible>
#include <QEvent>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace qev::checks {
namespace {

// A value with a placeholder (${name}) is known only as the request goes, when the request's own check
// judges it: its field is not marked before.
bool holdsPlaceholder(const QString& value) {
    if (!value.contains(QLatin1String("${")))
        return false;
    try {
        return variables::PlaceholderText::parse(value, variables::TextKind::Plain,
                                                 variables::TextPlace::field({}))
            .hasPlaceholders();
    } catch (const std::exception&) {
        return false; // not a placeholder: judged as it stands
    }
}

// Kept on the control itself: its tooltip before the mark, and the mark's reason.
constexpr const char* kToolTipBefore = "qevToolTipBeforeMark";
constexpr const char* kMark = "qevFieldMark";
constexpr const char* kRechecked = "qevFieldRechecked"; // its changes are connected to the recheck

// The style sheet type selector of the control's kind, so the frame does not reach its scroll bars.
QString frameSelector(const QWidget* control) {
    if (control->inherits("QLineEdit"))
        return QStringLiteral("QLineEdit");
    if (control->inherits("QPlainTextEdit"))
        return QStringLiteral("QPlainTextEdit");
    if (control->inherits("QComboBox"))
        return QStringLiteral("QComboBox");
    return QStringLiteral("QWidget");
}

// Assistive technology reads the state and the description again: the field is marked or cleared.
void announceMark(QWidget* control) {
    if (!QAccessible::isActive())
        return;
    QAccessible::State invalid;
    invalid.invalid = true;
    QAccessibleStateChangeEvent state(control, invalid);
    QAccessible::updateAccessibility(&state);
    QAccessibleEvent description(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
}

} // namespace

FieldMarks::FieldMarks(QObject* parent) : QObject(parent) {
    MarkedFieldAccessible::install();
}

bool FieldMarks::fieldOf(const QWidget* control, QString& requestType, QString& field) {
    const QWidget* tab = control ? control->parentWidget() : nullptr;
    if (!tab || !tab->objectName().startsWith(editor::RequestTabPrefix))
        return false;
    requestType = tab->objectName().mid(editor::RequestTabPrefix.size());
    const QString prefix = editor::inputControlName(requestType, QString());
    if (!control->objectName().startsWith(prefix))
        return false;
    field = control->objectName().mid(prefix.size());
    return !field.isEmpty();
}

QWidget* FieldMarks::inputControl(QWidget* requestTab, const QString& field) {
    if (!requestTab || !requestTab->objectName().startsWith(editor::RequestTabPrefix))
        return nullptr;
    const QString name =
        editor::inputControlName(requestTab->objectName().mid(editor::RequestTabPrefix.size()), field);
    // Names are found without regard to case, as the request assembly finds them.
    for (QObject* child : requestTab->children())
        if (auto* widget = qobject_cast<QWidget*>(child);
            widget && widget->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return widget;
    return nullptr;
}

void FieldMarks::attach(const QList<QWidget*>& requestTabs, std::shared_ptr<FieldChecker> checker) {
    checker_ = std::move(checker);
    if (!checker_)
        return;
    for (QWidget* tab : requestTabs) {
        for (QObject* child : tab->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            QString requestType, field;
            if (!control || !fieldOf(control, requestType, field) || !checker_->checks(requestType, field))
                continue;
            // Edit boxes and memos take any text; lists and dates offer only what their type allows.
            if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<ui::Memo*>(control))
                continue;
            control->removeEventFilter(this);
            control->installEventFilter(this);
        }
    }
}

QString FieldMarks::problemOf(QWidget* control) {
    QString requestType, field;
    if (!checker_ || !fieldOf(control, requestType, field))
        return {};
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return holdsPlaceholder(edit->text()) ? QString()
                                              : checker_->problem(requestType, field, edit->text());
    if (auto* memo = qobject_cast<ui::Memo*>(control)) {
        const QStringList values = editor::memoValues(*memo);
        // A memo with no value writes one empty element when the field is required.
        if (values.isEmpty())
            return checker_->problem(requestType, field, QString());
        for (const QString& value : values)
            if (QString reason =
                    holdsPlaceholder(value) ? QString() : checker_->problem(requestType, field, value);
                !reason.isEmpty())
                return values.size() > 1 ? QStringLiteral("Line \"%1\": %2").arg(value, reason) : reason;
    }
    return {};
}

void FieldMarks::check(QWidget* control) {
    const QString reason = problemOf(control);
    if (reason.isEmpty())
        clear(control);
    else
        mark(control, reason);
}

void FieldMarks::mark(QWidget* control, const QString& reason) {
    if (markOf(control).isEmpty()) {
        control->setProperty(kToolTipBefore, control->toolTip());
        const QWidget* page = control->parentWidget() ? control->parentWidget() : control;
        control->setStyleSheet(frameSelector(control) + QStringLiteral(" { ") +
                               frameStyle(control->palette().color(QPalette::Base),
                                          page->palette().color(page->backgroundRole())) +
                               QStringLiteral(" }"));
        recheckWhileMarked(control);
    }
    control->setProperty(kMark, reason);
    control->setToolTip(reason);
    announceMark(control);
}

void FieldMarks::clear(QWidget* control) {
    if (markOf(control).isEmpty())
        return;
    control->setToolTip(control->property(kToolTipBefore).toString());
    control->setProperty(kMark, QVariant());
    control->setProperty(kToolTipBefore, QVariant());
    control->setStyleSheet(QString());
    announceMark(control);
}

QString FieldMarks::frameStyle(const QColor& background) {
    // The red of the light theme, lighter on a dark background, so that the frame stands out on any.
    const QColor red = ui::readableOn(background, QColor(0xd0, 0x00, 0x00), 3.0);
    return QStringLiteral("border: 2px solid %1;").arg(red.name());
}

QString FieldMarks::frameStyle(const QColor& field, const QColor& around) {
    const auto dark = [](const QColor& c) {
        return ui::contrastRatio(c, Qt::white) > ui::contrastRatio(c, Qt::black);
    };
    if (dark(field) != dark(around))
        return frameStyle(field);
    // Made lighter (or darker) once more for the page, which only adds to its contrast with the field.
    const QColor red = ui::readableOn(around, ui::readableOn(field, QColor(0xd0, 0x00, 0x00), 3.0), 3.0);
    return QStringLiteral("border: 2px solid %1;").arg(red.name());
}

QString FieldMarks::markOf(const QWidget* control) {
    return control ? control->property(kMark).toString() : QString();
}

// The mark goes with the first change that makes the value right.
void FieldMarks::recheckWhileMarked(QWidget* control) {
    if (control->property(kRechecked).toBool())
        return;
    control->setProperty(kRechecked, true);
    const auto recheck = [this, control] {
        if (!markOf(control).isEmpty() && problemOf(control).isEmpty())
            clear(control);
    };
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        connect(edit, &QLineEdit::textChanged, this, recheck);
    else if (auto* memo = qobject_cast<ui::Memo*>(control))
        connect(memo, &QPlainTextEdit::textChanged, this, recheck);
}

bool FieldMarks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        if (auto* control = qobject_cast<QWidget*>(watched))
            check(control);
    return QObject::eventFilter(watched, event);
}

} // namespace qev::checks
