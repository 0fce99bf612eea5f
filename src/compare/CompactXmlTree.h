// A document read for comparing only: per element its name, text, attributes, position in the
// text and a hash of all that counts beneath it, some 30 bytes an element, with no library tree.
#pragma once

#include "compare/ChunkedArray.h"
#include "compare/IgnoredPaths.h"
#include "compare/NameTable.h"
#include "compare/TextStore.h"
#include "compare/XmlDifference.h"
#include "compare/XmlSource.h"

#include <cstdint>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

namespace qev::compare {

class CompactXmlTree {
public:
    // Elements in document order: an element's children follow it up to `end`. 28 bytes each.
    struct Element {
        std::uint32_t hashLow; // of its name, text, attributes and children, less what does not count
        std::uint32_t hashHigh;
        std::uint32_t name; // qualified, in the NameTable, with the flags below
        std::uint32_t end;  // one past its last descendant: the next sibling, if any
        std::uint32_t text; // in the text store; white space between child elements left out
        std::int32_t line;
        std::int32_t column;

        std::uint64_t hash() const { return std::uint64_t{hashHigh} << 32 | hashLow; }
        std::uint32_t qualifiedName() const { return name & kNameMask; }
        bool ignored() const { return name & kIgnored; }
    };
    static constexpr std::uint32_t kIgnored = 1u << 31;       // its value does not count
    static constexpr std::uint32_t kHasAttributes = 1u << 30; // with an entry in the attribute index
    static constexpr std::uint32_t kNameMask = kHasAttributes - 1;

    struct Attribute {
        std::uint32_t name; // qualified, kIgnored when its value does not count
        std::uint32_t value;
    };

    // Throws qev::xml::XmlError when the source cannot be read or is no XML, CompareCancelled once
    // stop is requested.
    static CompactXmlTree read(const XmlSource& source, NameTable& names,
                               const IgnoredPaths::Matcher& ignored, std::stop_token stop = {});

    std::uint32_t size() const { return elements_.size(); }
    const Element& element(std::uint32_t i) const { return elements_[i]; }
    std::string_view text(const Element& e) const { return texts_.text(e.text); }
    // The attributes of an element: [first, last).
    std::pair<std::uint32_t, std::uint32_t> attributesOf(std::uint32_t i) const;
    const Attribute& attribute(std::uint32_t a) const { return attributes_[a]; }
    std::string_view value(const Attribute& a) const { return texts_.text(a.value); }
    static DocumentPosition positionOf(const Element& e) { return {e.line, e.column}; }

private:
    friend class CompactTreeBuilder;
    ChunkedArray<Element> elements_;
    ChunkedArray<Attribute, 10> attributes_;
    // For each element with attributes: its index and its first attribute's, in document order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> attributeIndex_;
    TextStore texts_;
};

} // namespace qev::compare
