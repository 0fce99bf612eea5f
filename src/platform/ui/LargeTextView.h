// A read-only view of a large text: 8-bit bytes, wrapped lazily, painted row by row.
#pragma once

#include "platform/ui/TextCharacterIndex.h"
#include "platform/ui/TextFindBar.h"
#include "platform/ui/TextRowIndex.h"
#include "platform/ui/TextSearch.h"

#include <QAbstractScrollArea>
#include <QTextOption>
#include <QTimer>
#include <memory>
#include <optional>
#include <utility>

namespace qev::ui {

class TextMarks;

// Holds the text as UTF-8 bytes, shared with the caller, and never hands the whole of it to a layout
// engine: rows are found by a TextRowIndex built a slice at a time between events, and only the
// visible rows are laid out when painted. Words wrap at the width of the view; scroll bars show as
// needed. Selection (mouse and keyboard), copy, select-all and search (Ctrl+F) work on the whole text.
class LargeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LargeTextView(QWidget* parent = nullptr);
    ~LargeTextView() override;

    // The whole content; every line break is CR LF.
    QString text() const;
    // Replaces the content; CR, LF and CR LF each count as one line break.
    void setText(const QString& text);
    // The content as bytes, shared rather than copied (valid until the content changes); UTF-8.
    QByteArrayView bytes() const { return rows_.bytes(); }
    void setBytes(const SharedBytes& bytes);
    void setBytes(const QByteArray& bytes) { setBytes(SharedBytes(bytes)); }

    // Words always wrap at the width of the view.
    bool wordWrap() const { return true; }

    // Selection as byte offsets; the cursor is the moving end.
    qsizetype cursorPosition() const { return cursor_; }
    qsizetype selectionStart() const { return std::min(anchor_, cursor_); }
    qsizetype selectionEnd() const { return std::max(anchor_, cursor_); }
    bool hasSelection() const { return anchor_ != cursor_; }
    void setSelection(qsizetype anchor, qsizetype cursor);
    // The selected text with LF line breaks, as copy puts it on the clipboard.
    QString selectedText() const;
    void selectAll();
    void copy() const;

    // Selects the next (or previous) match after (or before) the selection, wrapping around the end;
    // false, with the selection unchanged, when the text holds none.
    bool find(const QString& needle, SearchDirection direction = SearchDirection::Forward,
              bool matchCase = false);
    // The search bar under the text (Ctrl+F), hidden until asked for; made on the first call.
    TextFindBar* findBar();
    void showFindBar();

    // Where a byte offset shows in the viewport (the top left of its character), and back.
    QPoint positionOf(qsizetype offset);
    qsizetype offsetAt(QPoint point);
    // Rows of the wrapped text; indexes the whole text.
    qsizetype rowCount() { return rows_.rowCount(); }
    // The row at the top; an estimate for a while after a change of width deep in the text.
    qsizetype firstVisibleRow() const;
    int visibleRowCount() const;
    // True once every row start is known; until then the index grows between events.
    bool indexComplete() const { return rows_.complete(); }

    // For readers that count characters (assistive technology): the characters of the text, the row
    // that shows a byte offset (indexing as far as it), the height of a row, and a scroll that brings
    // an offset into sight without moving the selection.
    TextCharacterIndex& characters() { return characters_; }
    TextRowIndex::Row rowShowing(qsizetype offset);
    int rowHeight() const { return lineHeight(); }
    void scrollToOffset(qsizetype offset);

    // Marks drawn over the text, row backgrounds and styled stretches, for the rows shown; kept until
    // replaced (they count in bytes of the text they were made for).
    void setMarks(std::shared_ptr<const TextMarks> marks);
    const TextMarks* marks() const { return marks_.get(); }
    // The byte offset the row at the top starts at, and a scroll that puts the row of an offset at the
    // top (as far as the scroll bar goes), the selection left as it is.
    qsizetype topOffset() { return topRowStart(); }
    void showAtTop(qsizetype offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fontChanged();
    int wrapColumns() const;
    void rewrap();
    void continueIndex();
    void updateScrollBars();
    // The start of the row shown at the top, and of the one `delta` rows below it.
    qsizetype topRowStart();
    qsizetype visibleRowStart(qsizetype delta);
    // Ends a held top offset: its row goes to the top, indexing as far as it if need be.
    void settleTop();
    // The row, counted from the held top, that shows a byte offset, when it is on the screen.
    std::optional<std::pair<int, TextRowIndex::Row>> heldRowOf(qsizetype offset) const;
    void setTopRow(qsizetype row);
    void scrolled(int value);
    void moveCursor(qsizetype offset, bool keepAnchor);
    void ensureCursorVisible();
    qsizetype verticalMove(qsizetype rows);
    qsizetype offsetInRow(qsizetype rowStart, qreal x) const;
    qreal xOf(const TextRowIndex::Row& row, qsizetype offset) const;
    void layoutFindBar();
    // Tells assistive technology where the caret and the selection are now.
    void announceCursor();
    void findFromBar(SearchDirection direction);

    TextRowIndex rows_;
    TextCharacterIndex characters_;
    QTimer indexTimer_;
    // After a change of width: the byte offset that stays in the top row. Until the index reaches it
    // (between events) the rows are wrapped from there and the scroll bar shows an estimate, so that
    // resizing deep in a long text never waits for the rows above it.
    qsizetype heldTop_ = -1;
    int topValue_ = 0;        // the scroll bar's value as this view last set or saw it
    bool settingTop_ = false; // the scroll bar moves by this view's own hand
    // The font's measures, taken when first needed.
    void measure() const;
    int lineHeight() const { return measure(), lineHeight_; }
    qreal charWidth() const { return measure(), charWidth_; }
    const QTextOption& textOption() const { return measure(), textOption_; }
    mutable QTextOption textOption_;
    mutable int lineHeight_ = 1;
    mutable qreal charWidth_ = 1;
    mutable bool metricsKnown_ = false;
    qsizetype anchor_ = 0;
    qsizetype cursor_ = 0;
    qreal desiredX_ = -1; // kept while moving up and down
    bool selecting_ = false;
    TextFindBar* findBar_ = nullptr;
    std::shared_ptr<const TextMarks> marks_;
};

} // namespace qev::ui
