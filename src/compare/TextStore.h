// The texts of a compact tree, each kept whole with its length before it, in blocks that are never
// moved: a growing store is never copied, and at most a block is held unused.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qev::compare {

class TextStore {
public:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu; // the place of every empty text

    // Where the text is kept from now on.
    std::uint32_t store(std::string_view text);
    std::string_view text(std::uint32_t place) const;

private:
    static constexpr unsigned kShift = 16; // a place is its block and the offset in it
    static constexpr std::uint32_t kBlockSize = 1u << kShift;
    std::vector<std::unique_ptr<char[]>> blocks_; // a longer text has a block of its own
    std::uint32_t used_ = kBlockSize;             // in the last block of ordinary size
    std::uint32_t last_ = 0;                      // that block's index
};

} // namespace qev::compare
