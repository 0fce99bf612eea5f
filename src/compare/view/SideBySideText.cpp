#include "compare/view/SideBySideText.h"

#include <algorithm>
#include <cstring>

namespace qev::compare {
namespace {

// Lines [from, to) of one side, by their numbers in its own text.
struct LineRange {
    int from = 0;
    int to = 0;
};

struct Block {
    LineRange first;
    LineRange second;
};

// Empty lines put in before a line of one side.
struct Gap {
    int line = 0;
    int count = 0;
    ByteRange placed;        // the gap's bytes in the aligned text
    qsizetype ownOffset = 0; // the start of its line in the side's own text
};

QString attributeOf(const QString& path) {
    const qsizetype at = path.lastIndexOf(QStringLiteral("/@"));
    if (at < 0)
        return {};
    const QString name = path.mid(at + 2);
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// The lines a difference takes on the side that holds it.
LineRange linesOf(const ElementPlace& place, DifferenceKind kind) {
    if (kind == DifferenceKind::ChangedText || kind == DifferenceKind::MissingElement ||
        kind == DifferenceKind::ExtraElement)
        return {place.firstLine, place.lastLine + 1};
    return {place.firstLine, place.firstLine + 1}; // a start tag's line
}

// Where what one side lacks would be: before the element that follows, else before its parent's end
// tag (after the parent, when that is written on one line).
int insertionLine(const ElementPlace& where, int depth) {
    if (where.depth == depth - 1)
        return where.hasChildren ? where.lastLine : where.lastLine + 1;
    return where.firstLine;
}

// Inserts the gaps' empty lines in place and says where each went: the text grows once and its lines
// move back from the end, so that no second copy of it is held.
void insertGaps(QByteArray& text, std::vector<Gap>& gaps) {
    if (gaps.empty())
        return;
    // Where each gap goes in the text as it is.
    qsizetype at = 0;
    int line = 0;
    qsizetype added = 0;
    const qsizetype size = text.size();
    for (Gap& gap : gaps) {
        while (line < gap.line && at < size) {
            const auto* lf =
                static_cast<const char*>(std::memchr(text.constData() + at, '\n', std::size_t(size - at)));
            at = lf ? lf - text.constData() + 1 : size;
            ++line;
        }
        gap.ownOffset = at;
        gap.placed.start = at + added;
        added += gap.count;
        gap.placed.end = at + added;
    }
    text.resize(size + added);
    char* data = text.data();
    // From the last gap back: the text after it moves by the lines of every gap up to it.
    qsizetype end = size;
    for (auto gap = gaps.rbegin(); gap != gaps.rend(); ++gap) {
        const qsizetype shift = gap->placed.end - gap->ownOffset;
        std::memmove(data + gap->ownOffset + shift, data + gap->ownOffset, std::size_t(end - gap->ownOffset));
        std::memset(data + gap->placed.start, '\n', std::size_t(gap->count));
        end = gap->ownOffset;
    }
}

// Offsets and line numbers of a side's own text moved past its gaps.
class Shift {
public:
    explicit Shift(const std::vector<Gap>& gaps) : gaps_(gaps) {
        qsizetype total = 0;
        for (const Gap& gap : gaps) {
            total += gap.count;
            added_.push_back(total);
        }
    }
    // The gaps put in at a line start stand before it: an offset at or after that start moves.
    qsizetype offset(qsizetype own) const {
        if (own < 0)
            return own;
        const auto after = std::upper_bound(gaps_.begin(), gaps_.end(), own,
                                            [](qsizetype o, const Gap& gap) { return o < gap.ownOffset; });
        return own + addedBefore(after);
    }
    int line(int own) const {
        const auto after = std::upper_bound(gaps_.begin(), gaps_.end(), own,
                                            [](int l, const Gap& gap) { return l < gap.line; });
        return own + int(addedBefore(after));
    }
    ByteRange range(ByteRange own) const { return {offset(own.start), offset(own.end)}; }

private:
    qsizetype addedBefore(std::vector<Gap>::const_iterator after) const {
        return after == gaps_.begin() ? 0 : added_[std::size_t(after - gaps_.begin() - 1)];
    }
    const std::vector<Gap>& gaps_;
    std::vector<qsizetype> added_;
};

} // namespace

SideBySideText alignDocuments(LaidOutDocument first, LaidOutDocument second,
                              const std::vector<XmlDifference>& differences) {
    const std::size_t n = differences.size();
    // Each difference's lines on both sides, where both are known.
    std::vector<Block> ranges(n);
    std::vector<bool> placed(n, false);
    for (std::size_t k = 0; k < n; ++k) {
        const XmlDifference& d = differences[k];
        const ElementPlace& p1 = first.places[k];
        const ElementPlace& p2 = second.places[k];
        if (!p1.found() || !p2.found())
            continue;
        placed[k] = true;
        if (d.kind == DifferenceKind::MissingElement) {
            const int at = insertionLine(p2, p1.depth);
            ranges[k] = {linesOf(p1, d.kind), {at, at}};
        } else if (d.kind == DifferenceKind::ExtraElement) {
            const int at = insertionLine(p1, p2.depth);
            ranges[k] = {{at, at}, linesOf(p2, d.kind)};
        } else {
            ranges[k] = {linesOf(p1, d.kind), linesOf(p2, d.kind)};
        }
    }
    // Blocks in the order of the first side; differences that overlap on either side make one.
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < n; ++k)
        if (placed[k])
            order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return std::pair(ranges[x].first.from, ranges[x].second.from) <
               std::pair(ranges[y].first.from, ranges[y].second.from);
    });
    std::vector<Block> blocks;
    for (const std::size_t k : order) {
        Block r = ranges[k];
        if (!blocks.empty()) {
            Block& last = blocks.back();
            if (r.first.from < last.first.to || r.second.from < last.second.to) {
                last.first.to = std::max(last.first.to, r.first.to);
                last.second.to = std::max(last.second.to, r.second.to);
                continue;
            }
        }
        blocks.push_back(r);
    }
    // Kept in order on both sides whatever the report said: a block starts where the one before ends.
    for (std::size_t b = 1; b < blocks.size(); ++b) {
        Block& block = blocks[b];
        block.first.from = std::max(block.first.from, blocks[b - 1].first.to);
        block.first.to = std::max(block.first.to, block.first.from);
        block.second.from = std::max(block.second.from, blocks[b - 1].second.to);
        block.second.to = std::max(block.second.to, block.second.from);
    }

    // Within an equal stretch, an element that does not count may take more lines on one side: the
    // ignored elements of a stretch are paired in order, when both sides hold as many, and level too.
    {
        std::vector<Block> withIgnored;
        std::size_t i1 = 0, i2 = 0;
        const auto& ignored1 = first.ignoredLines;
        const auto& ignored2 = second.ignoredLines;
        const auto stretch = [&](int from1, int to1, int from2, int to2) {
            while (i1 < ignored1.size() && ignored1[i1].first < from1)
                ++i1;
            while (i2 < ignored2.size() && ignored2[i2].first < from2)
                ++i2;
            std::size_t e1 = i1, e2 = i2;
            while (e1 < ignored1.size() && ignored1[e1].second < to1)
                ++e1;
            while (e2 < ignored2.size() && ignored2[e2].second < to2)
                ++e2;
            if (e1 - i1 == e2 - i2)
                for (; i1 < e1; ++i1, ++i2)
                    withIgnored.push_back({{ignored1[i1].first, ignored1[i1].second + 1},
                                           {ignored2[i2].first, ignored2[i2].second + 1}});
            i1 = e1;
            i2 = e2;
        };
        int c1 = 0, c2 = 0;
        for (const Block& block : blocks) {
            stretch(c1, block.first.from, c2, block.second.from);
            withIgnored.push_back(block);
            c1 = block.first.to;
            c2 = block.second.to;
        }
        stretch(c1, first.lineCount, c2, second.lineCount);
        blocks = std::move(withIgnored);
    }

    // Equal stretches and blocks alike end level: the shorter side gets a gap at its end.
    std::vector<Gap> gaps1, gaps2;
    const auto level = [&](int end1, int length1, int end2, int length2) {
        if (length1 < length2)
            gaps1.push_back({end1, length2 - length1, {}});
        else if (length2 < length1)
            gaps2.push_back({end2, length1 - length2, {}});
    };
    int c1 = 0, c2 = 0;
    for (const Block& block : blocks) {
        level(block.first.from, block.first.from - c1, block.second.from, block.second.from - c2);
        level(block.first.to, block.first.to - block.first.from, block.second.to,
              block.second.to - block.second.from);
        c1 = block.first.to;
        c2 = block.second.to;
    }
    level(first.lineCount, first.lineCount - c1, second.lineCount, second.lineCount - c2);

    SideBySideText out;
    insertGaps(first.text, gaps1);
    out.first.text = std::move(first.text);
    insertGaps(second.text, gaps2);
    out.second.text = std::move(second.text);
    // What was reserved for the layout and not taken goes back.
    out.first.text.squeeze();
    out.second.text.squeeze();
    const Shift shift1(gaps1), shift2(gaps2);
    int gapLines = 0;
    for (const Gap& gap : gaps1)
        gapLines += gap.count;
    out.lineCount = first.lineCount + gapLines;

    for (const Gap& gap : gaps1)
        out.first.rowMarks.push_back({gap.placed.start, gap.placed.end, GapLines});
    for (const Gap& gap : gaps2)
        out.second.rowMarks.push_back({gap.placed.start, gap.placed.end, GapLines});
    const auto mark = [](std::vector<ui::TextMark>& marks, ByteRange range, MarkStyle style) {
        if (range.start >= 0 && range.end >= range.start)
            marks.push_back({range.start, range.end, style});
    };
    const auto attributeRange = [](const ElementPlace& place, const QString& name) {
        const std::string wanted = name.toStdString();
        for (const AttributePlace& attribute : place.attributes)
            if (attribute.localName == wanted)
                return attribute.range;
        return ByteRange{-1, -1};
    };
    out.differences.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        const XmlDifference& d = differences[k];
        const ElementPlace& p1 = first.places[k];
        const ElementPlace& p2 = second.places[k];
        AlignedDifference& shown = out.differences[k];
        if (p1.found())
            shown.firstSelection = shift1.range({p1.tagStart, p1.tagEnd});
        if (p2.found())
            shown.secondSelection = shift2.range({p2.tagStart, p2.tagEnd});
        // On the side that holds it: the other side's gap for it starts on the same line.
        if (p2.found() && (d.kind == DifferenceKind::ExtraElement || !p1.found()))
            shown.line = shift2.line(p2.firstLine);
        else if (p1.found())
            shown.line = shift1.line(p1.firstLine);
        const bool holdsFirst = d.kind != DifferenceKind::ExtraElement;
        const bool holdsSecond = d.kind != DifferenceKind::MissingElement;
        const MarkStyle rows = d.kind == DifferenceKind::MissingElement ? FirstOnlyLines
                               : d.kind == DifferenceKind::ExtraElement ? SecondOnlyLines
                                                                        : ChangedLines;
        const auto rowRange = [&](const ElementPlace& place) -> ByteRange {
            const LineRange lines = linesOf(place, d.kind);
            return lines.to - lines.from > 1 ? ByteRange{place.tagStart, place.end}
                                             : ByteRange{place.tagStart, place.tagStart};
        };
        if (holdsFirst && p1.found())
            mark(out.first.rowMarks, shift1.range(rowRange(p1)), rows);
        if (holdsSecond && p2.found())
            mark(out.second.rowMarks, shift2.range(rowRange(p2)), rows);
        switch (d.kind) {
        case DifferenceKind::ChangedText:
            if (p1.found())
                mark(out.first.spanMarks, shift1.range(p1.text), ChangedSpan);
            if (p2.found())
                mark(out.second.spanMarks, shift2.range(p2.text), ChangedSpan);
            break;
        case DifferenceKind::ChangedAttribute:
        case DifferenceKind::MissingAttribute:
        case DifferenceKind::ExtraAttribute: {
            const QString name = attributeOf(d.path);
            const MarkStyle style = d.kind == DifferenceKind::ChangedAttribute   ? ChangedSpan
                                    : d.kind == DifferenceKind::MissingAttribute ? FirstOnlySpan
                                                                                 : SecondOnlySpan;
            if (p1.found() && d.kind != DifferenceKind::ExtraAttribute)
                mark(out.first.spanMarks, shift1.range(attributeRange(p1, name)), style);
            if (p2.found() && d.kind != DifferenceKind::MissingAttribute)
                mark(out.second.spanMarks, shift2.range(attributeRange(p2, name)), style);
            break;
        }
        case DifferenceKind::ChangedNamespace:
            if (p1.found())
                mark(out.first.spanMarks, shift1.range({p1.tagStart + 1, p1.nameEnd}), ChangedSpan);
            if (p2.found())
                mark(out.second.spanMarks, shift2.range({p2.tagStart + 1, p2.nameEnd}), ChangedSpan);
            break;
        case DifferenceKind::MissingElement:
        case DifferenceKind::ExtraElement:
            break;
        }
    }
    // Two differences of one element (two of its attributes) colour its row once.
    for (std::vector<ui::TextMark>* marks : {&out.first.rowMarks, &out.second.rowMarks}) {
        std::stable_sort(marks->begin(), marks->end(),
                         [](const ui::TextMark& a, const ui::TextMark& b) { return a.start < b.start; });
        marks->erase(std::unique(marks->begin(), marks->end(),
                                 [](const ui::TextMark& a, const ui::TextMark& b) {
                                     return a.start == b.start && a.end == b.end && a.style == b.style;
                                 }),
                     marks->end());
    }
    for (const ByteRange& range : first.ignored)
        mark(out.first.spanMarks, shift1.range(range), IgnoredSpan);
    for (const ByteRange& range : second.ignored)
        mark(out.second.spanMarks, shift2.range(range), IgnoredSpan);
    return out;
}

} // namespace qev::compare
