/*
 * Reads two documents into compact trees over one name table and walks them in pairs from the
 * roots. A pair whose hashes agree ends the walk there; otherwise namespace, attributes and text
 * are compared, the children are aligned, and each aligned pair is walked in turn. What is found
 * goes through report(), which takes the current place from path_ and attribute_, so both must be
 * set before it is called. Each difference is counted, but only the first ones up to the limit are
 * kept with their paths and positions.
 */
#include "compare/XmlComparison.h"

#include "compare/CompactXmlTree.h"
#include "compare/CompareError.h"
#include "compare/SiblingAlignment.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace qev::compare {
namespace {

// Besides the missing side of a step, it stands here for no parent and for no attribute.
constexpr std::uint32_t kAbsent = SiblingAlignment::kAbsent;

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Walks two trees from their roots; where the hashes of two paired elements agree, everything
// beneath agrees too and is not visited.
class TreeComparison {
public:
    // The trees and the names are held by reference and must outlive this object. A negative limit
    // becomes 0, which keeps no difference but still counts them; left negative, it would turn
    // into a huge size in report().
    TreeComparison(const CompactXmlTree& first, const CompactXmlTree& second, const NameTable& names,
                   const CompareOptions& options)
        : a_(first), b_(second), names_(names), max_(std::max(options.maxReported, 0)), stop_(options.stop) {}

    // Good for one call, since the result is moved out.
    ComparisonResult run() {
        // The roots are paired by name as any children are.
        compareChildren({{a_.element(0).hash(), localOf(a_, 0)}}, {{b_.element(0).hash(), localOf(b_, 0)}},
                        {0}, {0}, kAbsent, kAbsent);
        return std::move(result_);
    }

private:
    // Alignment and paths go by the local name alone, so an element that only changed its
    // namespace can still be paired.
    std::uint32_t localOf(const CompactXmlTree& tree, std::uint32_t i) const {
        return names_.localOf(tree.element(i).qualifiedName());
    }

    // Expects a pair made by the alignment, which has equal hashes or the same local name. Past
    // the hash test, differing qualified names therefore mean another namespace.
    void compareElements(std::uint32_t ia, std::uint32_t ib) {
        const CompactXmlTree::Element& ea = a_.element(ia);
        const CompactXmlTree::Element& eb = b_.element(ib);
        if (ea.hash() == eb.hash())
            return;
        if (stop_.stop_requested())
            throw CompareCancelled();
        // Pushed before the first report, which builds its paths from it, and popped once the
        // children have been walked, so that path_ ends at the parent again.
        path_.push_back({ia, ib});
        if (ea.qualifiedName() != eb.qualifiedName())
            report(DifferenceKind::ChangedNamespace, fromUtf8(names_.namespaceUri(ea.qualifiedName())),
                   fromUtf8(names_.namespaceUri(eb.qualifiedName())), CompactXmlTree::positionOf(ea),
                   CompactXmlTree::positionOf(eb));
        // One ignored side is enough to leave out attributes, text and everything beneath. A
        // namespace change has already been reported by then.
        if (!ea.ignored() && !eb.ignored()) {
            compareAttributes(ia, ib);
            if (a_.text(ea) != b_.text(eb))
                report(DifferenceKind::ChangedText, fromUtf8(a_.text(ea)), fromUtf8(b_.text(eb)),
                       CompactXmlTree::positionOf(ea), CompactXmlTree::positionOf(eb));
            std::vector<SiblingAlignment::Item> childrenA;
            std::vector<SiblingAlignment::Item> childrenB;
            std::vector<std::uint32_t> indicesA;
            std::vector<std::uint32_t> indicesB;
            collectChildren(a_, ia, childrenA, indicesA);
            collectChildren(b_, ib, childrenB, indicesB);
            compareChildren(childrenA, childrenB, indicesA, indicesB, ia, ib);
        }
        path_.pop_back();
    }

    // Fills two parallel lists: the alignment works on items and answers with places in that list,
    // which indices turns back into tree indices.
    void collectChildren(const CompactXmlTree& tree, std::uint32_t parent,
                         std::vector<SiblingAlignment::Item>& items,
                         std::vector<std::uint32_t>& indices) const {
        const std::uint32_t end = tree.element(parent).end;
        // An element's end is one past its last descendant, so moving to it lands on the next
        // sibling. With a parent at 0 ending at 5 and a child at 1 ending at 4, the next child is
        // 4; 2 and 3 lie inside the first.
        for (std::uint32_t c = parent + 1; c < end; c = tree.element(c).end) {
            items.push_back({tree.element(c).hash(), localOf(tree, c)});
            indices.push_back(c);
        }
    }

    void compareChildren(const std::vector<SiblingAlignment::Item>& itemsA,
                         const std::vector<SiblingAlignment::Item>& itemsB,
                         const std::vector<std::uint32_t>& indicesA,
                         const std::vector<std::uint32_t>& indicesB, std::uint32_t parentA,
                         std::uint32_t parentB) {
        const std::vector<SiblingAlignment::Step> steps = SiblingAlignment::align(itemsA, itemsB);
        // Where an element missing on one side would be there: the next one that side has.
        std::vector<std::uint32_t> nextA(steps.size() + 1, kAbsent);
        std::vector<std::uint32_t> nextB(steps.size() + 1, kAbsent);
        // Filled from the back, so that a gap takes over the element found after it. For the steps
        // (0,0), (1,absent), (2,1), nextB holds children 0, 1, 1 and then kAbsent, so the missing
        // element of the second step is placed at the second document's child 1.
        for (std::size_t k = steps.size(); k > 0; --k) {
            nextA[k - 1] = steps[k - 1].first != kAbsent ? indicesA[steps[k - 1].first] : nextA[k];
            nextB[k - 1] = steps[k - 1].second != kAbsent ? indicesB[steps[k - 1].second] : nextB[k];
        }
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const SiblingAlignment::Step& step = steps[k];
            if (step.first != kAbsent && step.second != kAbsent) {
                compareElements(indicesA[step.first], indicesB[step.second]);
            } else if (step.first != kAbsent) {
                const std::uint32_t ia = indicesA[step.first];
                // With kAbsent on the second side, pathIn() gives an empty path there.
                path_.push_back({ia, kAbsent});
                report(DifferenceKind::MissingElement, describe(a_, ia), {},
                       CompactXmlTree::positionOf(a_.element(ia)), placeIn(b_, nextB[k], parentB));
                path_.pop_back();
            } else {
                const std::uint32_t ib = indicesB[step.second];
                path_.push_back({kAbsent, ib});
                report(DifferenceKind::ExtraElement, {}, describe(b_, ib), placeIn(a_, nextA[k], parentA),
                       CompactXmlTree::positionOf(b_.element(ib)));
                path_.pop_back();
            }
        }
    }

    // Falls back from the following sibling to the parent, and for a root without either to the
    // position 0, 0 that means unknown.
    static DocumentPosition placeIn(const CompactXmlTree& tree, std::uint32_t next, std::uint32_t parent) {
        if (next != kAbsent)
            return CompactXmlTree::positionOf(tree.element(next));
        if (parent != kAbsent)
            return CompactXmlTree::positionOf(tree.element(parent));
        return {};
    }

    void compareAttributes(std::uint32_t ia, std::uint32_t ib) {
        const auto sorted = [](const CompactXmlTree& tree, std::uint32_t i) {
            std::vector<std::uint32_t> at;
            for (auto [k, end] = tree.attributesOf(i); k < end; ++k)
                at.push_back(k);
            std::sort(at.begin(), at.end(), [&](std::uint32_t x, std::uint32_t y) {
                return tree.attribute(x).name < tree.attribute(y).name;
            });
            return at;
        };
        const std::vector<std::uint32_t> inA = sorted(a_, ia);
        const std::vector<std::uint32_t> inB = sorted(b_, ib);
        // Attribute differences carry the positions of the two start tags, not places of their
        // own.
        const DocumentPosition pa = CompactXmlTree::positionOf(a_.element(ia));
        const DocumentPosition pb = CompactXmlTree::positionOf(b_.element(ib));
        std::size_t x = 0;
        std::size_t y = 0;
        while (x < inA.size() || y < inB.size()) {
            const CompactXmlTree::Attribute* attrA = x < inA.size() ? &a_.attribute(inA[x]) : nullptr;
            const CompactXmlTree::Attribute* attrB = y < inB.size() ? &b_.attribute(inB[y]) : nullptr;
            // The 0 for a side that has run out is never compared, because the conditions below
            // test the pointers first.
            const std::uint32_t nameA = attrA ? attrA->name & CompactXmlTree::kNameMask : 0;
            const std::uint32_t nameB = attrB ? attrB->name & CompactXmlTree::kNameMask : 0;
            if (attrA && (!attrB || nameA < nameB)) {
                // Set before the report so that the path ends in the attribute's name.
                attribute_ = nameA;
                report(DifferenceKind::MissingAttribute, fromUtf8(a_.value(*attrA)), {}, pa, pb);
                ++x;
            } else if (!attrA || nameB < nameA) {
                attribute_ = nameB;
                report(DifferenceKind::ExtraAttribute, {}, fromUtf8(b_.value(*attrB)), pa, pb);
                ++y;
            } else {
                // The flag on either side is enough to pass over differing values.
                const bool ignored = ((attrA->name | attrB->name) & CompactXmlTree::kIgnored) != 0;
                if (!ignored && a_.value(*attrA) != b_.value(*attrB)) {
                    attribute_ = nameA;
                    report(DifferenceKind::ChangedAttribute, fromUtf8(a_.value(*attrA)),
                           fromUtf8(b_.value(*attrB)), pa, pb);
                }
                ++x;
                ++y;
            }
            // Cleared after each round; otherwise later reports on text or child elements would
            // still end in this attribute.
            attribute_ = kAbsent;
        }
    }

    // `<Name>text</Name>`, `<Name/>`, or `<Name>…</Name>` with child elements.
    QString describe(const CompactXmlTree& tree, std::uint32_t i) const {
        const CompactXmlTree::Element& e = tree.element(i);
        const QString name = fromUtf8(names_.localName(localOf(tree, i)));
        // An end beyond i + 1 means at least one descendant, and then the element's own text is
        // left out.
        if (e.end > i + 1)
            return QStringLiteral("<%1>…</%1>").arg(name);
        if (tree.text(e).empty())
            return QStringLiteral("<%1/>").arg(name);
        // Both values go in with one arg() call, so a "%1" inside the text is not taken for a
        // placeholder.
        return QStringLiteral("<%1>%2</%1>").arg(name, fromUtf8(tree.text(e)));
    }

    // Turns path_ into a path such as /A/B[2]/@c, where the number appears only if B repeats under
    // A. An element absent on the wanted side makes the whole path empty.
    QString pathIn(const CompactXmlTree& tree, bool second) {
        QString path;
        std::uint32_t parent = kAbsent;
        for (const auto& [ia, ib] : path_) {
            const std::uint32_t i = second ? ib : ia;
            if (i == kAbsent)
                return {};
            path += u'/';
            path += fromUtf8(names_.localName(localOf(tree, i)));
            // The root has no parent and so gets no number.
            if (parent != kAbsent)
                if (const std::uint32_t position = positionAmongSiblings(tree, second, parent, i))
                    path += QStringLiteral("[%1]").arg(position);
            parent = i;
        }
        if (attribute_ != kAbsent)
            path += QStringLiteral("/@") + fromUtf8(names_.localName(names_.localOf(attribute_)));
        return path;
    }

    // The child's position among the siblings of its name, from 1; 0 when its name does not repeat.
    // Worked out for all children of a parent at once, for the few parents of reported differences.
    std::uint32_t positionAmongSiblings(const CompactXmlTree& tree, bool second, std::uint32_t parent,
                                        std::uint32_t child) {
        // Kept apart per side, since the same index means different elements in the two trees.
        auto& known = positions_[second ? 1 : 0];
        auto found = known.find(parent);
        if (found == known.end()) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> children; // index, position
            std::unordered_map<std::uint32_t, std::uint32_t> counts;
            const std::uint32_t end = tree.element(parent).end;
            // Children named B, C, B first get 1, 1, 2. The loop after this one sets C to 0,
            // because its name was counted once.
            for (std::uint32_t c = parent + 1; c < end; c = tree.element(c).end)
                children.emplace_back(c, ++counts[localOf(tree, c)]);
            for (auto& [c, position] : children)
                if (counts[localOf(tree, c)] == 1)
                    position = 0;
            found = known.emplace(parent, std::move(children)).first;
        }
        const auto& children = found->second;
        // The walk added the children by rising index, so they are already sorted. Pairing the
        // child with 0 finds its entry whatever position it has; the child must really belong to
        // this parent.
        const auto at = std::lower_bound(children.begin(), children.end(), std::make_pair(child, 0u));
        return at->second;
    }

    // Counts first and returns once the list is full, so that the paths, the costly part, are
    // built only for differences that are kept.
    void report(DifferenceKind kind, QString first, QString second, DocumentPosition inFirst,
                DocumentPosition inSecond) {
        ++result_.total;
        if (result_.differences.size() >= static_cast<std::size_t>(max_))
            return;
        XmlDifference d;
        d.kind = kind;
        d.secondPath = pathIn(b_, true);
        // An extra element has no entry on the first side of path_, so its path comes from the
        // second document. An extra attribute belongs to an element both sides have and keeps the
        // first document's path.
        d.path = kind == DifferenceKind::ExtraElement ? d.secondPath : pathIn(a_, false);
        d.first = std::move(first);
        d.second = std::move(second);
        d.firstPosition = inFirst;
        d.secondPosition = inSecond;
        result_.differences.push_back(std::move(d));
    }

    const CompactXmlTree& a_;
    const CompactXmlTree& b_;
    const NameTable& names_;
    const int max_;
    const std::stop_token stop_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> path_; // from the root, an element on each side
    std::uint32_t attribute_ = kAbsent;                         // the attribute reported on, by name
    // Per side, the positions of the children of the parents of reported differences.
    std::unordered_map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> positions_[2];
    ComparisonResult result_;
};

// Turns a reading error into a CompareError that names the side; other exceptions pass through
// unchanged.
CompactXmlTree readSide(const XmlSource& source, CompareError::Side side, NameTable& names,
                        const IgnoredPaths::Matcher& ignored, std::stop_token stop) {
    try {
        return CompactXmlTree::read(source, names, ignored, std::move(stop));
    } catch (const xml::XmlError& e) {
        const QString which =
            side == CompareError::Side::First ? QStringLiteral("first") : QStringLiteral("second");
        throw CompareError(QStringLiteral("The %1 document cannot be compared: %2").arg(which, e.message()),
                           side);
    }
}

} // namespace

// The first document is read completely before the second, so if both are unreadable, the error
// names the first.
ComparisonResult compareXml(const XmlSource& first, const XmlSource& second, const CompareOptions& options) {
    // One table serves the ignored paths and both trees: names are compared by their numbers,
    // which mean the same only within one table. It is declared first because the others are built
    // with it.
    NameTable names;
    const IgnoredPaths::Matcher ignored(options.ignored, names);
    const CompactXmlTree a = readSide(first, CompareError::Side::First, names, ignored, options.stop);
    const CompactXmlTree b = readSide(second, CompareError::Side::Second, names, ignored, options.stop);
    return TreeComparison(a, b, names, options).run();
}

} // namespace qev::compare
