// A document read for comparing only: per element its name, text, attributes, position in the
// text and a hash of all that counts beneath it, some 40 bytes an element, with no library tree.
#pragma once

#include "compare/ChunkedArray.h"
#include "compare/IgnoredPaths.h"
#include "compare/NameTable.h"
#include "compare/XmlDifference.h"
#include "compare/XmlSource.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qev::compare {

class CompactXmlTree {
public:
    // Elements in document order: an element's children follow it up to `end`.
    struct Element {
        std::uint64_t hash;       // name, text, attributes and children, less what does not count
        std::uint32_t name;       // qualified, in the NameTable
        std::uint32_t end;        // one past its last descendant: the next sibling, if any
        std::uint32_t text;       // offset of its text in the text store
        std::uint32_t textSize;   // whitespace between child elements left out
        std::uint32_t attributes; // its first attribute; they run up to the next element's
        std::uint32_t position;   // among the siblings of its name, from 1, with the flags below
        std::int32_t line;
        std::int32_t column;
    };
    static constexpr std::uint32_t kRepeated = 1u << 31; // its name repeats among its siblings
    static constexpr std::uint32_t kIgnored = 1u << 30;  // its value does not count
    static constexpr std::uint32_t kPositionMask = kIgnored - 1;

    struct Attribute {
        std::uint32_t name;
        std::uint32_t value;
        std::uint32_t valueSize;
        bool ignored;
    };

    // Throws qev::xml::XmlError when the source cannot be read or is no XML.
    static CompactXmlTree read(const XmlSource& source, NameTable& names,
                               const IgnoredPaths::Matcher& ignored);

    std::uint32_t size() const { return elements_.size(); }
    const Element& element(std::uint32_t i) const { return elements_[i]; }
    std::string_view text(const Element& e) const { return {text_.data() + e.text, e.textSize}; }
    std::uint32_t attributesEnd(std::uint32_t i) const {
        return i + 1 < size() ? elements_[i + 1].attributes : attributes_.size();
    }
    const Attribute& attribute(std::uint32_t a) const { return attributes_[a]; }
    std::string_view value(const Attribute& a) const { return {text_.data() + a.value, a.valueSize}; }
    static DocumentPosition positionOf(const Element& e) { return {e.line, e.column}; }

private:
    friend class CompactTreeBuilder;
    ChunkedArray<Element> elements_;
    ChunkedArray<Attribute, 10> attributes_;
    std::string text_;
};

} // namespace qev::compare
