// Finds a widget (or any object) of a test by its object name and kind; a missing or mistyped name
// throws with both names (a failed test, or a benchmark that stops) instead of handing back null.
#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace qev::test {

template <class T> T* namedChild(const QObject& parent, const char* name) {
    const QString wanted = QString::fromUtf8(name);
    if (auto* found = parent.findChild<T*>(wanted))
        return found;
    const std::string message = "no " + std::string(T::staticMetaObject.className()) + " named \"" + name +
                                "\" under \"" + parent.objectName().toStdString() + "\"";
    throw std::logic_error(message);
}

} // namespace qev::test
