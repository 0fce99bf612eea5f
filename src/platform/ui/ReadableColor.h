// Colours that stay readable on the desktop's palette, light, dark or of high contrast.
#pragma once

#include <QColor>

namespace qev::ui {

// The contrast ratio of two colours by their relative luminance (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

// The wanted colour's hue, made lighter on a dark background or darker on a light one until it has at
// least the given contrast to the background (3 for a frame or a mark, 4.5 for text); the wanted colour
// itself when it already has.
QColor readableOn(const QColor& background, const QColor& wanted, double minimumContrast);

} // namespace qev::ui
