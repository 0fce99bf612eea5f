// Markers drawn over a scroll bar's groove, one per difference, so that the whole spread shows at once.
#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

class QScrollBar;

namespace qev::compare {

class ScrollBarMarks : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        double at = 0; // from 0 (top) to 1 (bottom)
        QColor colour;
    };

    // Lies over the bar as a child of it, never taking its clicks.
    explicit ScrollBarMarks(QScrollBar* bar);
    void setMarkers(std::vector<Marker> markers);
    const std::vector<Marker>& markers() const { return markers_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollBar* bar_;
    std::vector<Marker> markers_;
};

} // namespace qev::compare
