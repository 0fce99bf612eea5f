// Pairs the child elements of two matched elements: equal subtrees by their hashes (common start
// and end, then those found once on each side, in order), the rest by name in order; what stays
// unpaired is missing from, or extra in, the second document.
#pragma once

#include <cstdint>
#include <vector>

namespace qev::compare {

class SiblingAlignment {
public:
    struct Item {
        std::uint64_t hash;
        std::uint32_t local;
    };
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
    // Indices into the two lists, in order; kAbsent on the side that lacks the element.
    struct Step {
        std::uint32_t first;
        std::uint32_t second;
    };

    static std::vector<Step> align(const std::vector<Item>& first, const std::vector<Item>& second);

private:
    SiblingAlignment(const std::vector<Item>& first, const std::vector<Item>& second)
        : a_(first), b_(second) {}
    void alignRange(std::uint32_t aLo, std::uint32_t aHi, std::uint32_t bLo, std::uint32_t bHi, int depth);
    std::vector<Step> uniqueAnchors(std::uint32_t aLo, std::uint32_t aHi, std::uint32_t bLo,
                                    std::uint32_t bHi) const;
    void pairByName(std::uint32_t aLo, std::uint32_t aHi, std::uint32_t bLo, std::uint32_t bHi);

    const std::vector<Item>& a_;
    const std::vector<Item>& b_;
    std::vector<Step> steps_;
};

} // namespace qev::compare
