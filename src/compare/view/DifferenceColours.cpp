#include "compare/view/DifferenceColours.h"

#include "platform/ui/ReadableColor.h"

namespace qev::compare {
namespace {

constexpr double kTextContrast = 4.5;
constexpr double kMarkContrast = 3.0;

// Amber for a change, red for what only the first holds, green for what only the second holds.
QColor hueOf(MarkStyle style) {
    switch (style) {
    case FirstOnlyLines:
    case FirstOnlySpan:
        return QColor(0xd0, 0x30, 0x30);
    case SecondOnlyLines:
    case SecondOnlySpan:
        return QColor(0x20, 0xa0, 0x40);
    default:
        return QColor(0xe0, 0x90, 0x00);
    }
}

QColor mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// The background tinted towards the hue, no further than the text on it stays readable.
QColor tint(const QColor& base, const QColor& hue, double share, const QColor& text) {
    for (; share > 0.02; share -= 0.02) {
        const QColor candidate = mix(base, hue, share);
        if (ui::contrastRatio(candidate, text) >= kTextContrast)
            return candidate;
    }
    return base;
}

} // namespace

std::vector<ui::TextMarkStyle> markStyles(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    std::vector<ui::TextMarkStyle> styles(MarkStyleCount);
    for (const MarkStyle rows : {ChangedLines, FirstOnlyLines, SecondOnlyLines}) {
        ui::TextMarkStyle& style = styles[rows];
        style.background = tint(base, hueOf(rows), 0.22, text);
        style.edge = ui::readableOn(style.background, hueOf(rows), kMarkContrast);
    }
    styles[GapLines].background = tint(base, text, 0.07, text);
    for (const auto& [span, rows] :
         {std::pair(ChangedSpan, ChangedLines), std::pair(FirstOnlySpan, FirstOnlyLines),
          std::pair(SecondOnlySpan, SecondOnlyLines)}) {
        ui::TextMarkStyle& style = styles[span];
        style.background = tint(base, hueOf(span), 0.45, text);
        // Under the stretch, on its own background and on that of its row.
        style.underline =
            ui::readableOn(styles[rows].background,
                           ui::readableOn(style.background, hueOf(span), kMarkContrast), kMarkContrast);
    }
    styles[IgnoredSpan].foreground = ui::readableOn(base, mix(text, base, 0.45), kTextContrast);
    // Said in words among the text's attributes, for a screen reader.
    styles[ChangedLines].name = styles[ChangedSpan].name = QStringLiteral("changed");
    styles[FirstOnlyLines].name = styles[FirstOnlySpan].name = QStringLiteral("only in the first");
    styles[SecondOnlyLines].name = styles[SecondOnlySpan].name = QStringLiteral("only in the second");
    styles[GapLines].name = QStringLiteral("gap");
    styles[IgnoredSpan].name = QStringLiteral("does not count");
    return styles;
}

QColor scrollMarkColour(MarkStyle rows, const QPalette& palette) {
    // On the scroll bar's groove, which styles draw in the window's colour or close to it.
    const QColor groove = palette.color(QPalette::Window);
    return ui::readableOn(groove, hueOf(rows), kMarkContrast);
}

} // namespace qev::compare
