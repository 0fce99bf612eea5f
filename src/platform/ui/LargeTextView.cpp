/*
 * Shows and selects in a UTF-8 text that may be too long to wrap in one go. rows_ cuts it into
 * rows of a fixed number of columns, a slice at once when the text is set and the rest from
 * indexTimer_. Positions are byte offsets, and the selection runs between anchor_ and cursor_. The
 * vertical scroll bar counts rows, so its value names the top row, except while heldTop_ is 0 or
 * more: then that offset is the top, because the rows above it may not be counted yet. Code that
 * needs true row numbers calls settleTop() first.
 */
#include "platform/ui/LargeTextView.h"

#include "platform/ui/LargeTextAccessible.h"
#include "platform/ui/TextMarks.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <optional>

namespace qev::ui {
namespace {

constexpr int kMargin = 4;
// Below this many columns the rows stop narrowing and a horizontal scroll bar takes over.
constexpr int kMinColumns = 20;
// Indexing between events: slices of this many bytes, for at most this long per turn of the loop.
constexpr qsizetype kIndexSlice = 256 * 1024;
constexpr qint64 kIndexTurnMs = 8;

// Scroll bars count in int, while rows and offsets are qsizetype; a negative difference becomes 0.
int clampToInt(qsizetype value) {
    return static_cast<int>(std::clamp<qsizetype>(value, 0, INT_MAX));
}

// Line breaks as one LF each: what copy puts on the clipboard.
QString withLineFeeds(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            out += '\n';
            // CR LF is one break, so its LF is skipped: "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

bool isWordByte(char c) {
    // All bytes of a multi-byte character are 0x80 or above, so a double click takes such
    // characters whole.
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
           (b >= 'A' && b <= 'Z');
}

} // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    LargeTextAccessible::install();
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    // rows_ has already cut the text into rows; a second wrap by the text layout would break the
    // match between rows and lines.
    textOption_.setWrapMode(QTextOption::NoWrap);
    fontChanged();
    // With an interval of 0 the timer fires on each turn of the event loop, after waiting events
    // have had their chance.
    indexTimer_.setInterval(0);
    connect(&indexTimer_, &QTimer::timeout, this, [this] { continueIndex(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { scrolled(value); });
    rows_.reset({}, kMinColumns);
    rows_.buildAll();
    updateScrollBars();
}

LargeTextView::~LargeTextView() = default;

QString LargeTextView::text() const {
    const QByteArrayView b = bytes();
    // Without line breaks there is nothing to rewrite, and the extra copy is saved.
    if (!b.contains('\r') && !b.contains('\n'))
        return QString::fromUtf8(b);
    QByteArray out;
    out.reserve(b.size() + b.size() / 16);
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char c = b[i];
        // LF, CR and CR LF each come out as one CR LF, so "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < b.size() && b[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

void LargeTextView::setText(const QString& text) {
    setBytes(text.toUtf8());
}

void LargeTextView::setBytes(const SharedBytes& bytes) {
    // An empty text wraps at no width: the font is measured once there is text.
    rows_.reset(bytes, bytes.isEmpty() ? kMinColumns : wrapColumns());
    characters_.reset(bytes);
    // These offsets belong to the old text and could lie past the end of the new one. The held top
    // has to go before setTopRow() below, or it would still decide what is drawn.
    heldTop_ = -1;
    anchor_ = cursor_ = 0;
    desiredX_ = -1;
    // Enough for the first screen; the rest is indexed between events.
    rows_.build(kIndexSlice);
    // The timer may still be running for the text before this one.
    if (rows_.complete())
        indexTimer_.stop();
    else
        indexTimer_.start();
    setTopRow(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    if (QAccessible::isActive()) {
        // The text is read again when asked for; an update event would carry all of it.
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
        announceCursor();
    }
}

TextRowIndex::Row LargeTextView::rowShowing(qsizetype offset) {
    return rows_.rowAt(rows_.rowStart(rows_.rowOf(offset)));
}

void LargeTextView::scrollToOffset(qsizetype offset) {
    // ensureCursorVisible() scrolls to cursor_, so the offset takes its place for the call. The
    // real cursor comes back before anything is drawn or announced.
    const qsizetype keep = cursor_;
    cursor_ = std::clamp<qsizetype>(offset, 0, bytes().size());
    ensureCursorVisible();
    cursor_ = keep;
    viewport()->update();
}

void LargeTextView::setMarks(std::shared_ptr<const TextMarks> marks) {
    marks_ = std::move(marks);
    viewport()->update();
}

void LargeTextView::showAtTop(qsizetype offset) {
    // setTopRow() alone leaves heldTop_ as it is, and a held offset would go on deciding the top
    // row.
    settleTop();
    setTopRow(rows_.rowOf(std::clamp<qsizetype>(offset, 0, bytes().size())));
    viewport()->update();
}

void LargeTextView::announceCursor() {
    // Turning offsets into character counts is work that no one would use without a reader
    // running.
    if (!QAccessible::isActive())
        return;
    if (hasSelection()) {
        QAccessibleTextSelectionEvent selection(this, int(characters_.characterAt(selectionStart())),
                                                int(characters_.characterAt(selectionEnd())));
        selection.setCursorPosition(int(characters_.characterAt(cursor_)));
        QAccessible::updateAccessibility(&selection);
    } else {
        QAccessibleTextCursorEvent moved(this, int(characters_.characterAt(cursor_)));
        QAccessible::updateAccessibility(&moved);
    }
}

void LargeTextView::setSelection(qsizetype anchor, qsizetype cursor) {
    const qsizetype size = bytes().size();
    anchor_ = std::clamp<qsizetype>(anchor, 0, size);
    cursor_ = std::clamp<qsizetype>(cursor, 0, size);
    // Forgets the x kept for Up and Down, so that the next vertical move starts from the new
    // cursor.
    desiredX_ = -1;
    ensureCursorVisible();
    viewport()->update();
    announceCursor();
}

QString LargeTextView::selectedText() const {
    // Breaks come out as LF here, unlike in text(), which gives CR LF.
    return withLineFeeds(bytes().sliced(selectionStart(), selectionEnd() - selectionStart()));
}

void LargeTextView::selectAll() {
    anchor_ = 0;
    cursor_ = bytes().size();
    // The cursor is now at the end, but the view isn't scrolled there.
    viewport()->update();
    announceCursor();
}

void LargeTextView::copy() const {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

bool LargeTextView::find(const QString& needle, SearchDirection direction, bool matchCase) {
    const QByteArray wanted = needle.toUtf8();
    if (wanted.isEmpty())
        return false;
    const bool forward = direction == SearchDirection::Forward;
    // Starting behind the selection makes a repeated search move on. In "ab ab" with the first
    // "ab" selected, the search for "ab" starts at 2 and hits 3; the next starts at 5, finds
    // nothing and goes round to 0.
    qsizetype hit =
        findBytes(bytes(), wanted, forward ? selectionEnd() : selectionStart(), direction, matchCase);
    if (hit < 0)
        hit = findBytes(bytes(), wanted, forward ? 0 : bytes().size(), direction, matchCase);
    if (hit < 0)
        return false;
    // The cursor goes to the start first, so that a match wider than the view shows its beginning.
    setSelection(hit + wanted.size(), hit);
    // Now the anchor is at the start and the cursor at the end of the match, as after selecting by
    // hand. Swapping directly, not through setSelection(), keeps the view from scrolling to the
    // end.
    std::swap(anchor_, cursor_);
    viewport()->update();
    announceCursor();
    return true;
}

TextFindBar* LargeTextView::findBar() {
    // Made when first asked for: most views never search, and the bar's field costs an icon lookup.
    if (!findBar_) {
        findBar_ = new TextFindBar(this);
        findBar_->hide();
        connect(findBar_, &TextFindBar::findRequested, this, [this](SearchDirection d) { findFromBar(d); });
        connect(findBar_, &TextFindBar::closeRequested, this, [this] {
            findBar_->hide();
            // Gives the viewport back the strip that layoutFindBar() took for the bar.
            setViewportMargins(0, 0, 0, 0);
            setFocus();
        });
    }
    return findBar_;
}

void LargeTextView::showFindBar() {
    // Shown before it is placed, as layoutFindBar() does nothing for a hidden bar.
    findBar()->show();
    layoutFindBar();
    // A short selection, under 256 bytes, becomes the text to search for; a longer one leaves the
    // field as it was.
    if (hasSelection() && selectionEnd() - selectionStart() < 256)
        findBar_->field()->setText(selectedText());
    findBar_->field()->selectAll();
    findBar_->field()->setFocus();
}

void LargeTextView::layoutFindBar() {
    if (!findBar_ || findBar_->isHidden())
        return;
    const int height = findBar_->sizeHint().height();
    setViewportMargins(0, 0, 0, height);
    // Read after the margin is set, since that makes the viewport shorter. The bar fills the strip
    // below it: bottom() is the last row of pixels inside, so the bar starts one further down.
    const QRect area = viewport()->geometry();
    findBar_->setGeometry(area.left(), area.bottom() + 1, area.width(), height);
}

void LargeTextView::findFromBar(SearchDirection direction) {
    const bool found = find(findBar_->field()->text(), direction, findBar_->matchCase());
    // An empty field also makes find() fail, but nothing was searched for, so no message is shown.
    findBar_->setStatus(found || findBar_->field()->text().isEmpty() ? QString()
                                                                     : QStringLiteral("Not found"));
}

void LargeTextView::fontChanged() {
    // Measured when first needed: a view that never shows text never loads its font.
    metricsKnown_ = false;
}

void LargeTextView::measure() const {
    if (metricsKnown_)
        return;
    const QFontMetricsF metrics(font());
    // Row counts and columns are found by dividing by these two sizes, so neither may be 0.
    lineHeight_ = std::max(1, qCeil(metrics.lineSpacing()));
    charWidth_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('x')));
    // Tabs are drawn as wide as the row index counts them, so that a row with tabs fits the
    // columns it was wrapped to.
    textOption_.setTabStopDistance(TextRowIndex::kTabColumns * charWidth_);
    metricsKnown_ = true;
}

int LargeTextView::wrapColumns() const {
    // The width as if the vertical scroll bar were shown, so that it coming and going never rewraps.
    const int width =
        contentsRect().width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // With 1000 pixels, a scroll bar of 16 and characters 8 wide, (984 - 8) / 8 gives 122 columns.
    return std::max(kMinColumns, static_cast<int>((width - 2 * kMargin) / charWidth()));
}

void LargeTextView::rewrap() {
    if (rows_.bytes().isEmpty()) {
        updateScrollBars();
        return;
    }
    const int columns = wrapColumns();
    if (columns != rows_.columns()) {
        // The text at the top stays there. Its new row is known only once the rows above it are
        // indexed again, which for a long text takes many turns of the event loop: until then the
        // offset is held.
        const qsizetype topOffset = topRowStart();
        // The top offset has to be read before this, while row numbers still mean the old
        // wrapping.
        rows_.setColumns(columns);
        rows_.build(kIndexSlice);
        if (!rows_.complete())
            indexTimer_.start();
        heldTop_ = topOffset;
        // If the first slice already reaches past the top, its row is known and the hold ends at
        // once. Otherwise the scroll bar gets an estimated row, while painting goes on from the
        // held offset.
        if (rows_.indexedTo() > topOffset)
            settleTop();
        else
            setTopRow(rows_.estimatedRowOf(topOffset));
        viewport()->update();
    }
    updateScrollBars();
}

void LargeTextView::continueIndex() {
    QElapsedTimer turn;
    turn.start();
    // The clock is looked at after a slice, so each turn gets at least one done however slow it
    // is.
    while (!rows_.build(kIndexSlice) && turn.elapsed() < kIndexTurnMs) {
    }
    // The rows above the held offset are now counted, so the scroll bar can take its true row.
    if (heldTop_ >= 0 && rows_.indexedTo() > heldTop_) {
        settleTop();
        viewport()->update();
    }
    if (rows_.complete())
        indexTimer_.stop();
    // The estimated row count changes as more is indexed, and the scroll range follows it.
    updateScrollBars();
}

qsizetype LargeTextView::topRowStart() {
    // The scroll bar's value may be an estimate while an offset is held, so the offset goes first.
    return heldTop_ >= 0 ? heldTop_ : rows_.rowStart(firstVisibleRow());
}

qsizetype LargeTextView::visibleRowStart(qsizetype delta) {
    // Rows can be followed forwards from the held offset by their next links, but going back needs
    // row numbers, so the top is settled first.
    if (heldTop_ < 0 || delta < 0) {
        settleTop();
        return rows_.rowStart(std::max<qsizetype>(0, firstVisibleRow() + delta));
    }
    qsizetype start = heldTop_;
    for (; delta > 0; --delta) {
        const qsizetype next = rows_.rowAt(start).next;
        if (next < 0)
            break;
        start = next;
    }
    return start;
}

void LargeTextView::settleTop() {
    if (heldTop_ < 0)
        return;
    const qsizetype offset = heldTop_;
    // Let go before setTopRow(), so that the scroll bar's value decides from here on. The top row
    // is then the one holding the offset and may begin a little before it; finding it counts all
    // rows up to there, which can take time in a long text.
    heldTop_ = -1;
    setTopRow(rows_.rowOf(offset));
}

void LargeTextView::setTopRow(qsizetype row) {
    {
        // Tells scrolled() that the change comes from here and must not move or drop a held
        // offset.
        const QScopedValueRollback own(settingTop_, true);
        // The range has to reach the row first, or setValue() would cut it to the old maximum.
        updateScrollBars();
        verticalScrollBar()->setValue(clampToInt(row));
    }
    topValue_ = verticalScrollBar()->value();
}

void LargeTextView::scrolled(int value) {
    // Measured from the last value seen, which is stored for the view's own changes too, so that
    // the next difference covers just the user's step.
    const int delta = value - topValue_;
    topValue_ = value;
    if (settingTop_ || heldTop_ < 0)
        return;
    // Moved by the tester while an offset is held: a few rows down are found from the held top, a few
    // up from its row, counted at once; a jump lands on the row asked for.
    const int near = 4 * visibleRowCount();
    if (delta > 0 && delta <= near) {
        heldTop_ = visibleRowStart(delta);
    } else if (delta < 0 && delta >= -near) {
        // Settling puts the true row into the scroll bar in place of the estimate; the step is
        // then taken from there, not from the value the bar was moved to.
        settleTop();
        setTopRow(std::max<qsizetype>(0, firstVisibleRow() + delta));
    } else {
        heldTop_ = -1;
    }
}

void LargeTextView::updateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    // Ranges that clamp the value move nothing the tester asked for.
    const QScopedValueRollback own(settingTop_, true);
    if (rows_.bytes().isEmpty()) {
        // Nothing to scroll, and no font to measure for it.
        vertical->setRange(0, 0);
        horizontal->setRange(0, 0);
        return;
    }
    const int visible = visibleRowCount();
    // The largest value puts the last row at the bottom: 1000 rows with 30 in view give 970. A
    // text shorter than the view gives 0.
    vertical->setRange(0, clampToInt(rows_.estimatedRowCount() - visible));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);
    // Taken from the columns, not from the longest row, so the range doesn't change while
    // scrolling. At 20 columns of 8 pixels it is 168 wide, and a viewport of 100 can scroll by 68.
    const int contentWidth = static_cast<int>(rows_.columns() * charWidth()) + 2 * kMargin;
    horizontal->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(qCeil(charWidth()));
}

qsizetype LargeTextView::firstVisibleRow() const {
    return verticalScrollBar()->value();
}

int LargeTextView::visibleRowCount() const {
    // Counts whole rows: a height of 500 with rows of 16 gives 496 / 16 = 31. It is at least 1, so
    // that paging moves even in a tiny view.
    return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

namespace {

// One row laid out alone on one line, as wide as it needs.
void layOut(QTextLayout& layout, const QTextOption& option) {
    // The width set below is far beyond any row, so the text stays on one line and callers can
    // read everything from lineAt(0).
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e9);
    layout.endLayout();
}

} // namespace

qreal LargeTextView::xOf(const TextRowIndex::Row& row, qsizetype offset) const {
    // The layout counts in positions of the decoded string, not in bytes, so indexOf() translates
    // the offset. The result leaves out margin and scrolling, which callers add.
    const TextRowIndex::RowText text = rows_.rowText(row);
    QTextLayout layout(text.text, font());
    layOut(layout, textOption());
    return layout.lineAt(0).cursorToX(text.indexOf(offset));
}

qsizetype LargeTextView::offsetInRow(qsizetype rowStart, qreal x) const {
    const TextRowIndex::Row row = rows_.rowAt(rowStart);
    const TextRowIndex::RowText text = rows_.rowText(row);
    QTextLayout layout(text.text, font());
    layOut(layout, textOption());
    // Takes the gap between characters nearest to x, so a click on the right half of a character
    // lands behind it.
    const int index = layout.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    // An index equal to the text's length is allowed and stands for the end of the row, so offsets
    // needs an entry for it too.
    qsizetype offset = text.offsets[size_t(std::clamp<qsizetype>(index, 0, text.text.size()))];
    // The end of a wrapped row is the start of the next: stay on this row, before its last character.
    if (row.next >= 0 && offset == row.next && row.end == row.next && offset > row.start)
        offset = rows_.previousBoundary(offset);
    return offset;
}

std::optional<std::pair<int, TextRowIndex::Row>> LargeTextView::heldRowOf(qsizetype offset) const {
    if (heldTop_ < 0)
        return std::nullopt;
    qsizetype start = heldTop_;
    // Walks the rows on screen, the partly visible one at the bottom included, without needing row
    // numbers. Without a held top, or for an offset above or below these rows, there is no result
    // and callers settle the top instead.
    for (int i = 0; i <= visibleRowCount() && offset >= start; ++i) {
        const TextRowIndex::Row row = rows_.rowAt(start);
        if (row.next < 0 || offset < row.next)
            return std::make_pair(i, row);
        start = row.next;
    }
    return std::nullopt;
}

QPoint LargeTextView::positionOf(qsizetype offset) {
    if (const auto held = heldRowOf(offset))
        return {qRound(kMargin - horizontalScrollBar()->value() + xOf(held->second, offset)),
                kMargin + held->first * lineHeight()};
    settleTop();
    const qsizetype row = rows_.rowOf(offset);
    const TextRowIndex::Row r = rows_.rowAt(rows_.rowStart(row));
    const qreal x = kMargin - horizontalScrollBar()->value() + xOf(r, offset);
    // Rows above the view get a negative y. The distance is worked out in qsizetype, since far
    // rows times the line height can exceed int.
    const qsizetype y = kMargin + (row - firstVisibleRow()) * lineHeight();
    return {qRound(x), static_cast<int>(std::clamp<qsizetype>(y, INT_MIN, INT_MAX))};
}

// With rows 16 high, y = 36 is 32 below the margin and gives row 2. Above the viewport, y = -1 to
// -16 gives row -1 and y = -17 gives -2; plain division would put -1 to -15 in row 0.
qsizetype LargeTextView::offsetAt(QPoint point) {
    // Above the viewport: the rows scrolled out at the top; the top margin belongs to the first row.
    const qsizetype delta = point.y() < 0 ? -1 - (-point.y() - 1) / lineHeight()
                                          : std::max(0, point.y() - kMargin) / lineHeight();
    return offsetInRow(visibleRowStart(delta), point.x() - kMargin + horizontalScrollBar()->value());
}

void LargeTextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().brush(QPalette::Base));
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));

    const qreal left = kMargin - horizontalScrollBar()->value();
    const qsizetype from = selectionStart(), to = selectionEnd();
    // One more than the whole rows, for the one cut off at the bottom.
    const int visible = visibleRowCount() + 1;
    // From here each row leads to the next by its offset, so painting works while the top is held
    // and the row's number is unknown.
    qsizetype start = topRowStart();
    for (int i = 0; i < visible; ++i) {
        const TextRowIndex::Row row = rows_.rowAt(start);
        const TextRowIndex::RowText text = rows_.rowText(row);
        QTextLayout layout(text.text, font());
        layOut(layout, textOption());
        const QPointF origin(left, kMargin + i * lineHeight());
        QList<QTextLayout::FormatRange> selections;
        std::vector<TextMark> underlined;
        if (marks_) {
            // The last row has no next; one past its end keeps the range from being empty when the
            // row itself is.
            const qsizetype rowTo = row.next < 0 ? row.end + 1 : row.next;
            for (const TextMark& mark : marks_->rowMarksIn(row.start, rowTo)) {
                const TextMarkStyle& style = marks_->style(mark);
                if (style.background.isValid())
                    painter.fillRect(QRectF(0, origin.y(), viewport()->width(), lineHeight()),
                                     style.background);
                if (style.edge.isValid())
                    painter.fillRect(QRectF(0, origin.y(), kMargin - 1, lineHeight()), style.edge);
            }
            for (const TextMark& mark : marks_->spanMarksIn(row.start, rowTo)) {
                const TextMarkStyle& style = marks_->style(mark);
                // A mark can cover several rows, so it is cut to this one; nothing is left when it
                // touches just the line break.
                const int a = text.indexOf(std::max(mark.start, row.start));
                const int b = text.indexOf(std::min(mark.end, row.end));
                if (b <= a)
                    continue;
                QTextCharFormat format;
                if (style.background.isValid())
                    format.setBackground(style.background);
                if (style.foreground.isValid())
                    format.setForeground(style.foreground);
                selections.append({a, b - a, format});
                if (style.underline.isValid())
                    underlined.push_back(mark);
            }
        }
        // A selection that starts at the row's end is let in too: it holds no character here but
        // may hold the line break, which gets its box below.
        if (from < to && from <= row.end && to > row.start) {
            const int a = text.indexOf(std::max(from, row.start));
            const int b = text.indexOf(std::min(to, row.end));
            if (b > a)
                selections.append({a, b - a, selected});
            // A selected line break shows as a narrow box after the row.
            if (to > row.end && row.next > row.end)
                painter.fillRect(QRectF(origin.x() + layout.lineAt(0).naturalTextWidth(), origin.y(),
                                        charWidth() / 2, lineHeight()),
                                 selected.background());
        }
        layout.draw(&painter, origin, selections);
        for (const TextMark& mark : underlined) {
            // Two pixels under the characters: the mark is seen without telling its colour apart.
            const QTextLine line = layout.lineAt(0);
            const qreal x1 = line.cursorToX(text.indexOf(std::max(mark.start, row.start)));
            const qreal x2 = line.cursorToX(text.indexOf(std::min(mark.end, row.end)));
            painter.fillRect(QRectF(origin.x() + x1, origin.y() + lineHeight() - 2, x2 - x1, 2),
                             marks_->style(mark).underline);
        }
        // The row's range includes its start but not the next row's, so a cursor where a row wraps
        // is drawn once, at the start of the lower row.
        if (hasFocus() && cursor_ >= row.start && (row.next < 0 || cursor_ < row.next))
            layout.drawCursor(&painter, origin, text.indexOf(cursor_), 1);
        if (row.next < 0)
            break;
        start = row.next;
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The find bar takes height from the viewport, and the scroll range set by rewrap() depends on
    // that height, so the bar comes first.
    layoutFindBar();
    rewrap();
}

void LargeTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fontChanged();
        rewrap();
        // rewrap() repaints only when the number of columns changes, and a new font can leave it
        // the same.
        viewport()->update();
    }
}

void LargeTextView::moveCursor(qsizetype offset, bool keepAnchor) {
    cursor_ = std::clamp<qsizetype>(offset, 0, bytes().size());
    if (!keepAnchor)
        anchor_ = cursor_;
    // desiredX_ is left alone here, since keyPressEvent() decides after the move whether it lasts.
    ensureCursorVisible();
    viewport()->update();
    announceCursor();
}

void LargeTextView::ensureCursorVisible() {
    // A cursor among the rows shown from a held top needs no row count.
    const auto held = heldRowOf(cursor_);
    TextRowIndex::Row cursorRow;
    if (held && held->first < visibleRowCount()) {
        cursorRow = held->second;
    } else {
        settleTop();
        const qsizetype row = rows_.rowOf(cursor_);
        // Looking up the row may have indexed more text; the range has to include the row before
        // the value is set to it.
        updateScrollBars();
        const qsizetype first = firstVisibleRow();
        const int visible = visibleRowCount();
        // Scrolls no further than needed: with rows 100 to 129 in view, row 140 sets the value to
        // 111 and becomes the last whole row.
        if (row < first)
            verticalScrollBar()->setValue(clampToInt(row));
        else if (row >= first + visible)
            verticalScrollBar()->setValue(clampToInt(row - visible + 1));
        cursorRow = rows_.rowAt(rows_.rowStart(row));
    }
    QScrollBar* horizontal = horizontalScrollBar();
    // Counted from the left edge of the content, not of the viewport, as the scroll bar's value
    // is.
    const int x = qRound(kMargin + xOf(cursorRow, cursor_));
    if (x < horizontal->value() + kMargin)
        horizontal->setValue(x - kMargin);
    else if (x > horizontal->value() + viewport()->width() - kMargin)
        horizontal->setValue(x - viewport()->width() + kMargin);
}

qsizetype LargeTextView::verticalMove(qsizetype rows) {
    settleTop();
    const qsizetype row = rows_.rowOf(cursor_);
    // The first move of a series measures x and later ones reuse it, so the cursor passes through
    // a short row and comes back to its old column.
    if (desiredX_ < 0)
        desiredX_ = xOf(rows_.rowAt(rows_.rowStart(row)), cursor_);
    const qsizetype target = row + rows;
    if (target < 0)
        return 0;
    rows_.rowStart(target); // indexes as far as the target row
    // The known count can be trusted as a limit only after the call above has indexed that far.
    // Past the last row the cursor goes to the end of the text, as it goes to 0 above the first.
    if (target >= rows_.knownRowCount())
        return bytes().size();
    return offsetInRow(rows_.rowStart(target), desiredX_);
}

void LargeTextView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::Find) {
        showFindBar();
        return;
    }
    if (event == QKeySequence::FindNext || event == QKeySequence::FindPrevious) {
        // With nothing to search for yet, the key opens the bar instead.
        if (!findBar_ || findBar_->field()->text().isEmpty()) {
            showFindBar();
            return;
        }
        findFromBar(event == QKeySequence::FindNext ? SearchDirection::Forward : SearchDirection::Backward);
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Taken before the move, since verticalMove() may fill desiredX_.
    const qreal keepX = desiredX_;
    qsizetype target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        // Without Shift the arrow leaves a selection at the edge it points to and doesn't step
        // further.
        target = hasSelection() && !extend ? selectionStart() : rows_.previousBoundary(cursor_);
        break;
    case Qt::Key_Right:
        target = hasSelection() && !extend ? selectionEnd() : rows_.nextBoundary(cursor_);
        break;
    case Qt::Key_Up:
        target = verticalMove(-1);
        break;
    case Qt::Key_Down:
        target = verticalMove(1);
        break;
    case Qt::Key_PageUp:
        target = verticalMove(-visibleRowCount());
        break;
    case Qt::Key_PageDown:
        target = verticalMove(visibleRowCount());
        break;
    case Qt::Key_Home:
        // The row as wrapped on screen, which may be only a part of a long line.
        target = control ? 0 : rows_.rowStart(rows_.rowOf(cursor_));
        break;
    case Qt::Key_End:
        if (control) {
            target = bytes().size();
        } else {
            const TextRowIndex::Row row = rows_.rowAt(rows_.rowStart(rows_.rowOf(cursor_)));
            // A wrapped row ends where the next begins, and a cursor there would show on the next
            // row. In a wrapped row of 80 single-byte characters from 0, End therefore goes to 79;
            // with a line break or at the end of the text it goes behind the last character.
            target = row.next == row.end && row.next >= 0 && row.end > row.start
                         ? rows_.previousBoundary(row.end)
                         : row.end;
        }
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool vertical = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                          event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    moveCursor(target, extend);
    // Up, Down and the page keys keep x for the next one; any other move forgets it.
    desiredX_ = vertical ? (keepX >= 0 ? keepX : desiredX_) : -1;
}

void LargeTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    selecting_ = true;
    desiredX_ = -1;
    moveCursor(offsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LargeTextView::mouseMoveEvent(QMouseEvent* event) {
    // Set by a left press and cleared by its release, so other mouse moves don't change the
    // selection.
    if (!selecting_)
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past the top or bottom edge scrolls a row at a time.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Worked out after the scrolling above, so the point is matched to the rows now in view.
    moveCursor(offsetAt(point), true);
}

void LargeTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && selecting_) {
        selecting_ = false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        // On systems with a separate selection clipboard, such as X11, the marked text can be
        // pasted with the middle button; the ordinary clipboard is left alone.
        if (hasSelection() && clipboard->supportsSelection())
            clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

void LargeTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QByteArrayView b = bytes();
    qsizetype from = offsetAt(event->position().toPoint()), to = from;
    // Grows both ways over word bytes: in "foo_bar baz" a double click within "bar" selects 0 to
    // 7.
    while (from > 0 && isWordByte(b[from - 1]))
        --from;
    while (to < b.size() && isWordByte(b[to]))
        ++to;
    // Not on a word: the one character after the point is selected.
    if (to == from)
        to = rows_.nextBoundary(from);
    setSelection(from, to);
}

void LargeTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // The shortcuts are shown beside the entries; once the menu is closed these actions are gone
    // and keyPressEvent() answers the keys.
    menu.addAction(QStringLiteral("Copy"), QKeySequence::Copy, this, [this] { copy(); })
        ->setEnabled(hasSelection());
    menu.addAction(QStringLiteral("Select All"), QKeySequence::SelectAll, this, [this] { selectAll(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Find..."), QKeySequence::Find, this, [this] { showFindBar(); });
    menu.exec(event->globalPos());
}

void LargeTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caret and the highlight colours depend on the focus, so the text is drawn again here and
    // when the focus leaves.
    viewport()->update();
}

void LargeTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace qev::ui
