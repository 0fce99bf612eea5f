#include "compare/SiblingAlignment.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace qev::compare {
namespace {

// Past this many nested splits the rest is paired by name: the splits are for a few changes among
// many equal siblings, not for two lists with nothing in common.
constexpr int kMaxSplitDepth = 32;
// Gaps this small (first × second) are paired by a plain search.
constexpr std::uint64_t kSmallGap = 64;

} // namespace

std::vector<SiblingAlignment::Step> SiblingAlignment::align(const std::vector<Item>& first,
                                                            const std::vector<Item>& second) {
    SiblingAlignment alignment(first, second);
    alignment.steps_.reserve(std::max(first.size(), second.size()));
    alignment.alignRange(0, static_cast<std::uint32_t>(first.size()), 0,
                         static_cast<std::uint32_t>(second.size()), 0);
    return std::move(alignment.steps_);
}

void SiblingAlignment::alignRange(std::uint32_t aLo, std::uint32_t aHi, std::uint32_t bLo, std::uint32_t bHi,
                                  int depth) {
    while (aLo < aHi && bLo < bHi && a_[aLo].hash == b_[bLo].hash)
        steps_.push_back({aLo++, bLo++});
    std::uint32_t aEnd = aHi;
    std::uint32_t bEnd = bHi;
    while (aEnd > aLo && bEnd > bLo && a_[aEnd - 1].hash == b_[bEnd - 1].hash) {
        --aEnd;
        --bEnd;
    }
    std::vector<Step> anchors;
    if (aLo < aEnd && bLo < bEnd && depth < kMaxSplitDepth)
        anchors = uniqueAnchors(aLo, aEnd, bLo, bEnd);
    if (anchors.empty()) {
        pairByName(aLo, aEnd, bLo, bEnd);
    } else {
        for (const Step& anchor : anchors) {
            alignRange(aLo, anchor.first, bLo, anchor.second, depth + 1);
            steps_.push_back(anchor);
            aLo = anchor.first + 1;
            bLo = anchor.second + 1;
        }
        alignRange(aLo, aEnd, bLo, bEnd, depth + 1);
    }
    for (; aEnd < aHi; ++aEnd, ++bEnd)
        steps_.push_back({aEnd, bEnd});
}

// Subtrees found exactly once on each side, kept in the longest run whose order agrees on both.
std::vector<SiblingAlignment::Step> SiblingAlignment::uniqueAnchors(std::uint32_t aLo, std::uint32_t aHi,
                                                                    std::uint32_t bLo,
                                                                    std::uint32_t bHi) const {
    // Each side's hashes sorted, so that one found once shows as a run of one.
    using Entry = std::pair<std::uint64_t, std::uint32_t>; // hash, index
    const auto unique = [](const std::vector<Item>& items, std::uint32_t lo, std::uint32_t hi) {
        std::vector<Entry> sorted;
        sorted.reserve(hi - lo);
        for (std::uint32_t i = lo; i < hi; ++i)
            sorted.emplace_back(items[i].hash, i);
        std::sort(sorted.begin(), sorted.end());
        std::size_t kept = 0;
        for (std::size_t k = 0; k < sorted.size(); ++k)
            if ((k == 0 || sorted[k - 1].first != sorted[k].first) &&
                (k + 1 == sorted.size() || sorted[k + 1].first != sorted[k].first))
                sorted[kept++] = sorted[k];
        sorted.resize(kept);
        return sorted;
    };
    const std::vector<Entry> inFirst = unique(a_, aLo, aHi);
    const std::vector<Entry> inSecond = unique(b_, bLo, bHi);
    std::vector<Step> candidates;
    for (std::size_t x = 0, y = 0; x < inFirst.size() && y < inSecond.size();) {
        if (inFirst[x].first < inSecond[y].first) {
            ++x;
        } else if (inSecond[y].first < inFirst[x].first) {
            ++y;
        } else {
            candidates.push_back({inFirst[x++].second, inSecond[y++].second});
        }
    }
    // In the order of the first side.
    std::sort(candidates.begin(), candidates.end(),
              [](const Step& l, const Step& r) { return l.first < r.first; });
    if (candidates.empty())
        return {};
    // Longest increasing run of second positions (patience sorting).
    std::vector<std::uint32_t> tails; // index into candidates ending the best run of each length
    std::vector<std::uint32_t> previous(candidates.size(), kAbsent);
    for (std::uint32_t k = 0; k < candidates.size(); ++k) {
        const auto place = std::lower_bound(
            tails.begin(), tails.end(), candidates[k].second,
            [&](std::uint32_t t, std::uint32_t value) { return candidates[t].second < value; });
        if (place != tails.begin())
            previous[k] = *(place - 1);
        if (place == tails.end())
            tails.push_back(k);
        else
            *place = k;
    }
    std::vector<Step> run(tails.size());
    std::uint32_t k = tails.back();
    for (std::size_t n = tails.size(); n > 0; --n) {
        run[n - 1] = candidates[k];
        k = previous[k];
    }
    return run;
}

// In order, each element of the first list with the next one of its name in the second.
void SiblingAlignment::pairByName(std::uint32_t aLo, std::uint32_t aHi, std::uint32_t bLo,
                                  std::uint32_t bHi) {
    std::uint32_t next = bLo;
    const auto pairWith = [&](std::uint32_t i, std::uint32_t j) {
        for (; next < j; ++next)
            steps_.push_back({kAbsent, next});
        steps_.push_back({i, j});
        next = j + 1;
    };
    if (std::uint64_t{aHi - aLo} * (bHi - bLo) <= kSmallGap) {
        for (std::uint32_t i = aLo; i < aHi; ++i) {
            std::uint32_t j = next;
            while (j < bHi && b_[j].local != a_[i].local)
                ++j;
            if (j < bHi)
                pairWith(i, j);
            else
                steps_.push_back({i, kAbsent});
        }
    } else {
        struct Places {
            std::vector<std::uint32_t> at;
            std::size_t cursor = 0;
        };
        std::unordered_map<std::uint32_t, Places> byName;
        for (std::uint32_t j = bLo; j < bHi; ++j)
            byName[b_[j].local].at.push_back(j);
        for (std::uint32_t i = aLo; i < aHi; ++i) {
            const auto found = byName.find(a_[i].local);
            if (found != byName.end()) {
                Places& places = found->second;
                while (places.cursor < places.at.size() && places.at[places.cursor] < next)
                    ++places.cursor;
                if (places.cursor < places.at.size()) {
                    pairWith(i, places.at[places.cursor++]);
                    continue;
                }
            }
            steps_.push_back({i, kAbsent});
        }
    }
    for (; next < bHi; ++next)
        steps_.push_back({kAbsent, next});
}

} // namespace qev::compare
