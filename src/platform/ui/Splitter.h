// A two-pane splitter as the platform's splitter between a top-aligned pane and the rest: the first
// pane keeps its size when the splitter is resized, dragging changes it live, and a drag keeps each
// pane at least a given size without making that size a minimum of the window.
#pragma once

#include <QSplitter>

namespace qev::ui {

class Splitter : public QSplitter {
    Q_OBJECT
public:
    explicit Splitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    int minPaneSize() const { return minPaneSize_; }
    void setMinPaneSize(int size) { minPaneSize_ = size; }

    // The size the first pane keeps; the second pane gets what is left.
    int firstPaneSize() const { return firstPaneSize_; }
    void setFirstPaneSize(int size);

    // Where a drag of the handle to pos may put it.
    int allowedPosition(int pos) const;

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int extent() const;
    void applyFirstPaneSize();

    int minPaneSize_ = 0;
    int firstPaneSize_ = 0;
};

} // namespace qev::ui
