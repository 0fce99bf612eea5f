// A chart of a load report as inline SVG: lines over an x axis of seconds or of percentiles, a linear
// or logarithmic y axis with its ticks, and a legend. No script, no outside resource.
#pragma once

#include <QString>
#include <vector>

namespace qev::load {

struct ChartSeries {
    QString name;
    QString colour;                                // "#1f77b4"
    std::vector<std::pair<double, double>> points; // (x, y), x ascending
};

struct ChartAxes {
    QString title;
    QString xLabel;
    QString yLabel;
    bool logY = false;
    // x as a percentile: placed by 1/(1 - p/100) on a log scale, ticks at 50, 90, 99, 99.9, ...
    bool percentileX = false;
};

QString svgChart(const ChartAxes& axes, const std::vector<ChartSeries>& series);

} // namespace qev::load
