// The colours of the comparison's marks, made from the view's palette so that they keep their meaning
// and their contrast on a light, dark or high-contrast desktop.
#pragma once

#include "compare/view/SideBySideText.h"
#include "platform/ui/TextMarks.h"

#include <QColor>
#include <QPalette>
#include <vector>

namespace qev::compare {

// One style per MarkStyle. Rows are tinted towards the kind's hue as far as the text on them keeps a
// contrast of 4.5 to it; their edge bar, the line under a changed stretch and the scroll bar's markers
// keep 3 to what they are drawn on; greyed text keeps 4.5 to the background.
std::vector<ui::TextMarkStyle> markStyles(const QPalette& palette);

// A difference's marker in a scroll bar, by the style of its rows.
QColor scrollMarkColour(MarkStyle rows, const QPalette& palette);

} // namespace qev::compare
