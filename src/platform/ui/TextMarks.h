// Marks drawn over a LargeTextView's text: backgrounds of whole rows and styled stretches within rows,
// looked up for the visible rows only.
#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace qev::ui {

// How a mark is drawn; an invalid colour draws nothing of that part.
struct TextMarkStyle {
    QColor background; // the rows' (for a row mark) or the characters' background
    QColor foreground; // the characters' colour
    QColor underline;  // a line under the characters, for a mark that stays seen without its colour
    QColor edge;       // a bar at the left edge of a marked row, likewise
    QString name;      // what the mark means, in words, among the text's attributes for assistive technology
};

// A stretch of the text in bytes, [start, end), and the index of its style.
struct TextMark {
    qsizetype start = 0;
    qsizetype end = 0;
    std::uint16_t style = 0;
};

class TextMarks {
public:
    TextMarks() = default;
    // Row marks colour every row that shows a byte of [start, end) (an empty one, the row at start);
    // span marks style their characters. Either list may come in any order and overlap.
    TextMarks(std::vector<TextMarkStyle> styles, std::vector<TextMark> rows, std::vector<TextMark> spans);

    // New colours for the same marks (the palette changed); one style per index the marks use.
    void setStyles(std::vector<TextMarkStyle> styles) { styles_ = std::move(styles); }

    bool isEmpty() const { return rows_.marks.empty() && spans_.marks.empty(); }
    const TextMarkStyle& style(const TextMark& mark) const { return styles_[mark.style]; }
    // The marks that touch the bytes [from, to), in the order of their starts.
    std::vector<TextMark> rowMarksIn(qsizetype from, qsizetype to) const { return in(rows_, from, to); }
    std::vector<TextMark> spanMarksIn(qsizetype from, qsizetype to) const { return in(spans_, from, to); }

private:
    struct Sorted {
        std::vector<TextMark> marks;   // by start
        std::vector<qsizetype> maxEnd; // the largest end among marks[0..i]
    };
    static Sorted sorted(std::vector<TextMark> marks);
    static std::vector<TextMark> in(const Sorted& list, qsizetype from, qsizetype to);

    std::vector<TextMarkStyle> styles_;
    Sorted rows_;
    Sorted spans_;
};

} // namespace qev::ui
