/*
 * Measures contrast as WCAG does, from linearised sRGB channels weighted into a luminance, and
 * shifts a colour's HSL lightness until it contrasts enough.
 */
#include "platform/ui/ReadableColor.h"

#include <algorithm>
#include <cmath>

namespace qev::ui {
namespace {

double channel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

// White on black gives (1 + 0.05) / (0 + 0.05) = 21; the order of the arguments does not matter.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, const QColor& wanted, double minimumContrast) {
    if (contrastRatio(background, wanted) >= minimumContrast)
        return wanted;
    // Towards white on a dark background, towards black on a light one, in steps of lightness.
    const bool darkBackground = luminance(background) < 0.18;
    const QColor hsl = wanted.toHsl();
    // From lightness 0.4, step 5 gives 0.4 + 0.6 * 5 / 20 = 0.55 on a dark background and 0.4 * 15
    // / 20 = 0.3 on a light one.
    for (int step = 1; step <= 20; ++step) {
        const double lightness = darkBackground ? hsl.lightnessF() + (1 - hsl.lightnessF()) * step / 20.0
                                                : hsl.lightnessF() * (20 - step) / 20.0;
        const QColor candidate = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness);
        if (contrastRatio(background, candidate) >= minimumContrast)
            return candidate.toRgb();
    }
    return darkBackground ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace qev::ui
