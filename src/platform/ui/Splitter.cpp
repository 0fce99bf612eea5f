/*
 * Keeps the first pane at a remembered size: a drag stores the new one through splitterMoved, and
 * each resize lays the panes out from it again. The handle clamps the drag itself through
 * allowedPosition(), so the limit binds dragging only and puts no minimum size on the panes.
 */
#include "platform/ui/Splitter.h"

#include <QMouseEvent>
#include <QSplitterHandle>
#include <algorithm>

namespace qev::ui {
namespace {

class ClampingHandle : public QSplitterHandle {
public:
    ClampingHandle(Qt::Orientation orientation, Splitter* parent) : QSplitterHandle(orientation, parent) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            grabOffset_ = along(e->position().toPoint());
        QSplitterHandle::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        // Taken from the global position because the handle moves under the mouse during a live
        // drag; the grab offset keeps the grabbed point under the pointer.
        const int pos = along(parentWidget()->mapFromGlobal(e->globalPosition().toPoint())) - grabOffset_;
        moveSplitter(static_cast<Splitter*>(splitter())->allowedPosition(pos));
    }

private:
    int along(QPoint p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }
    int grabOffset_ = 0;
};

} // namespace

Splitter::Splitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setOpaqueResize(true);
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, [this](int pos, int index) {
        // Handle 1 lies between the first two panes, so its position is the first pane's size.
        if (index == 1)
            firstPaneSize_ = pos;
    });
}

int Splitter::extent() const {
    return orientation() == Qt::Horizontal ? width() : height();
}

int Splitter::allowedPosition(int pos) const {
    const int upper = extent() - handleWidth() - minPaneSize_;
    // With extent 300, handle 5 and minimum 50, position 270 becomes 245. When there is no room
    // for both minimums, the first pane's wins.
    return std::max(minPaneSize_, std::min(pos, upper));
}

void Splitter::setFirstPaneSize(int size) {
    firstPaneSize_ = size;
    applyFirstPaneSize();
}

void Splitter::applyFirstPaneSize() {
    if (count() < 2)
        return;
    setSizes({firstPaneSize_, std::max(0, extent() - handleWidth() - firstPaneSize_)});
}

void Splitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    applyFirstPaneSize();
}

QSplitterHandle* Splitter::createHandle() {
    return new ClampingHandle(orientation(), this);
}

} // namespace qev::ui
