/*
 * Gives each distinct string, and each pair of namespace and local name, a number counting up from
 * 0, so equal names can be compared as integers. A number doubles as the index of its entry, so
 * entries must never be removed or reordered.
 */
#include "compare/NameTable.h"

namespace qev::compare {

std::uint32_t NameTable::intern(std::deque<std::string>& strings,
                                std::unordered_map<std::string_view, std::uint32_t>& ids,
                                std::string_view text) {
    if (const auto found = ids.find(text); found != ids.end())
        return found->second;
    const auto id = static_cast<std::uint32_t>(strings.size());
    strings.emplace_back(text);
    // The key must view the stored copy, not the argument, whose characters may be gone after the
    // call.
    ids.emplace(strings.back(), id);
    return id;
}

std::uint32_t NameTable::localId(std::string_view localName) {
    return intern(locals_, localIds_, localName);
}

std::uint32_t NameTable::qualifiedId(std::string_view namespaceUri, std::string_view localName) {
    const std::uint32_t uri = namespaceId(namespaceUri);
    const std::uint32_t local = localId(localName);
    const std::uint64_t key = std::uint64_t{uri} << 32 | local;
    if (const auto found = qualifiedIds_.find(key); found != qualifiedIds_.end())
        return found->second;
    const auto id = static_cast<std::uint32_t>(qualified_.size());
    qualified_.push_back({uri, local});
    qualifiedIds_.emplace(key, id);
    return id;
}

} // namespace qev::compare
