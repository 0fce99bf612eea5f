/*
 * Draws line series into one SVG text with axes, grid, ticks and a legend. A first pass over all
 * points finds the ranges, which are then widened to round limits. Two closures map data to
 * drawing coordinates from those limits, so the limits must be final before anything is placed.
 * With no range to draw, the result is a titled chart saying so.
 */
#include "load/LoadChart.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace qev::load {
namespace {

// The plot area is what the margins leave, 770 by 218. The top margin holds the title and legend,
// the left and bottom ones the tick texts and axis labels.
constexpr double kWidth = 860;
constexpr double kHeight = 300;
constexpr double kLeft = 70;
constexpr double kRight = 20;
constexpr double kTop = 36;
constexpr double kBottom = 46;

QString number(double value) {
    // QString::number() writes a decimal point whatever the locale, which matters because a comma
    // separates x from y in the point lists.
    return QString::number(value, 'f', 1);
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// From 1000 on the fixed format is used, since four significant digits would turn 12345 into
// 1.234e+04 or the like.
QString tickText(double value) {
    if (value >= 1000)
        return QString::number(value, 'f', 0);
    if (value >= 1)
        return QString::number(value, 'g', 4);
    return QString::number(value, 'g', 3);
}

// Spaces the nines evenly: 0, 90, 99 and 99.9 percent land at 0, 1, 2 and 3. The floor of 1e-7
// puts 100 percent at 7 instead of infinity.
double percentileX(double percent) {
    return std::log10(1 / std::max(1e-7, 1 - percent / 100));
}

} // namespace

QString svgChart(const ChartAxes& axes, const std::vector<ChartSeries>& series) {
    double xMin = INFINITY;
    double xMax = -INFINITY;
    double yMin = INFINITY;
    double yMax = -INFINITY;
    for (const ChartSeries& s : series)
        for (const auto& [x, y] : s.points) {
            const double px = axes.percentileX ? percentileX(x) : x;
            xMin = std::min(xMin, px);
            xMax = std::max(xMax, px);
            // Zero and negative values have no logarithm, so they do not shape a logarithmic
            // range; their x still counts.
            if (!axes.logY || y > 0) {
                yMin = std::min(yMin, y);
                yMax = std::max(yMax, y);
            }
        }
    QString svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" role=\"img\" "
                       "aria-label=\"%3\">\n")
            .arg(number(kWidth), number(kHeight), escaped(axes.title));
    svg += QStringLiteral("<text x=\"%1\" y=\"20\" class=\"title\">%2</text>\n")
               .arg(number(kLeft), escaped(axes.title));
    // The ranges stay infinite without points, and the y range also when a logarithmic chart has
    // no value above 0.
    if (!std::isfinite(xMin) || !std::isfinite(yMin)) {
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" class=\"empty\">No calls to show</text>\n</svg>\n")
                   .arg(number(kWidth / 2 - 60), number(kHeight / 2));
        return svg;
    }
    // A single x would make sx() divide by zero; widening the range puts it on the left edge.
    if (xMax <= xMin)
        xMax = xMin + 1;
    if (axes.logY) {
        // Widens to whole powers of ten: 30 to 4500 becomes 10 to 10000. If all values are 100,
        // both ends are 100 and the top is moved to 1000.
        yMin = std::pow(10, std::floor(std::log10(yMin)));
        yMax = std::pow(10, std::ceil(std::log10(yMax)));
        if (yMax <= yMin)
            yMax = yMin * 10;
    } else {
        yMin = 0;
        if (yMax <= 0)
            yMax = 1;
        // Rounds the top up to its leading digit: 3456 has step 1000 and gives 4000. The bottom is
        // 0, so heights compare truly.
        const double step = std::pow(10, std::floor(std::log10(yMax)));
        yMax = std::ceil(yMax / step) * step;
    }
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    const auto sx = [&](double x) {
        const double px = axes.percentileX ? percentileX(x) : x;
        return kLeft + (px - xMin) / (xMax - xMin) * plotWidth;
    };
    const auto sy = [&](double y) {
        // Values at or below 0 are raised to yMin and drawn on the bottom line. On an axis from 10
        // to 10000, 1000 gives f = 2/3.
        const double f = axes.logY ? (std::log10(std::max(y, yMin)) - std::log10(yMin)) /
                                         (std::log10(yMax) - std::log10(yMin))
                                   : (y - yMin) / (yMax - yMin);
        // SVG counts y downwards, hence 1 - f.
        return kTop + (1 - f) * plotHeight;
    };

    // Grid lines and ticks.
    std::vector<double> yTicks;
    if (axes.logY) {
        // The small allowance keeps the top tick when repeated multiplication lands just above
        // yMax.
        for (double v = yMin; v <= yMax * 1.0001; v *= 10)
            yTicks.push_back(v);
    } else {
        for (int i = 0; i <= 5; ++i)
            yTicks.push_back(yMin + (yMax - yMin) * i / 5);
    }
    for (const double v : yTicks)
        svg += QStringLiteral(
                   "<line class=\"grid\" x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"/><text class=\"tick\" "
                   "x=\"%4\" y=\"%5\" text-anchor=\"end\">%6</text>\n")
                   .arg(number(kLeft), number(sy(v)), number(kLeft + plotWidth), number(kLeft - 6),
                        number(sy(v) + 4), tickText(v));
    std::vector<double> xTicks;
    if (axes.percentileX) {
        for (const double p : {0.0, 50.0, 90.0, 99.0, 99.9, 99.99, 99.999, 99.9999})
            if (percentileX(p) >= xMin - 1e-9 && percentileX(p) <= xMax + 1e-9)
                xTicks.push_back(p);
    } else {
        const double span = xMax - xMin;
        // Takes the power of ten below the span, halved when the span is under three of them, and
        // at least 1: a span of 60 gets step 10, a span of 25 gets step 5.
        const double step =
            std::max(1.0, std::pow(10, std::floor(std::log10(span))) /
                              (span / std::pow(10, std::floor(std::log10(span))) < 3 ? 2 : 1));
        // Starts at the first multiple of the step inside the range: from 7 with step 5, the first
        // tick is 10.
        for (double v = std::ceil(xMin / step) * step; v <= xMax + 1e-9; v += step)
            xTicks.push_back(v);
    }
    for (const double v : xTicks)
        svg += QStringLiteral("<text class=\"tick\" x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>\n")
                   .arg(number(sx(v)), number(kTop + plotHeight + 16),
                        axes.percentileX ? QString::number(v, 'g', 7) + u'%' : tickText(v));
    svg += QStringLiteral("<rect class=\"frame\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>\n")
               .arg(number(kLeft), number(kTop), number(plotWidth), number(plotHeight));
    svg += QStringLiteral("<text class=\"label\" x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>\n")
               .arg(number(kLeft + plotWidth / 2), number(kHeight - 8), escaped(axes.xLabel));
    svg += QStringLiteral("<text class=\"label\" x=\"14\" y=\"%1\" text-anchor=\"middle\" "
                          "transform=\"rotate(-90 14 %1)\">%2</text>\n")
               .arg(number(kTop + plotHeight / 2), escaped(axes.yLabel));

    // The lines, then the legend.
    double legendX = kLeft + plotWidth;
    // The legend is built from the right edge leftwards, so going backwards makes it read in
    // series order. It also draws the first series last, on top of the others.
    for (auto s = series.rbegin(); s != series.rend(); ++s) {
        QStringList points;
        for (const auto& [x, y] : s->points)
            points << number(sx(x)) + u',' + number(sy(y));
        svg += QStringLiteral("<polyline fill=\"none\" stroke=\"%1\" stroke-width=\"1.6\" "
                              "points=\"%2\"><title>%3</title></polyline>\n")
                   .arg(s->colour, points.join(u' '), escaped(s->name));
        // A polyline of one point draws no line, so a dot stands in for it.
        if (s->points.size() == 1)
            svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"3\" fill=\"%3\"/>\n")
                       .arg(number(sx(s->points[0].first)), number(sy(s->points[0].second)), s->colour);
        // Room for the swatch, about 7 units a character, and a gap: a name of three characters
        // takes 12 + 21 + 18 = 51. The text width is an estimate, as nothing here measures fonts.
        legendX -= 12 + 7 * s->name.size() + 18;
        svg += QStringLiteral(
                   "<rect x=\"%1\" y=\"12\" width=\"12\" height=\"4\" fill=\"%2\"/><text class=\"legend\" "
                   "x=\"%3\" y=\"18\">%4</text>\n")
                   .arg(number(legendX), s->colour, number(legendX + 16), escaped(s->name));
    }
    return svg + QStringLiteral("</svg>\n");
}

} // namespace qev::load
