/*
 * Converts line and column positions to byte offsets by visiting them in sorted order with a
 * cursor that only moves forward. Results go back under the original indexes, so the caller's
 * order is kept.
 */
#include "compare/PositionOffsets.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace qev::compare {

std::vector<qsizetype> offsetsOf(QByteArrayView utf8, const std::vector<DocumentPosition>& positions) {
    std::vector<qsizetype> offsets(positions.size(), -1);
    std::vector<std::size_t> order(positions.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return std::pair(positions[x].line, positions[x].column) <
               std::pair(positions[y].line, positions[y].column);
    });
    const char* data = utf8.data();
    const qsizetype size = utf8.size();
    qsizetype at = utf8.startsWith("\xEF\xBB\xBF") ? 3 : 0; // the parser counts no column for it
    int line = 1;
    int column = 1;
    for (const std::size_t k : order) {
        const DocumentPosition wanted = positions[k];
        if (wanted.line < 1 || wanted.column < 1)
            continue;
        while (at < size && line < wanted.line) {
            const auto* lf =
                static_cast<const char*>(std::memchr(data + at, '\n', static_cast<std::size_t>(size - at)));
            if (!lf) {
                at = size;
                break;
            }
            at = lf - data + 1;
            ++line;
            column = 1;
        }
        // The text has fewer lines than wanted; the offset stays -1.
        if (line != wanted.line)
            continue;
        while (at < size && column < wanted.column && data[at] != '\n') {
            // Steps over a lead byte and its continuation bytes as one column: after a two-byte
            // character at the start of a line, column 2 is two bytes in.
            ++at;
            while (at < size && (static_cast<unsigned char>(data[at]) & 0xC0) == 0x80)
                ++at;
            ++column;
        }
        // In "ab" plus LF, column 3 is the LF itself and column 4 stays -1.
        if (column == wanted.column && at < size)
            offsets[k] = at;
    }
    return offsets;
}

qsizetype startTagEnd(QByteArrayView utf8, qsizetype offset) {
    // Lets the -1 of offsetsOf() pass through unchanged.
    if (offset < 0 || offset >= utf8.size() || utf8[offset] != '<')
        return offset;
    const qsizetype close = utf8.indexOf('>', offset);
    return close < 0 ? offset : close + 1;
}

} // namespace qev::compare
