// A widget given the object name tests and the settings file know it by, where it is made.
#pragma once

#include <QLatin1String>

namespace qev::ui {

template <class W> W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace qev::ui
