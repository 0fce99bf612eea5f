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
        const int pos = along(parentWidget()->mapFromGlobal(e->globalPosition().toPoint())) - grabOffset_;
        const auto* owner = static_cast<Splitter*>(splitter());
        const int allowed = owner->allowedPosition(pos);
        moveSplitter(allowed);
    }

private:
    int along(QPoint p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }
    int grabOffset_ = 0;
};

} // namespace

Splitter::Splitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {
    setOpaqueResize(true);
    setChildrenCollapsible(false);
}

int Splitter::allowedPosition(int pos) const {
    const int extent = orientation() == Qt::Horizontal ? width() : height();
    const int upper = extent - handleWidth() - minPaneSize_;
    return std::max(minPaneSize_, std::min(pos, upper));
}

QSplitterHandle* Splitter::createHandle() {
    return new ClampingHandle(orientation(), this);
}

} // namespace qev::ui
