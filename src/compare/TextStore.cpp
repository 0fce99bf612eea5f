/*
 * Packs texts into 64 KiB blocks and names each by one 32-bit place: the block's index in the
 * upper 16 bits, the offset in the lower 16. store() writes a variable-length size followed by the
 * bytes, and text() reads that size back to return a view straight into the block.
 */
#include "compare/TextStore.h"

#include <cstring>
#include <stdexcept>

namespace qev::compare {
namespace {

// The length in 7-bit groups, lowest first, the high bit marking that another follows.
std::size_t putLength(char* at, std::size_t length) {
    // A length of 300 becomes two bytes, 0xAC (44 with the high bit) and 0x02. A length of 0 would
    // still take one byte.
    std::size_t n = 0;
    do {
        const auto group = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
        at[n++] = static_cast<char>(length ? group | 0x80 : group);
    } while (length);
    return n;
}

} // namespace

std::uint32_t TextStore::store(std::string_view text) {
    if (text.empty())
        return kEmpty;
    // Five bytes hold any 35-bit length, so the room is checked before the header's real size is
    // known.
    const std::size_t need = text.size() + 5;
    // The last block index is never handed out, so no place can equal kEmpty.
    if (blocks_.size() >= (std::size_t{1} << (32 - kShift)) - 1)
        throw std::length_error("too many texts to compare");
    char* at = nullptr;
    std::uint32_t place = 0;
    // An oversized text starts its own block at offset 0. last_ and used_ stay as they are, so the
    // ordinary block goes on being filled afterwards.
    if (need > kBlockSize) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(need));
        at = blocks_.back().get();
        place = static_cast<std::uint32_t>(blocks_.size() - 1) << kShift;
    } else {
        if (used_ + need > kBlockSize) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
            last_ = static_cast<std::uint32_t>(blocks_.size() - 1);
            used_ = 0;
        }
        at = blocks_[last_].get() + used_;
        place = last_ << kShift | used_;
    }
    const std::size_t header = putLength(at, text.size());
    std::memcpy(at + header, text.data(), text.size());
    if (need <= kBlockSize)
        used_ += static_cast<std::uint32_t>(header + text.size());
    return place;
}

std::string_view TextStore::text(std::uint32_t place) const {
    if (place == kEmpty)
        return {};
    const char* at = blocks_[place >> kShift].get() + (place & (kBlockSize - 1));
    std::size_t length = 0;
    unsigned shift = 0;
    unsigned char group = 0;
    do {
        group = static_cast<unsigned char>(*at++);
        length |= std::size_t{group & 0x7Fu} << shift;
        shift += 7;
    } while (group & 0x80);
    return {at, length};
}

} // namespace qev::compare
