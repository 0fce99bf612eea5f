/*
 * Tests stored window bounds against the present screens and replaces those that are out of reach.
 */
#include "settings/WindowPlacement.h"

#include <algorithm>

namespace qev::settings {

QRect reachableBounds(const QRect& bounds, const QList<QRect>& screens, const QRect& primary) {
    // A window 80 pixels wide must show all 80 on a single screen; pieces on two screens are not
    // added up.
    const int wide = std::min(bounds.width(), 100);
    const int high = std::min(bounds.height(), 50);
    for (const QRect& screen : screens) {
        const QRect onScreen = screen.intersected(bounds);
        if (!onScreen.isEmpty() && onScreen.width() >= wide && onScreen.height() >= high)
            return bounds;
    }
    if (primary.isEmpty())
        return bounds;
    QRect placed(0, 0, std::min(bounds.width(), primary.width()),
                 std::min(bounds.height(), primary.height()));
    placed.moveCenter(primary.center());
    return placed;
}

} // namespace qev::settings
