/*
 * Paints coloured marks on a transparent child widget that covers a scroll bar. setMarkers stores
 * the marks and asks for a repaint, the event filter keeps the widget the size of the bar, and
 * paintEvent asks the bar's style where the groove is and scales each mark into it.
 */
#include "compare/view/ScrollBarMarks.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace qev::compare {

ScrollBarMarks::ScrollBarMarks(QScrollBar* bar) : QWidget(bar), bar_(bar) {
    setObjectName(QStringLiteral("ScrollBarMarks"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    bar->installEventFilter(this);
    setGeometry(bar->rect());
    show();
}

void ScrollBarMarks::setMarkers(std::vector<Marker> markers) {
    markers_ = std::move(markers);
    update();
}

bool ScrollBarMarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && event->type() == QEvent::Resize) {
        setGeometry(bar_->rect());
        raise();
    }
    // The base class returns false, so the bar still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ScrollBarMarks::paintEvent(QPaintEvent*) {
    if (markers_.empty())
        return;
    QStyleOptionSlider option;
    option.initFrom(bar_);
    option.orientation = bar_->orientation();
    option.minimum = bar_->minimum();
    option.maximum = bar_->maximum();
    option.sliderPosition = bar_->sliderPosition();
    option.sliderValue = bar_->value();
    option.singleStep = bar_->singleStep();
    option.pageStep = bar_->pageStep();
    option.subControls = QStyle::SC_All;
    QRect groove =
        bar_->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar_);
    if (!groove.isValid())
        groove = rect();
    QPainter painter(this);
    const int height = 3;
    for (const Marker& marker : markers_) {
        // The mark's height is taken off first so that the last one stays inside: in a groove 103
        // high, 1.0 gives top + 100 and fills the final three pixels.
        const int y = groove.top() + int(marker.at * (groove.height() - height));
        painter.fillRect(QRect(groove.left() + 1, y, groove.width() - 2, height), marker.colour);
    }
}

} // namespace qev::compare
