// A text widget read as a screen reader reads it: through Qt's accessible text interface.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>
#include <QWidget>

namespace qev::test {

inline QAccessibleTextInterface* accessibleTextOf(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->textInterface() : nullptr;
}

// The whole text, asked for a piece at a time as a reader asks.
inline QString accessibleText(QWidget* widget) {
    QAccessibleTextInterface* text = accessibleTextOf(widget);
    if (!text)
        return {};
    QString out;
    const int count = text->characterCount();
    while (out.size() < count) {
        const QString piece = text->text(int(out.size()), count);
        if (piece.isEmpty())
            break;
        out += piece;
    }
    return out;
}

// The text attributes (the marks) at a character.
inline QString accessibleAttributesAt(QWidget* widget, int character) {
    int start = 0, end = 0;
    QAccessibleTextInterface* text = accessibleTextOf(widget);
    return text ? text->attributes(character, &start, &end) : QString();
}

inline QString accessibleDescription(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Description) : QString();
}

} // namespace qev::test
