// The marks' colours on a light, a dark and a high-contrast palette: the text on a marked row stays
// readable, and every mark that has to be seen keeps its contrast to what it is drawn on.
#include "compare/view/DifferenceColours.h"
#include "platform/ui/ReadableColor.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace qev::compare;

namespace {

QPalette paletteOf(QColor window, QColor base, QColor text) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

TEST(DifferenceColours, KeepTheirContrastOnLightDarkAndHighContrastPalettes) {
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {
        {"light", paletteOf(QColor(0xef, 0xef, 0xef), Qt::white, Qt::black)},
        {"dark", paletteOf(QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a), QColor(0xe0, 0xe0, 0xe0))},
        {"high contrast, white on black", paletteOf(Qt::black, Qt::black, Qt::white)},
        {"high contrast, black on white", paletteOf(Qt::white, Qt::white, Qt::black)},
        {"high contrast, yellow on black", paletteOf(Qt::black, Qt::black, Qt::yellow)},
    };
    for (const auto& p : palettes) {
        const std::vector<ui::TextMarkStyle> styles = markStyles(p.palette);
        // The styles are indexed by MarkStyle below, so a short list has to end the test before an
        // index runs past its end.
        ASSERT_EQ(styles.size(), std::size_t(MarkStyleCount));
        const QColor base = p.palette.color(QPalette::Base);
        const QColor text = p.palette.color(QPalette::Text);
        // Gap rows appear only in this loop: they need readable text and a background unlike the
        // base, but no edge, span or scroll mark is checked for them.
        for (const MarkStyle rows : {ChangedLines, FirstOnlyLines, SecondOnlyLines, GapLines}) {
            EXPECT_GE(ui::contrastRatio(styles[rows].background, text), 4.5) << p.name << " " << rows;
            EXPECT_NE(styles[rows].background, base) << p.name << " " << rows;
        }
        // Each span is paired with the kind of row it lies in, because its underline is seen
        // against both backgrounds.
        for (const auto& [span, rows] :
             {std::pair(ChangedSpan, ChangedLines), std::pair(FirstOnlySpan, FirstOnlyLines),
              std::pair(SecondOnlySpan, SecondOnlyLines)}) {
            EXPECT_GE(ui::contrastRatio(styles[rows].edge, styles[rows].background), 3.0)
                << p.name << " " << rows;
            EXPECT_GE(ui::contrastRatio(styles[span].background, text), 4.5) << p.name << " " << span;
            EXPECT_GE(ui::contrastRatio(styles[span].underline, styles[span].background), 3.0)
                << p.name << " " << span;
            EXPECT_GE(ui::contrastRatio(styles[span].underline, styles[rows].background), 3.0)
                << p.name << " " << span;
            // The scroll mark is measured against the Window colour, not the Base colour the rows
            // are compared with.
            EXPECT_GE(ui::contrastRatio(scrollMarkColour(rows, p.palette), p.palette.color(QPalette::Window)),
                      3.0)
                << p.name << " " << rows;
        }
        // Ignored text is set apart by its foreground alone, so it must differ from normal text
        // and still be readable on the plain base. On white on black, for example, it may not be
        // white.
        const QColor greyed = styles[IgnoredSpan].foreground;
        EXPECT_GE(ui::contrastRatio(greyed, base), 4.5) << p.name;
        EXPECT_NE(greyed, text) << p.name;
        // Each kind keeps a hue of its own: a change, the first's, the second's.
        const int changed = styles[ChangedLines].edge.hslHue(),
                  firstOnly = styles[FirstOnlyLines].edge.hslHue(),
                  secondOnly = styles[SecondOnlyLines].edge.hslHue();
        // hslHue gives -1 for a colour without a hue, so two grey edges would count as equal and
        // fail here.
        EXPECT_NE(changed, firstOnly) << p.name;
        EXPECT_NE(firstOnly, secondOnly) << p.name;
        EXPECT_NE(changed, secondOnly) << p.name;
    }
}

} // namespace
