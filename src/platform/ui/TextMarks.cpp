/*
 * Finds the marks that touch a byte range without scanning the whole list: marks are sorted by
 * start, and next to each stands the furthest end reached so far. A lookup starts at the last mark
 * beginning before the range's end and walks back until that reach no longer passes the range's
 * start.
 */
#include "platform/ui/TextMarks.h"

#include <algorithm>

namespace qev::ui {

TextMarks::TextMarks(std::vector<TextMarkStyle> styles, std::vector<TextMark> rows,
                     std::vector<TextMark> spans)
    : styles_(std::move(styles)), rows_(sorted(std::move(rows))), spans_(sorted(std::move(spans))) {
}

TextMarks::Sorted TextMarks::sorted(std::vector<TextMark> marks) {
    // Stable, so marks with the same start keep the order they were given in.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const TextMark& a, const TextMark& b) { return a.start < b.start; });
    Sorted out;
    out.maxEnd.reserve(marks.size());
    qsizetype reach = -1;
    for (const TextMark& mark : marks) {
        // An empty row mark still marks the row its start is on.
        reach = std::max(reach, std::max(mark.end, mark.start + 1));
        out.maxEnd.push_back(reach);
    }
    out.marks = std::move(marks);
    return out;
}

std::vector<TextMark> TextMarks::in(const Sorted& list, qsizetype from, qsizetype to) {
    // Marks starting before `to`; walked back while an earlier one may still reach `from`.
    const auto last = std::lower_bound(list.marks.begin(), list.marks.end(), std::max(to, from + 1),
                                       [](const TextMark& m, qsizetype offset) { return m.start < offset; });
    std::vector<TextMark> out;
    // For [0, 100), [10, 12), [50, 60) and the range [55, 56), the reach is 100 throughout, so all
    // three are visited and [10, 12) is left out.
    for (auto i = last - list.marks.begin() - 1; i >= 0 && list.maxEnd[std::size_t(i)] > from; --i) {
        const TextMark& mark = list.marks[std::size_t(i)];
        if (std::max(mark.end, mark.start + 1) > from)
            out.push_back(mark);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace qev::ui
