/*
 * Shows a tooltip with the resolved text of a line field that contains a placeholder. attach()
 * installs this object as event filter on the fields, and eventFilter() calls the given resolver
 * when a tooltip is due, showing the error's message if it throws.
 */
#include "variablesview/PlaceholderHints.h"

#include "platform/core/Exception.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>

namespace qev::variablesview {

PlaceholderHints::PlaceholderHints(std::function<QString(const QString&)> resolve, QObject* parent)
    : QObject(parent), resolve_(std::move(resolve)) {
}

void PlaceholderHints::attach(const QList<QWidget*>& requestTabs) {
    // A field deleted with its tab has become null here and is skipped.
    for (const QPointer<QWidget>& field : watched_)
        if (field)
            field->removeEventFilter(this);
    watched_.clear();
    for (QWidget* tab : requestTabs) {
        for (QLineEdit* field : tab->findChildren<QLineEdit*>()) {
            field->installEventFilter(this);
            watched_.append(field);
        }
    }
}

bool PlaceholderHints::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || !field->text().contains(QLatin1String("${")))
        return false;
    QString hint;
    try {
        hint = QStringLiteral("= %1").arg(resolve_(field->text()));
    } catch (const std::exception& e) {
        hint = messageOf(e);
    }
    // Returning true afterwards keeps the field from handling the event with a tooltip of its own.
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), hint, field);
    return true;
}

} // namespace qev::variablesview
