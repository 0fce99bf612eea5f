/*
 * Translates between two ways of counting: assistive technology asks in characters, while the view
 * keeps its cursor, selection and rows as byte offsets into UTF-8. Offsets coming in pass through
 * byteAt() of the view's character index, and those going out through characterAt(). The three
 * text...Offset() methods share one path: find the stretch around the offset, step to its
 * neighbour if asked, and let answer() cut and decode it. Nothing is cached here, so each answer
 * reflects the view's present text and wrapping.
 */
#include "platform/ui/LargeTextAccessible.h"

#include "platform/ui/LargeTextView.h"
#include "platform/ui/TextMarks.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <algorithm>

namespace qev::ui {
namespace {

// Qt asks a factory about the object's class and then its base classes in turn, so a subclass of
// the view is served when its base's name comes up. Null lets Qt try the next one.
QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(LargeTextView::staticMetaObject.className()))
        if (auto* view = qobject_cast<LargeTextView*>(object))
            return new LargeTextAccessible(view);
    return nullptr;
}

QString cssColor(const QColor& c) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Bytes from 0x80 up occur only within multi-byte UTF-8 characters. Counting them all as word
// bytes keeps letters such as "é" (two bytes) whole, but also joins non-ASCII punctuation to the
// word beside it.
bool isWordByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || b == '_' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') ||
           (b >= 'A' && b <= 'Z');
}

// Sentences and paragraphs are answered as lines.
QAccessible::TextBoundaryType readAs(QAccessible::TextBoundaryType type) {
    return type == QAccessible::SentenceBoundary || type == QAccessible::ParagraphBoundary
               ? QAccessible::LineBoundary
               : type;
}

} // namespace

LargeTextAccessible::LargeTextAccessible(LargeTextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {
}

void LargeTextAccessible::install() {
    // The initializer of a local static runs once, so the factory is not registered again by each
    // view that is constructed.
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

LargeTextView* LargeTextAccessible::view() const {
    return static_cast<LargeTextView*>(widget());
}

void* LargeTextAccessible::interface_cast(QAccessible::InterfaceType type) {
    // Qt finds the text methods through this cast; without it a reader would see a plain widget.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LargeTextAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // The role is EditableText, so this flag is what tells a reader that typing has no effect.
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString LargeTextAccessible::text(QAccessible::Text t) const {
    // The value of a text this size is read through the text interface, never as one string.
    if (t == QAccessible::Value)
        return {};
    return QAccessibleWidget::text(t);
}

void LargeTextAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // The view has at most one selection, number 0; any other index gets the empty range 0 to 0.
    if (selectionIndex != 0 || !view()->hasSelection())
        return;
    TextCharacterIndex& characters = view()->characters();
    *startOffset = int(characters.characterAt(view()->selectionStart()));
    *endOffset = int(characters.characterAt(view()->selectionEnd()));
}

int LargeTextAccessible::selectionCount() const {
    return view()->hasSelection() ? 1 : 0;
}

void LargeTextAccessible::addSelection(int startOffset, int endOffset) {
    // With room for one selection, adding one replaces the present one.
    setSelection(0, startOffset, endOffset);
}

void LargeTextAccessible::removeSelection(int selectionIndex) {
    // Collapses the selection onto the cursor, so the caret stays where it was.
    if (selectionIndex == 0)
        view()->setSelection(view()->cursorPosition(), view()->cursorPosition());
}

void LargeTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0)
        return;
    TextCharacterIndex& characters = view()->characters();
    // The start becomes the anchor and the end the cursor, so the caret stands at endOffset
    // afterwards.
    view()->setSelection(characters.byteAt(startOffset), characters.byteAt(endOffset));
}

int LargeTextAccessible::cursorPosition() const {
    return int(view()->characters().characterAt(view()->cursorPosition()));
}

void LargeTextAccessible::setCursorPosition(int position) {
    const qsizetype byte = view()->characters().byteAt(position);
    view()->setSelection(byte, byte);
}

QString LargeTextAccessible::text(int startOffset, int endOffset) const {
    TextCharacterIndex& characters = view()->characters();
    const qsizetype count = characters.characterCount();
    // A negative end means the end of the text, and an end before the start gives an empty string.
    // For 100000 characters, text(0, -1) returns the first 65536.
    const qsizetype from = std::clamp<qsizetype>(startOffset, 0, count);
    qsizetype to = endOffset < 0 ? count : std::clamp<qsizetype>(endOffset, from, count);
    to = std::min<qsizetype>(to, from + kPieceLimit);
    return characters.textBetween(characters.byteAt(from), characters.byteAt(to));
}

LargeTextAccessible::Span LargeTextAccessible::wordAt(qsizetype byte) const {
    const QByteArrayView b = view()->bytes();
    if (byte >= b.size())
        return {b.size(), b.size()};
    // A stretch is a run of bytes of one kind, so what stands between words is a stretch too: in
    // "foo, bar" byte 3 gives bytes 3 to 5, the comma and the blank. Both walks are bounded, so a
    // long text without blanks is not scanned to its ends.
    const bool word = isWordByte(b[byte]);
    qsizetype from = byte, to = byte + 1;
    while (from > 0 && byte - from < kWordLimit && isWordByte(b[from - 1]) == word)
        --from;
    while (to < b.size() && to - from < kWordLimit && isWordByte(b[to]) == word)
        ++to;
    // Never inside a UTF-8 sequence: a cut lands on a character boundary.
    TextCharacterIndex& characters = view()->characters();
    return {characters.byteAt(characters.characterAt(from)), characters.byteAt(characters.characterAt(to))};
}

LargeTextAccessible::Span LargeTextAccessible::spanAt(qsizetype byte,
                                                      QAccessible::TextBoundaryType type) const {
    const qsizetype size = view()->bytes().size();
    switch (readAs(type)) {
    case QAccessible::CharBoundary: {
        if (byte >= size)
            return {size, size};
        const QByteArrayView b = view()->bytes();
        // Expects the byte to be the first of its character, since the length is worked out from
        // there.
        return {byte, byte + TextRowIndex::sequenceLength(b.data() + byte, size - byte)};
    }
    case QAccessible::WordBoundary:
        return wordAt(byte);
    case QAccessible::LineBoundary: {
        // A row's end leaves out its line break and next comes after it, so the break belongs to
        // the line: "ab" in "ab\ncd" is answered as bytes 0 to 3. The last row has no next.
        const TextRowIndex::Row row = view()->rowShowing(byte);
        return {row.start, row.next < 0 ? row.end : row.next};
    }
    default: // NoBoundary: the whole text
        return {0, size};
    }
}

LargeTextAccessible::Span LargeTextAccessible::spanBefore(const Span& at,
                                                          QAccessible::TextBoundaryType type) const {
    if (at.from <= 0 || readAs(type) == QAccessible::NoBoundary)
        return {0, 0};
    TextCharacterIndex& characters = view()->characters();
    // One byte back can fall in the middle of a multi-byte character; the way through the
    // character index and back leads to a character boundary.
    const qsizetype previous = characters.byteAt(characters.characterAt(at.from - 1));
    Span before = spanAt(previous, type);
    // The pieces of a long word depend on the byte they are sought from. In 10000 word bytes, byte
    // 6000 gives 1904 to 6001; the piece around byte 1903 is 0 to 4096 and is cut to end at 1904,
    // so the two don't overlap.
    before.to = std::min(before.to, at.from);
    return before;
}

LargeTextAccessible::Span LargeTextAccessible::spanAfter(const Span& at,
                                                         QAccessible::TextBoundaryType type) const {
    const qsizetype size = view()->bytes().size();
    if (at.to >= size || readAs(type) == QAccessible::NoBoundary)
        return {size, size};
    Span after = spanAt(at.to, type);
    after.from = std::max(after.from, at.to);
    return after;
}

QString LargeTextAccessible::answer(const Span& span, int* startOffset, int* endOffset) const {
    TextCharacterIndex& characters = view()->characters();
    const qsizetype from = characters.characterAt(span.from);
    // The end reported is that of the piece returned, not of the whole span, so that a reader can
    // go on from it without a gap.
    qsizetype to = std::min<qsizetype>(characters.characterAt(span.to), from + kPieceLimit);
    *startOffset = int(from);
    *endOffset = int(to);
    return characters.textBetween(span.from, characters.byteAt(to));
}

QString LargeTextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const {
    // A negative offset is read as the start of the text.
    const qsizetype byte = view()->characters().byteAt(std::max(0, offset));
    return answer(spanAt(byte, boundaryType), startOffset, endOffset);
}

QString LargeTextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int* startOffset, int* endOffset) const {
    const qsizetype byte = view()->characters().byteAt(std::max(0, offset));
    // The stretch holding the offset is found first, so the answer doesn't depend on where inside
    // a word the offset lies. In "foo bar" offset 5 lies in "bar", and the stretch before is the
    // blank at 3.
    return answer(spanBefore(spanAt(byte, boundaryType), boundaryType), startOffset, endOffset);
}

QString LargeTextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    const qsizetype byte = view()->characters().byteAt(std::max(0, offset));
    return answer(spanAfter(spanAt(byte, boundaryType), boundaryType), startOffset, endOffset);
}

int LargeTextAccessible::characterCount() const {
    // Offsets in this interface are int, so a longer text reports the largest one.
    return int(std::min<qsizetype>(view()->characters().characterCount(), INT_MAX));
}

QRect LargeTextAccessible::characterRect(int offset) const {
    LargeTextView* v = view();
    const qsizetype byte = v->characters().byteAt(offset);
    const QPoint at = v->positionOf(byte);
    QWidget* viewport = v->viewport();
    // A character that starts outside the viewport has no place on the screen and gets an empty
    // rectangle.
    if (!viewport->rect().contains(at))
        return {};
    const QString character = v->characters().textBetween(byte, v->characters().byteAt(offset + 1));
    // At the end of the text there is no character to measure; one pixel keeps the rectangle from
    // being empty.
    const int width = std::max(1, QFontMetrics(v->font()).horizontalAdvance(character));
    return {viewport->mapToGlobal(at), QSize(width, v->rowHeight())};
}

int LargeTextAccessible::offsetAtPoint(const QPoint& point) const {
    LargeTextView* v = view();
    const QPoint at = v->viewport()->mapFromGlobal(point);
    if (!v->viewport()->rect().contains(at))
        return -1;
    return int(v->characters().characterAt(v->offsetAt(at)));
}

void LargeTextAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // Only the start is brought into view. The caret stays where it is, as scrollToOffset() puts
    // it back.
    Q_UNUSED(endIndex);
    view()->scrollToOffset(view()->characters().byteAt(startIndex));
}

QString LargeTextAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // The marks drawn over the text, as runs of attributes: the mark's meaning, its colours.
    TextCharacterIndex& characters = view()->characters();
    const TextMarks* marks = view()->marks();
    // Without marks the whole text is one run without attributes, so a reader needs to ask just
    // once.
    if (!marks || marks->isEmpty()) {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
    const QByteArrayView bytes = view()->bytes();
    const qsizetype at = characters.byteAt(std::clamp<qsizetype>(offset, 0, characterCount()));
    // A run ends where a mark nearby starts or ends; far marks are not looked for, so that a run is
    // cut at most every kAttributeWindow bytes.
    const qsizetype from = std::max<qsizetype>(0, at - kAttributeWindow);
    const qsizetype to = std::min<qsizetype>(bytes.size(), at + kAttributeWindow);
    qsizetype runStart = from, runEnd = to;
    QString out;
    // Narrows the run mark by mark. With the offset at 50 and marks at 10-20, 40-60 and 55-70, the
    // start rises to 20 and then 40, the end falls to 60 and then 55, and only the second mark
    // adds attributes.
    const auto take = [&](const std::vector<TextMark>& near, bool rows) {
        for (const TextMark& mark : near) {
            qsizetype start = mark.start, end = mark.end;
            if (rows) {
                // A row mark covers its lines whole, the line break too.
                start = bytes.first(start).lastIndexOf('\n') + 1;
                // The mark's end is exclusive, so the search starts one byte before it. In
                // "ab\ncd\n" a mark over 0 to 3 finds the break at 2; searching from 3 would find
                // the one at 5 and take in the next line.
                const qsizetype lf = bytes.indexOf('\n', std::max(start, end - 1));
                end = lf < 0 ? bytes.size() : lf + 1;
            }
            if (start <= at && at < end) {
                runStart = std::max(runStart, start);
                runEnd = std::min(runEnd, end);
                const TextMarkStyle& style = marks->style(mark);
                if (!style.name.isEmpty())
                    out += QStringLiteral("mark:%1;").arg(style.name);
                if (style.background.isValid())
                    out += QStringLiteral("background-color:%1;").arg(cssColor(style.background));
                if (style.foreground.isValid())
                    out += QStringLiteral("color:%1;").arg(cssColor(style.foreground));
                if (style.underline.isValid())
                    out += QStringLiteral("text-underline-style:solid;text-underline-color:%1;")
                               .arg(cssColor(style.underline));
            } else if (end <= at) {
                runStart = std::max(runStart, end);
            } else {
                runEnd = std::min(runEnd, start);
            }
        }
    };
    // Both calls append to the same string, so where a row mark and a span mark both set a colour,
    // the span's comes last.
    take(marks->rowMarksIn(from, to), true);
    take(marks->spanMarksIn(from, to), false);
    *startOffset = int(characters.characterAt(runStart));
    *endOffset = int(characters.characterAt(std::max(runEnd, at + 1)));
    return out;
}

} // namespace qev::ui
