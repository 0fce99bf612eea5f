// Where a window with stored bounds opens, so that it is never out of reach.
#pragma once

#include <QList>
#include <QRect>

namespace qev::settings {

// The bounds themselves when a piece of the window of at least 100 x 50 pixels (the whole window,
// when it is smaller) lies on one of the screens; otherwise the window goes to the middle of the
// primary screen, keeping its width and height where they fit. Screens are their available areas.
QRect reachableBounds(const QRect& bounds, const QList<QRect>& screens, const QRect& primary);

} // namespace qev::settings
