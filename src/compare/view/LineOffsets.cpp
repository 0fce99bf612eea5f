/*
 * Indexes a text by keeping the start of every 64th line, so that a lookup jumps to the nearest
 * such checkpoint and scans at most a few dozen lines for LFs. The constructor makes the one full
 * pass; lineOf and startOf then read the same checkpoints in opposite directions.
 */
#include "compare/view/LineOffsets.h"

#include <algorithm>
#include <cstring>

namespace qev::compare {

LineOffsets::LineOffsets(QByteArrayView text) : text_(text) {
    const char* data = text.data();
    const qsizetype size = text.size();
    checkpoints_.push_back(0);
    qsizetype at = 0;
    int line = 0;
    while (at < size) {
        const auto* lf = static_cast<const char*>(std::memchr(data + at, '\n', std::size_t(size - at)));
        if (!lf)
            break;
        at = lf - data + 1;
        if (++line % kEvery == 0)
            checkpoints_.push_back(at);
    }
}

int LineOffsets::lineOf(qsizetype offset) const {
    offset = std::clamp<qsizetype>(offset, 0, text_.size());
    // upper_bound finds the first checkpoint past the offset, so the one before it starts at or
    // before the offset.
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset);
    const auto checkpoint = std::size_t(after - checkpoints_.begin() - 1);
    int line = int(checkpoint) * kEvery;
    for (qsizetype at = checkpoints_[checkpoint]; at < offset;) {
        // The search stops short of the offset, so an LF standing exactly there still counts to
        // the line it ends.
        const auto* lf =
            static_cast<const char*>(std::memchr(text_.data() + at, '\n', std::size_t(offset - at)));
        if (!lf)
            break;
        at = lf - text_.data() + 1;
        ++line;
    }
    return line;
}

qsizetype LineOffsets::startOf(int line) const {
    if (line <= 0)
        return 0;
    const auto checkpoint = std::min<std::size_t>(std::size_t(line / kEvery), checkpoints_.size() - 1);
    qsizetype at = checkpoints_[checkpoint];
    for (int skip = line - int(checkpoint) * kEvery; skip > 0 && at < text_.size(); --skip) {
        const auto* lf =
            static_cast<const char*>(std::memchr(text_.data() + at, '\n', std::size_t(text_.size() - at)));
        if (!lf)
            return text_.size();
        at = lf - text_.data() + 1;
    }
    return at;
}

} // namespace qev::compare
