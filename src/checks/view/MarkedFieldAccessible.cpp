/*
 * Answers assistive technology for an edit box or a memo by passing its questions to Qt's own
 * interface, stepping in only for the description and the invalid state. The factory builds the
 * pair: it asks Qt for its interface, then wraps it. The mark is not stored here but read from the
 * control through FieldMarks::markOf() when asked, so the answers follow mark() and clear() at
 * once. install() has to run before Qt can ask the factory; the FieldMarks constructor sees to
 * that.
 */
#include "checks/view/MarkedFieldAccessible.h"

#include "checks/view/FieldMarks.h"
#include "platform/ui/Memo.h"

#include <QLineEdit>

namespace qev::checks {
namespace {

// Set while Qt's own interface for a field is asked for, so that this factory stays out of the way.
bool gAskingQt = false;

// Qt tries an object's own class name first and then those of its base classes, so a subclass of
// QLineEdit can still arrive here as "QLineEdit". Null lets Qt go on looking.
QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    if (gAskingQt)
        return nullptr;
    const bool field = (className == QLatin1String("QLineEdit") && qobject_cast<QLineEdit*>(object)) ||
                       (className == QLatin1String(ui::Memo::staticMetaObject.className()) &&
                        qobject_cast<ui::Memo*>(object));
    if (!field)
        return nullptr;
    // The query below comes back into this factory for the same object; with the flag set it gets
    // null and Qt goes on to its own interface. Without the flag the two would call each other
    // without end.
    gAskingQt = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    gAskingQt = false;
    return inner ? new MarkedFieldAccessible(inner) : nullptr;
}

// Null when the interface has no widget behind it; markOf() takes null as not marked.
const QWidget* widgetOf(const QAccessibleInterface* inner) {
    return qobject_cast<const QWidget*>(inner->object());
}

} // namespace

// uniqueId() enters the interface in Qt's registry if it is not there yet. With an id instead of a
// pointer, a lookup after the interface is gone gives null, not a dangling pointer.
MarkedFieldAccessible::MarkedFieldAccessible(QAccessibleInterface* inner)
    : inner_(QAccessible::uniqueId(inner)) {
}

MarkedFieldAccessible::~MarkedFieldAccessible() {
    QAccessible::deleteAccessibleInterface(inner_);
}

void MarkedFieldAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface* MarkedFieldAccessible::inner() const {
    return QAccessible::accessibleInterface(inner_);
}

// An id no longer in the registry counts as not valid. The other methods use inner() without
// testing it, so this is asked first.
bool MarkedFieldAccessible::isValid() const {
    const QAccessibleInterface* qt = inner();
    return qt && qt->isValid();
}
QObject* MarkedFieldAccessible::object() const {
    return inner()->object();
}
QWindow* MarkedFieldAccessible::window() const {
    return inner()->window();
}
QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
MarkedFieldAccessible::relations(QAccessible::Relation match) const {
    return inner()->relations(match);
}
QAccessibleInterface* MarkedFieldAccessible::focusChild() const {
    return inner()->focusChild();
}
QAccessibleInterface* MarkedFieldAccessible::childAt(int x, int y) const {
    return inner()->childAt(x, y);
}
QAccessibleInterface* MarkedFieldAccessible::parent() const {
    return inner()->parent();
}
QAccessibleInterface* MarkedFieldAccessible::child(int index) const {
    return inner()->child(index);
}
int MarkedFieldAccessible::childCount() const {
    return inner()->childCount();
}
int MarkedFieldAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return inner()->indexOfChild(child);
}
QString MarkedFieldAccessible::text(QAccessible::Text t) const {
    // An unmarked field has an empty reason and falls through to Qt's text; the name, the value
    // and the other kinds come from Qt even while it is marked.
    if (t == QAccessible::Description)
        if (const QString reason = FieldMarks::markOf(widgetOf(inner())); !reason.isEmpty())
            return reason;
    return inner()->text(t);
}
void MarkedFieldAccessible::setText(QAccessible::Text t, const QString& text) {
    inner()->setText(t, text);
}
QRect MarkedFieldAccessible::rect() const {
    return inner()->rect();
}
QAccessible::Role MarkedFieldAccessible::role() const {
    return inner()->role();
}
QAccessible::State MarkedFieldAccessible::state() const {
    QAccessible::State state = inner()->state();
    state.invalid = !FieldMarks::markOf(widgetOf(inner())).isEmpty();
    return state;
}
QColor MarkedFieldAccessible::foregroundColor() const {
    return inner()->foregroundColor();
}
QColor MarkedFieldAccessible::backgroundColor() const {
    return inner()->backgroundColor();
}
void* MarkedFieldAccessible::interface_cast(QAccessible::InterfaceType type) {
    // What is handed out here is Qt's own object, so calls made through it do not pass this class
    // again.
    return inner()->interface_cast(type);
}
void MarkedFieldAccessible::virtual_hook(int id, void* data) {
    inner()->virtual_hook(id, data);
}

} // namespace qev::checks
