/*
 * Turns the events of an XML parse into a flat array of elements in document order, each with a
 * hash of what counts in it. A start tag appends the element, text gathers in the open entry for
 * its depth, and the end tag fills in the end index, text and hash, then folds that hash into the
 * parent's. An ignored element is kept with its own text, but its attributes and descendants are
 * left out. Documents to be compared must be read with one NameTable, the one the matcher was
 * built with, since names are held as its numbers.
 */
#include "compare/CompactXmlTree.h"

#include "compare/CompareError.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlEventParser.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

namespace qev::compare {
namespace {

// Every step can be undone, so two different inputs never give the same result. Zero stays zero,
// which is why endElement() adds 1 to a name number before mixing it: those numbers start at 0.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The standard promises equal results for equal text only within one run of the program, so hashes
// built on this must not be stored and compared later.
std::uint64_t hashOf(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

bool isBlank(std::string_view text) {
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

struct NameKey {
    const char* local; // the parser's own copy: one address per name throughout a parse
    std::uint32_t uri;
    bool operator==(const NameKey&) const = default;
};

struct NameKeyHash {
    std::size_t operator()(const NameKey& k) const {
        // The shift keeps only the low 16 bits of the namespace number. That can cost a collision
        // but not a wrong match, as equality compares both fields in full.
        return mix(reinterpret_cast<std::uintptr_t>(k.local) ^ (std::uint64_t{k.uri} << 48));
    }
};

} // namespace

class CompactTreeBuilder : public xml::XmlEventHandler {
public:
    CompactTreeBuilder(CompactXmlTree& tree, NameTable& names, const IgnoredPaths::Matcher& ignored,
                       std::stop_token stop)
        : tree_(tree), names_(names), ignored_(ignored), stop_(std::move(stop)) {
        open_.emplace_back(); // the document: its child is the root
    }

    void startElement(const xml::XmlStartTag& tag) override {
        if (stop_.stop_requested())
            throw CompareCancelled();
        if (skipped_ > 0) {
            ++skipped_;
            return;
        }
        Open& parent = open_[depth_];
        // The document entry keeps kNone, so text bookkeeping is left out for it; text() drops
        // what stands outside the root as well.
        if (parent.index != kNone) {
            closeSegment(parent);
            parent.hasChildren = true;
        }
        const std::uint32_t name = nameOf(tag.localName, tag.namespaceUri);
        const std::uint32_t local = names_.localOf(name);
        // Positions are only needed to match the paths that do not count.
        const std::uint32_t position = ignored_.isEmpty() ? 0 : ++parent.childCounts[local];
        // Pushed before matching, because the patterns are matched against the path including this
        // element. endElement() pops it; elements skipped beneath an ignored one never get here
        // and are never popped.
        path_.push_back({local, position});
        const bool ignored = !ignored_.isEmpty() && ignored_.matchesElement(path_);

        CompactXmlTree::Element element{};
        // An ignored element does not get kHasAttributes, since the return below comes before its
        // attributes are stored. attributesOf() then gives an empty range for it.
        element.name = name | (ignored ? CompactXmlTree::kIgnored : 0) |
                       (tag.attributeCount > 0 && !ignored ? CompactXmlTree::kHasAttributes : 0);
        element.text = TextStore::kEmpty;
        element.line = tag.position.line;
        element.column = tag.position.column;
        const std::uint32_t index = tree_.elements_.push_back(element);

        ++depth_;
        // Growing open_ may move its entries, so the parent reference taken above must not be used
        // from here on.
        if (open_.size() == depth_)
            open_.emplace_back();
        // Entries are reused by later elements at the same depth. Every field has to be reset
        // here, or a value from an earlier sibling would leak into this element.
        Open& open = open_[depth_];
        open.index = index;
        open.ignored = ignored;
        open.hasChildren = false;
        open.text.clear();
        open.segmentStart = 0;
        open.childrenHash = 0;
        open.attributesHash = 0;
        open.childCounts.clear();
        if (ignored) {
            skipped_ = 1; // what lies beneath does not count either
            return;
        }
        // Written before the attributes are stored, so the current size is the number of the first
        // one. Elements arrive in rising order, which keeps the index sorted for attributesOf().
        if (tag.attributeCount > 0)
            tree_.attributeIndex_.emplace_back(index, tree_.attributes_.size());
        for (int i = 0; i < tag.attributeCount; ++i) {
            const std::uint32_t attributeName =
                nameOf(tag.attributeLocalName(i), tag.attributeNamespaceUri(i));
            const bool ignoredValue = ignored_.hasAttributePatterns() &&
                                      ignored_.matchesAttribute(path_, names_.localOf(attributeName));
            const std::string_view value = ignoredValue ? std::string_view() : tag.attributeValue(i);
            tree_.attributes_.push_back(
                {attributeName | (ignoredValue ? CompactXmlTree::kIgnored : 0), tree_.texts_.store(value)});
            // A sum does not depend on order, so the same attributes written in another order hash
            // alike. An ignored value still adds its name: an attribute present on one side only
            // changes the hash.
            open.attributesHash += mix(mix(attributeName) ^ (ignoredValue ? 0 : hashOf(value)));
        }
    }

    void endElement() override {
        if (skipped_ > 1) {
            --skipped_;
            return;
        }
        // Reached with 0 for an ordinary element or 1 for the ignored element itself; both have an
        // open entry to finish.
        skipped_ = 0;
        Open& open = open_[depth_];
        if (open.hasChildren)
            closeSegment(open);
        CompactXmlTree::Element& element = tree_.elements_[open.index];
        // The descendants have all been appended by now, so the size is one past the last of them.
        // For an element without recorded children it is its own index plus 1.
        element.end = tree_.elements_.size();
        element.text = tree_.texts_.store(open.text);
        std::uint64_t hash = mix(element.qualifiedName() + 1);
        // For an ignored element the hash stays that of the name alone, so two of the same name
        // compare equal whatever they hold.
        if (!open.ignored)
            hash = mix(hash ^ hashOf(open.text)) + mix(open.attributesHash) + mix(open.childrenHash + 1);
        element.hashLow = static_cast<std::uint32_t>(hash);
        element.hashHigh = static_cast<std::uint32_t>(hash >> 32);
        --depth_;
        path_.pop_back();
        Open& parent = open_[depth_];
        // Unlike the attribute sum, this chains each child onto the result so far, so swapping two
        // different children changes the parent's hash.
        parent.childrenHash = mix(parent.childrenHash ^ hash) + 0x9e3779b97f4a7c15ULL;
        parent.segmentStart = parent.text.size();
    }

    // An ignored element keeps its own text, to be shown when the other side lacks it.
    void text(std::string_view utf8) override {
        if (stop_.stop_requested()) // a long text comes in many pieces
            throw CompareCancelled();
        if (skipped_ <= 1 && depth_ > 0)
            open_[depth_].text.append(utf8);
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct Open {
        std::uint32_t index = kNone;
        bool ignored = false;
        bool hasChildren = false;
        std::size_t segmentStart = 0; // where the text since the last child element starts
        std::uint64_t childrenHash = 0;
        std::uint64_t attributesHash = 0;
        std::string text;
        std::unordered_map<std::uint32_t, std::uint32_t> childCounts; // by local name
    };

    // White space between child elements does not count.
    static void closeSegment(Open& open) {
        // In "<a> x <b/> </a>" the segment before b is " x " and stays; the one after it starts at
        // 3, is blank and is cut off again. Elements without children are never passed here, so
        // their white space counts.
        if (isBlank(std::string_view(open.text).substr(open.segmentStart)))
            open.text.resize(open.segmentStart);
    }

    std::uint32_t nameOf(std::string_view local, std::string_view uri) {
        if (uri != lastUri_) {
            lastUri_.assign(uri);
            lastUriId_ = names_.namespaceId(uri);
        }
        // Only the address of the name is compared, not its characters. The same name at a second
        // address would just miss and get the same number from qualifiedId().
        const NameKey key{local.data(), lastUriId_};
        if (const auto found = cache_.find(key); found != cache_.end())
            return found->second;
        const std::uint32_t id = names_.qualifiedId(uri, local);
        cache_.emplace(key, id);
        return id;
    }

    CompactXmlTree& tree_;
    NameTable& names_;
    const IgnoredPaths::Matcher& ignored_;
    const std::stop_token stop_;
    std::vector<Open> open_;
    std::size_t depth_ = 0;
    int skipped_ = 0; // depth within an ignored element, itself counted
    std::vector<PathStep> path_;
    std::string lastUri_;
    std::uint32_t lastUriId_ = 0;
    // Must not outlive the parse: an address used again for another name would find the old
    // number.
    std::unordered_map<NameKey, std::uint32_t, NameKeyHash> cache_;
};

std::pair<std::uint32_t, std::uint32_t> CompactXmlTree::attributesOf(std::uint32_t i) const {
    if (!(elements_[i].name & kHasAttributes))
        return {0, 0};
    // The second member of the search key is 0, the lowest possible, so the entry of element i
    // itself is found. If elements 2 and 5 have 3 and 1 attributes, the index is {2,0}, {5,3}:
    // element 2 gives [0,3), and element 5, being last, ends at the attribute count with [3,4).
    const auto entry =
        std::lower_bound(attributeIndex_.begin(), attributeIndex_.end(), std::make_pair(i, 0u));
    const std::uint32_t last = entry + 1 == attributeIndex_.end() ? attributes_.size() : (entry + 1)->second;
    return {entry->second, last};
}

CompactXmlTree CompactXmlTree::read(const XmlSource& source, NameTable& names,
                                    const IgnoredPaths::Matcher& ignored, std::stop_token stop) {
    CompactXmlTree tree;
    CompactTreeBuilder builder(tree, names, ignored, std::move(stop));
    if (!source.isFile()) {
        xml::XmlEventParser::parse(source.bytes(), source.name(), builder);
        return tree;
    }
    QFile file(source.path());
    if (!file.open(QIODevice::ReadOnly))
        throw xml::XmlError(
            QStringLiteral("Cannot read the file %1: %2").arg(source.path(), file.errorString()));
    xml::XmlEventParser::parse(file, source.name(), builder);
    return tree;
}

} // namespace qev::compare
