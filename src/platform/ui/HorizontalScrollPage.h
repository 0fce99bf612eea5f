// A page whose child widgets scroll sideways as one piece of content.
#pragma once

#include <QList>
#include <QWidget>

class QScrollBar;

namespace qev::ui {

// The content is laid out by the subclass in columns against the height the page shows: the page's
// height, less the scroll bar's while the content is wider than the page. Columns past the right
// edge are reached with the horizontal scroll bar, the mouse wheel (anywhere on the page), and by
// moving the focus onto a control there, which scrolls it into view. The content widgets stay direct
// children of the page, in creation order; the scroll bar is the one child that is not content and
// is made only when first needed.
class HorizontalScrollPage : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalScrollPage(QWidget* parent = nullptr);

    // Lays the content out again for the page's current size, keeps the scroll position where it
    // can, and shows or hides the scroll bar.
    void relayout();

    // How far the content is scrolled to the left, in pixels.
    int scrollOffset() const { return offset_; }
    // Scrolls to the offset, brought into 0 .. maximumOffset().
    void scrollTo(int offset);
    int maximumOffset() const;
    // Scrolls the content child that holds the widget into view, its left edge first when the page
    // is narrower than it.
    void ensureVisible(QWidget* widget);

    // nullptr until the content is first wider than the page.
    QScrollBar* scrollBar() const { return bar_; }
    // The child widgets that make up the content: every child widget but the scroll bar.
    QList<QWidget*> contentWidgets() const;

protected:
    // Places the content widgets as if not scrolled, against the given height; returns the width of
    // the content, its right margin included.
    virtual int layOutContent(int visibleHeight) = 0;

    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureScrollBar();
    void applyOffset(int offset);

    QScrollBar* bar_ = nullptr;
    int offset_ = 0;
    int contentWidth_ = 0;
};

} // namespace qev::ui
