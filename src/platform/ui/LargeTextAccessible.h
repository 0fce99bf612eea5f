// What assistive technology reads of a LargeTextView: its text, lines, caret and selection.
#pragma once

#include <QAccessibleWidget>

namespace qev::ui {

class LargeTextView;

// Answers every question from the view's own bytes a piece at a time: the characters asked for are
// decoded, never the whole text. Lines are the view's rows as it wraps them; sentences and paragraphs
// are answered as lines, since a one-line envelope would make either the whole text. One answer holds
// at most kPieceLimit characters; a reader asks again from where it ended.
class LargeTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    static constexpr int kPieceLimit = 64 * 1024;
    // A word longer than this many bytes is read in pieces of that length.
    static constexpr int kWordLimit = 4096;
    // The marks of a run of attributes are looked for this many bytes around the offset asked for.
    static constexpr qsizetype kAttributeWindow = 4096;

    explicit LargeTextAccessible(LargeTextView* view);

    // Makes Qt's accessibility ask this class for every LargeTextView; more calls change nothing.
    static void install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(QAccessible::Text t) const override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    // A stretch of the text in bytes.
    struct Span {
        qsizetype from = 0;
        qsizetype to = 0;
    };
    LargeTextView* view() const;
    // The stretch of the given kind that holds a byte offset, and the ones before and after it; an
    // empty span at the text's start or end when there is none.
    Span spanAt(qsizetype byte, QAccessible::TextBoundaryType type) const;
    Span spanBefore(const Span& at, QAccessible::TextBoundaryType type) const;
    Span spanAfter(const Span& at, QAccessible::TextBoundaryType type) const;
    Span wordAt(qsizetype byte) const;
    QString answer(const Span& span, int* startOffset, int* endOffset) const;
};

} // namespace qev::ui
