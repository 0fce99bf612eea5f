/*
 * Converts between byte offsets and UTF-16 positions by walking on from an earlier checkpoint.
 * reset() only drops the old table; the first conversion or count builds it in one pass over the
 * text. characterAt() picks its checkpoint by division, byteAt() by binary search, and both then
 * step with unitsAt(), the same rule build() counts with. textBetween() needs no checkpoints and
 * so starts no build.
 */
#include "platform/ui/TextCharacterIndex.h"

#include "platform/ui/TextRowIndex.h"

#include <algorithm>
#include <cstring>

namespace qev::ui {
namespace {

// True when none of the bytes has its high bit set; eight at a time.
bool allAscii(const char* p, qsizetype n) {
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        // Copied because p + i need not be aligned for a 64-bit read.
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

// Code units of the character at p, and its byte length through `length`.
int unitsAt(const char* p, qsizetype available, int& length) {
    if (static_cast<unsigned char>(p[0]) < 0x80) {
        length = 1;
        return 1;
    }
    length = TextRowIndex::sequenceLength(p, available);
    // Four bytes encode a code point above U+FFFF, which UTF-16 stores as a surrogate pair.
    return length == 4 ? 2 : 1;
}

} // namespace

void TextCharacterIndex::reset(const SharedBytes& text) {
    text_ = text;
    checkpoints_.clear();
    count_ = -1;
}

void TextCharacterIndex::build() {
    const char* p = text_.constData();
    const qsizetype n = text_.size();
    checkpoints_.clear();
    checkpoints_.reserve(size_t(n / kStride) + 1);
    qsizetype byte = 0, character = 0, released = 0;
    // The second condition gives an empty text its one checkpoint, {0, 0}.
    for (qsizetype target = 0; byte < n || checkpoints_.empty(); target += kStride) {
        checkpoints_.push_back({byte, character});
        const qsizetype end = std::min(n, target + kStride);
        if (byte < end && allAscii(p + byte, end - byte)) {
            character += end - byte;
            byte = end;
        }
        // The last character may run past end, so the next checkpoint then lies after its
        // multiple: a 4-byte character at 4094 puts checkpoint 1 at byte 4098.
        while (byte < end) {
            int length = 1;
            character += unitsAt(p + byte, n - byte, length);
            byte += length;
        }
        released = text_.releaseBehind(released, byte);
    }
    count_ = character;
}

qsizetype TextCharacterIndex::characterCount() {
    if (count_ < 0)
        build();
    return count_;
}

qsizetype TextCharacterIndex::characterAt(qsizetype byteOffset) {
    const qsizetype count = characterCount();
    if (byteOffset >= text_.size())
        return count;
    if (byteOffset <= 0)
        return 0;
    size_t k = size_t(byteOffset / kStride);
    // The checkpoint may lie after the offset, or be missing when a character crossing its
    // multiple ends the text. Stepping back is possible because checkpoint 0 is at byte 0, before
    // any offset that gets here.
    if (k >= checkpoints_.size() || checkpoints_[k].byte > byteOffset)
        --k;
    const char* p = text_.constData();
    qsizetype byte = checkpoints_[k].byte, character = checkpoints_[k].character;
    while (byte < byteOffset) {
        int length = 1;
        const int units = unitsAt(p + byte, text_.size() - byte, length);
        if (byte + length > byteOffset)
            break;
        character += units;
        byte += length;
    }
    return character;
}

qsizetype TextCharacterIndex::byteAt(qsizetype character) {
    const qsizetype count = characterCount();
    if (character >= count)
        return text_.size();
    if (character <= 0)
        return 0;
    const auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), character,
                                        [](qsizetype c, const Checkpoint& k) { return c < k.character; });
    // Checkpoint 0 has character 0 and the character sought is positive here, so there is always
    // an entry before after.
    const Checkpoint& from = *(after - 1);
    const char* p = text_.constData();
    qsizetype byte = from.byte, at = from.character;
    while (byte < text_.size()) {
        int length = 1;
        const int units = unitsAt(p + byte, text_.size() - byte, length);
        // For a pair at 10 and 11, character 11 stops here too, since 10 + 2 > 11, and gives the
        // pair's first byte.
        if (at + units > character)
            break;
        at += units;
        byte += length;
    }
    return byte;
}

QString TextCharacterIndex::textBetween(qsizetype fromByte, qsizetype toByte) const {
    fromByte = std::clamp<qsizetype>(fromByte, 0, text_.size());
    toByte = std::clamp<qsizetype>(toByte, fromByte, text_.size());
    const char* p = text_.constData();
    QString out;
    // Enough without growing: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(toByte - fromByte);
    for (qsizetype i = fromByte; i < toByte;) {
        const int length = TextRowIndex::sequenceLength(p + i, text_.size() - i);
        const char32_t code = TextRowIndex::codePoint(p + i, length);
        if (code >= 0x10000) {
            const char32_t units[] = {code};
            out += QString::fromUcs4(units, 1);
        } else if (code < 0x20 && code != '\t' && code != '\r' && code != '\n') {
            out += QChar(0xFFFD);
        } else {
            out += QChar(char16_t(code));
        }
        i += length;
    }
    return out;
}

} // namespace qev::ui
