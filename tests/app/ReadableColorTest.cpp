// Colours chosen for the desktop's palette: a mark keeps its contrast on light, dark and high-contrast
// backgrounds.
#include "platform/ui/ReadableColor.h"

#include <gtest/gtest.h>

using namespace qev::ui;

TEST(ReadableColor, KeepsItsHueAndReachesTheContrastOnAnyBackground) {
    const QColor red(0xd0, 0x00, 0x00);
    const struct {
        QColor background;
        double minimum;
        bool unchanged;
    } cases[] = {
        {Qt::white, 3.0, true},                 // the light theme: the red as it is
        {QColor(0xf0, 0xf0, 0xf0), 4.5, true},  // a light grey window
        {QColor(0x2b, 0x2b, 0x2b), 3.0, false}, // a dark theme: lighter
        {Qt::black, 4.5, false},                // high contrast, white on black
        {QColor(0x30, 0x30, 0x60), 4.5, false}, // a dark blue
        {QColor(0xd0, 0x10, 0x10), 3.0, false}, // a red background: a light red
    };
    for (const auto& c : cases) {
        const QColor chosen = readableOn(c.background, red, c.minimum);
        EXPECT_GE(contrastRatio(c.background, chosen), c.minimum) << c.background.name().toStdString();
        EXPECT_EQ(chosen == red, c.unchanged) << c.background.name().toStdString();
        if (chosen != red && chosen.saturation() > 0) {
            EXPECT_NEAR(chosen.hslHue(), red.hslHue(), 2) << c.background.name().toStdString();
        }
    }
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(red, red), 1.0, 1e-9);
}
