/*
 * Breaks a UTF-8 text into display rows of a fixed column width without storing every row. rowAt()
 * computes one row from its start; indexOneRow() chains such rows forward and records the start of
 * every kCheckpointEvery-th as a checkpoint. build() advances this by a byte budget, while
 * rowStart() and rowOf() advance it as far as their answer needs, and lookups then walk on from
 * the checkpoint before. A new text or width discards the index through start().
 */
#include "platform/ui/TextRowIndex.h"

#include <algorithm>

namespace qev::ui {
namespace {

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Expects a length from sequenceLength(). E2 82 AC gives 0x2 << 12 | 0x02 << 6 | 0x2C = U+20AC; a
// lone byte above 0x7F gives U+FFFD.
char32_t decode(const char* p, int length) {
    const auto b0 = static_cast<unsigned char>(p[0]);
    switch (length) {
    case 2:
        return (char32_t(b0 & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
        return (char32_t(b0 & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    case 4:
        return (char32_t(b0 & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
    default:
        return b0 < 0x80 ? b0 : 0xFFFD;
    }
}

} // namespace

// offsets holds one entry per UTF-16 unit and a closing one, so an offset past the row is held to
// the text's length. An offset inside a character gives the index after it.
int TextRowIndex::RowText::indexOf(qsizetype offset) const {
    const auto it = std::lower_bound(offsets.begin(), offsets.end(), offset);
    return static_cast<int>(std::min<qsizetype>(it - offsets.begin(), text.size()));
}

char32_t TextRowIndex::codePoint(const char* data, int length) {
    return decode(data, length);
}

// Needs at least one byte. C0, C1 and F5 to FF start no valid sequence, and like a stray or
// cut-off one they count as a single byte, so a walk over damaged text still advances.
int TextRowIndex::sequenceLength(const char* data, qsizetype available) {
    const auto lead = static_cast<unsigned char>(data[0]);
    int length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length > available)
        return 1;
    for (int i = 1; i < length; ++i)
        if (!isContinuation(data[i]))
            return 1;
    return length;
}

void TextRowIndex::reset(const SharedBytes& text, int columns) {
    text_ = text;
    columns_ = std::max(columns, 1);
    start();
}

void TextRowIndex::setColumns(int columns) {
    columns = std::max(columns, 1);
    if (columns == columns_)
        return;
    columns_ = columns;
    start();
}

void TextRowIndex::start() {
    checkpoints_.clear();
    builtRows_ = 0;
    buildOffset_ = 0;
    releasedTo_ = 0;
    complete_ = false;
}

// A checkpoint is pushed before its row is counted, so checkpoint k is the start of row k *
// kCheckpointEvery. The last row leaves buildOffset_ at its own start.
void TextRowIndex::indexOneRow() {
    if (builtRows_ % kCheckpointEvery == 0)
        checkpoints_.push_back(buildOffset_);
    ++builtRows_;
    const Row row = rowAt(buildOffset_);
    if (row.next < 0)
        complete_ = true;
    else
        buildOffset_ = row.next;
}

bool TextRowIndex::build(qsizetype budget) {
    const qsizetype until = buildOffset_ + budget;
    while (!complete_ && buildOffset_ < until)
        indexOneRow();
    // The final empty row after a closing line break starts at the very end.
    while (!complete_ && buildOffset_ >= text_.size())
        indexOneRow();
    // On completion buildOffset_ still points to the last row's start, hence the text size.
    releasedTo_ = text_.releaseBehind(releasedTo_, complete_ ? text_.size() : buildOffset_);
    return complete_;
}

// Extrapolates from the average so far: 100 rows in 4000 bytes of a 100000-byte text give 2500.
// While incomplete, at least one more row is still to come.
qsizetype TextRowIndex::estimatedRowCount() const {
    if (complete_ || buildOffset_ == 0)
        return std::max<qsizetype>(builtRows_, 1);
    const double perByte = double(builtRows_) / double(buildOffset_);
    return std::max<qsizetype>(builtRows_ + 1, qsizetype(perByte * double(text_.size())));
}

qsizetype TextRowIndex::estimatedRowOf(qsizetype offset) const {
    offset = std::clamp<qsizetype>(offset, 0, text_.size());
    if (builtRows_ == 0)
        return 0;
    if (offset < indexedTo())
        return knownRowOf(offset);
    const double perByte = double(builtRows_) / double(buildOffset_);
    return builtRows_ + qsizetype(perByte * double(offset - buildOffset_));
}

qsizetype TextRowIndex::rowCount() {
    buildAll();
    return builtRows_;
}

qsizetype TextRowIndex::rowStart(qsizetype row) {
    while (!complete_ && builtRows_ <= row)
        indexOneRow();
    row = std::clamp<qsizetype>(row, 0, builtRows_ - 1);
    qsizetype start = checkpoints_[size_t(row / kCheckpointEvery)];
    for (qsizetype i = row % kCheckpointEvery; i > 0; --i)
        start = rowAt(start).next;
    return start;
}

qsizetype TextRowIndex::rowOf(qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, text_.size());
    while (!complete_ && buildOffset_ <= offset)
        indexOneRow();
    return knownRowOf(offset);
}

qsizetype TextRowIndex::knownRowOf(qsizetype offset) const {
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset);
    const auto checkpoint = std::max<qsizetype>(after - checkpoints_.begin() - 1, 0);
    qsizetype row = checkpoint * kCheckpointEvery;
    qsizetype start = checkpoints_[size_t(checkpoint)];
    for (;;) {
        const qsizetype next = rowAt(start).next;
        // A line break belongs to the row it ends, so an offset on it stays there, while an offset
        // equal to next belongs to the following row.
        if (next < 0 || next > offset)
            return row;
        start = next;
        ++row;
    }
}

TextRowIndex::Row TextRowIndex::rowAt(qsizetype start) const {
    const char* p = text_.constData();
    const qsizetype n = text_.size();
    // The empty row of an empty text, or the one after a closing line break.
    if (start >= n)
        return {n, n, -1};
    qsizetype column = 0;
    qsizetype afterBlank = -1;
    qsizetype i = start;
    while (i < n) {
        const char c = p[i];
        if (c == '\n')
            return {start, i, i + 1};
        if (c == '\r')
            return {start, i, (i + 1 < n && p[i + 1] == '\n') ? i + 2 : i + 1};
        const qsizetype width = c == '\t' ? kTabColumns - column % kTabColumns : 1;
        const bool blank = c == ' ' || c == '\t';
        // The test i > start puts at least one character in each row; a tab wider than the row
        // would otherwise be cut at its own start without end.
        if (column + width > columns_ && i > start) {
            // A blank that does not fit still ends its row; otherwise break after the last blank.
            if (blank)
                return {start, i + 1, i + 1};
            // With 10 columns, "hello brave" overflows at the final e; the cut falls at byte 6,
            // after the blank, and "brave" starts the next row.
            const qsizetype cut = afterBlank > start ? afterBlank : i;
            return {start, cut, cut};
        }
        column += width;
        i += static_cast<unsigned char>(c) < 0x80 ? 1 : sequenceLength(p + i, n - i);
        if (blank)
            afterBlank = i;
    }
    return {start, n, -1};
}

TextRowIndex::RowText TextRowIndex::rowText(const Row& row) const {
    RowText out;
    const char* p = text_.constData();
    out.text.reserve(row.end - row.start);
    out.offsets.reserve(size_t(row.end - row.start) + 1);
    for (qsizetype i = row.start; i < row.end;) {
        const int length = sequenceLength(p + i, row.end - i);
        const char32_t code = decode(p + i, length);
        if (code >= 0x10000) {
            const char32_t units[] = {code};
            out.text += QString::fromUcs4(units, 1);
            out.offsets.push_back(i);
            out.offsets.push_back(i);
        } else {
            // Control characters other than the tab would draw as nothing; show them as a box.
            out.text += (code < 0x20 && code != '\t') ? QChar(0xFFFD) : QChar(char16_t(code));
            out.offsets.push_back(i);
        }
        i += length;
    }
    out.offsets.push_back(row.end);
    return out;
}

qsizetype TextRowIndex::nextBoundary(qsizetype offset) const {
    const qsizetype n = text_.size();
    if (offset >= n)
        return n;
    const char* p = text_.constData();
    // CR LF counts as one step, as in rowAt(), so stepping does not stop between the two.
    if (p[offset] == '\r' && offset + 1 < n && p[offset + 1] == '\n')
        return offset + 2;
    return offset + sequenceLength(p + offset, n - offset);
}

qsizetype TextRowIndex::previousBoundary(qsizetype offset) const {
    if (offset <= 0)
        return 0;
    const char* p = text_.constData();
    if (p[offset - 1] == '\n' && offset >= 2 && p[offset - 2] == '\r')
        return offset - 2;
    // Back over continuation bytes to a lead byte whose sequence reaches here.
    for (qsizetype back = 2; back <= 4 && offset - back >= 0; ++back)
        if (isContinuation(p[offset - back + 1]) &&
            sequenceLength(p + offset - back, text_.size() - (offset - back)) == back)
            return offset - back;
    // Reached for ASCII and stray bytes. After E2 82 AC the loop fails at 2 bytes back, since 82
    // is no lead byte, and returns at 3.
    return offset - 1;
}

} // namespace qev::ui
