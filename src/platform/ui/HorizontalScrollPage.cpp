/*
 * Scrolls by moving the child widgets themselves. Each resize runs relayout(), which has the
 * subclass place the content, sets the bar's range and moves everything to the old offset again.
 * The wheel and focus changes go through scrollTo(), and the bar's own signal goes straight to
 * applyOffset(). All of them share offset_, which has to match the shift the widgets carry at that
 * moment.
 */
#include "platform/ui/HorizontalScrollPage.h"

#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

namespace qev::ui {
namespace {
// Room kept beside a control scrolled into view.
constexpr int ViewMargin = 10;
// Pixels per notch of the mouse wheel (120 units of angle).
constexpr int WheelStep = 60;
constexpr int ArrowStep = 20;
} // namespace

HorizontalScrollPage::HorizontalScrollPage(QWidget* parent) : QWidget(parent) {
    // Whatever takes the focus, by Tab or by code, comes into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The signal reports focus changes of the whole application, so widgets outside this page
        // are passed over.
        if (now && now != this && isAncestorOf(now))
            ensureVisible(now);
    });
}

QList<QWidget*> HorizontalScrollPage::contentWidgets() const {
    QList<QWidget*> widgets;
    for (QObject* child : children())
        if (child->isWidgetType() && child != bar_)
            widgets << static_cast<QWidget*>(child);
    return widgets;
}

int HorizontalScrollPage::maximumOffset() const {
    return std::max(0, contentWidth_ - width());
}

void HorizontalScrollPage::relayout() {
    const int previous = offset_;
    offset_ = 0; // the layout places the content unscrolled
    int contentWidth = layOutContent(height());
    const bool wider = contentWidth > width();
    if (wider) {
        ensureScrollBar();
        // The bar takes some of the height, and columns laid out against less height can need more
        // width, so the content is placed a second time.
        contentWidth = layOutContent(height() - bar_->sizeHint().height());
    }
    contentWidth_ = contentWidth;
    // maximumOffset() reads contentWidth_, so that is set first. An old offset of 300 becomes 250
    // when only 250 pixels are left to scroll.
    const int target = std::clamp(previous, 0, maximumOffset());
    if (bar_) {
        // Changing the range can change the value too. With the signal blocked, the widgets move
        // once, in the applyOffset() below.
        const QSignalBlocker blocker(bar_);
        const int barHeight = bar_->sizeHint().height();
        bar_->setGeometry(0, height() - barHeight, width(), barHeight);
        bar_->setRange(0, maximumOffset());
        bar_->setPageStep(std::max(1, width()));
        bar_->setValue(target);
        bar_->setVisible(wider);
        bar_->raise();
    }
    applyOffset(target);
}

void HorizontalScrollPage::scrollTo(int offset) {
    const int target = std::clamp(offset, 0, maximumOffset());
    if (bar_) {
        const QSignalBlocker blocker(bar_);
        bar_->setValue(target);
    }
    applyOffset(target);
}

void HorizontalScrollPage::applyOffset(int offset) {
    // Going from offset 0 to 60 gives -60, which moves the widgets left.
    const int shift = offset_ - offset;
    offset_ = offset;
    if (shift == 0)
        return;
    for (QWidget* widget : contentWidgets())
        widget->move(widget->x() + shift, widget->y());
}

void HorizontalScrollPage::ensureVisible(QWidget* widget) {
    // Climbs to the direct child that holds the widget; the result is null for a widget outside
    // the page.
    QWidget* child = widget;
    while (child && child->parentWidget() != this)
        child = child->parentWidget();
    if (!child || child == bar_)
        return;
    const int left = child->x() - ViewMargin;
    const int right = child->x() + child->width() + ViewMargin;
    // On a page 400 wide, a child at 350 with width 100 gives left 340 and right 460, so it
    // scrolls by 60. With width 500 the smaller value is left, 340, which shows its left edge.
    if (left < 0)
        scrollTo(offset_ + left);
    else if (right > width())
        scrollTo(offset_ + std::min(left, right - width()));
}

void HorizontalScrollPage::ensureScrollBar() {
    if (bar_)
        return;
    bar_ = new QScrollBar(Qt::Horizontal, this);
    bar_->setSingleStep(ArrowStep);
    bar_->setFocusPolicy(Qt::NoFocus);
    connect(bar_, &QScrollBar::valueChanged, this, &HorizontalScrollPage::applyOffset);
}

void HorizontalScrollPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void HorizontalScrollPage::wheelEvent(QWheelEvent* event) {
    // Left ignored, the event can go on to a parent that scrolls.
    if (maximumOffset() == 0) {
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // The larger direction counts: a plain wheel scrolls sideways too.
    const auto larger = [](QPoint p) {
        return std::abs(p.x()) > std::abs(p.y()) ? p.x() : p.y();
    };
    // Multiplying first keeps the small steps of fine wheels: an angle of 15 gives 7 pixels, while
    // 15 / 120 would give 0.
    const int delta = !pixels.isNull() ? larger(pixels) : larger(angle) * WheelStep / 120;
    scrollTo(offset_ - delta);
    event->accept();
}

void HorizontalScrollPage::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool HorizontalScrollPage::eventFilter(QObject* watched, QEvent* event) {
    // A drop-down list without the focus keeps its choice while the wheel scrolls the page.
    if (event->type() == QEvent::Wheel && watched != bar_) {
        auto* combo = qobject_cast<QComboBox*>(watched);
        if (combo && !combo->hasFocus()) {
            event->ignore();
            return true; // handed on to the page
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qev::ui
