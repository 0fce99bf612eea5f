/*
 * Finds a byte string in a text with a Boyer-Moore-Horspool search over the raw bytes, so offsets
 * in and out count bytes. findBytes() clamps the start and picks the range to look through. The
 * same search template then runs over plain pointers going forward, or over reversed iterators
 * going backward.
 */
#include "platform/ui/TextSearch.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace qev::ui {
namespace {

unsigned char folded(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

// The searcher looks bytes up by hash, so bytes that FoldedEqual takes as equal must hash alike:
// 'A' and 'a' both give 97.
struct FoldedHash {
    size_t operator()(char c) const { return folded(c); }
};
struct FoldedEqual {
    bool operator()(char a, char b) const { return folded(a) == folded(b); }
};

template <class It> It search(It first, It last, It needleFirst, It needleLast, bool matchCase) {
    if (matchCase)
        return std::search(first, last, std::boyer_moore_horspool_searcher(needleFirst, needleLast));
    return std::search(
        first, last,
        std::boyer_moore_horspool_searcher(needleFirst, needleLast, FoldedHash{}, FoldedEqual{}));
}

} // namespace

qsizetype findBytes(QByteArrayView text, QByteArrayView needle, qsizetype from, SearchDirection direction,
                    bool matchCase) {
    if (needle.isEmpty() || needle.size() > text.size())
        return -1;
    const char* begin = text.data();
    const char* end = begin + text.size();
    from = std::clamp<qsizetype>(from, 0, text.size());
    if (direction == SearchDirection::Forward) {
        const char* hit = search(begin + from, end, needle.data(), needle.data() + needle.size(), matchCase);
        return hit == end ? -1 : hit - begin;
    }
    // Backward: the last match that starts before `from` may run past it.
    const char* limit = std::min(end, begin + from - 1 + needle.size());
    // With `from` 0 the limit falls one byte short of the needle's length, so nothing can match.
    if (limit - begin < needle.size())
        return -1;
    using Reverse = std::reverse_iterator<const char*>;
    const Reverse hit = search(Reverse(limit), Reverse(begin), Reverse(needle.data() + needle.size()),
                               Reverse(needle.data()), matchCase);
    // The base of a reversed hit is the match's end in the text: base 7 with a 3-byte needle gives
    // offset 4.
    return hit == Reverse(begin) ? -1 : (hit.base() - begin) - needle.size();
}

} // namespace qev::ui
