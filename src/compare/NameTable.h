// Element and attribute names of the two compared documents, each given a number once.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qev::compare {

class NameTable {
public:
    // A local name, whatever its namespace.
    std::uint32_t localId(std::string_view localName);
    // A namespace URI (empty: none).
    std::uint32_t namespaceId(std::string_view namespaceUri) { return intern(uris_, uriIds_, namespaceUri); }
    // A local name in a namespace.
    std::uint32_t qualifiedId(std::string_view namespaceUri, std::string_view localName);

    std::uint32_t localOf(std::uint32_t qualified) const { return qualified_[qualified].local; }
    std::string_view localName(std::uint32_t local) const { return locals_[local]; }
    std::string_view namespaceUri(std::uint32_t qualified) const { return uris_[qualified_[qualified].uri]; }

private:
    struct Qualified {
        std::uint32_t uri;
        std::uint32_t local;
    };
    std::uint32_t intern(std::deque<std::string>& strings,
                         std::unordered_map<std::string_view, std::uint32_t>& ids, std::string_view text);

    std::deque<std::string> locals_; // a deque keeps the views of the maps valid as it grows
    std::deque<std::string> uris_;
    std::unordered_map<std::string_view, std::uint32_t> localIds_;
    std::unordered_map<std::string_view, std::uint32_t> uriIds_;
    std::vector<Qualified> qualified_;
    std::unordered_map<std::uint64_t, std::uint32_t> qualifiedIds_; // uri << 32 | local
};

} // namespace qev::compare
