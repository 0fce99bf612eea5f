// An array that grows a block at a time: never copied as it grows, never more than a block unused.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qev::compare {

template <typename T, unsigned Shift = 12> class ChunkedArray {
public:
    static constexpr std::uint32_t kBlock = 1u << Shift;

    std::uint32_t size() const { return size_; }
    T& operator[](std::uint32_t i) { return blocks_[i >> Shift][i & (kBlock - 1)]; }
    const T& operator[](std::uint32_t i) const { return blocks_[i >> Shift][i & (kBlock - 1)]; }

    std::uint32_t push_back(const T& value) {
        if ((size_ & (kBlock - 1)) == 0 && (size_ >> Shift) == blocks_.size())
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
        (*this)[size_] = value;
        return size_++;
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::uint32_t size_ = 0;
};

} // namespace qev::compare
