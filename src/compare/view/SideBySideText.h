// Two laid-out documents aligned line for line, with every difference of their comparison marked: the
// shorter side of an equal stretch or of a difference gets empty lines (gaps), so that line n of one
// side stands beside line n of the other.
#pragma once

#include "compare/XmlDifference.h"
#include "compare/view/DocumentLayout.h"
#include "platform/ui/TextMarks.h"

#include <QByteArray>
#include <vector>

namespace qev::compare {

// The marks' styles, by index into the styles the view makes from its palette (DifferenceColours).
enum MarkStyle : std::uint16_t {
    ChangedLines,    // rows of what differs on both sides
    FirstOnlyLines,  // rows of what only the first holds
    SecondOnlyLines, // rows of what only the second holds
    GapLines,        // the empty lines that stand for what the other side holds
    ChangedSpan,     // the changed text, attribute or name within a row
    FirstOnlySpan,   // an attribute only the first holds
    SecondOnlySpan,  // an attribute only the second holds
    IgnoredSpan,     // what does not count: greyed
    MarkStyleCount
};

struct AlignedSide {
    QByteArray text;
    std::vector<ui::TextMark> rowMarks;
    std::vector<ui::TextMark> spanMarks;
};

// Where one difference shows on each side, in the aligned texts.
struct AlignedDifference {
    ByteRange firstSelection{-1, -1}; // its start tag, or that of where it would be; -1 where unknown
    ByteRange secondSelection{-1, -1};
    int line = -1; // the aligned line it begins on
};

struct SideBySideText {
    AlignedSide first;
    AlignedSide second;
    int lineCount = 0; // lines of each side
    std::vector<AlignedDifference> differences;
};

// `first` and `second` hold one place per difference (its firstPosition and secondPosition).
SideBySideText alignDocuments(LaidOutDocument first, LaidOutDocument second,
                              const std::vector<XmlDifference>& differences);

} // namespace qev::compare
