/*
 * Answers questions about elements and types by reading the schema nodes on demand. An Element
 * holds its schema, its node and whether a particle around it repeats; for a resolved ref, name
 * and type come from the global element, but the occurrence limits from the ref itself. dataType
 * leads from an element to its Type, and Type::childElements leads back to elements through
 * ContentCollector, which walks compositors, groups and base types. Empty objects give empty or
 * default answers, while schema content that cannot be used throws SchemaError.
 */
#include "platform/schema/SchemaData.h"

#include <limits>

namespace qev::schema {

// A ref that does not resolve is returned as written, prefix included, for example "p:item".
QString Element::name() const {
    if (!node_)
        return {};
    if (xmlNodePtr r = schema_->d_->referenced(node_))
        return xml::attribute(r, "name").trimmed();
    if (xml::hasAttribute(node_, "name"))
        return xml::attribute(node_, "name").trimmed();
    return xml::attribute(node_, "ref");
}

// True also for a ref that does not resolve, in which case referencedElement gives an empty
// Element.
bool Element::hasRef() const {
    return node_ && !isGlobal(node_) && xml::hasAttribute(node_, "ref");
}

Element Element::referencedElement() const {
    Element e;
    if (!node_)
        return e;
    if (xmlNodePtr r = schema_->d_->referenced(node_)) {
        e.schema_ = schema_;
        e.node_ = r;
    }
    return e;
}

// firstXsChild accepts nullptr, so a missing node, annotation or documentation ends in the empty
// result, as does an empty documentation element.
QString Element::documentationText() const {
    xmlNodePtr documentation = firstXsChild(firstXsChild(node_, "annotation"), "documentation");
    if (!documentation || !documentation->children)
        return {};
    xmlNodePtr only = documentation->children;
    // A comment inside the text splits it into several nodes, and reading the first alone would
    // lose the rest, so such content is refused.
    const bool plain =
        only->next == nullptr && (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE);
    if (!plain) {
        const QString shown = xml::hasAttribute(node_, "name") ? xml::attribute(node_, "name") : name();
        throw SchemaError(
            QStringLiteral("%1: the documentation of the element \"%2\" is not plain text; it may "
                           "hold only one run of text (no elements, comments or processing "
                           "instructions).")
                .arg(schema_->d_->where(documentation), shown));
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(only->content));
}

// Looks in a fixed order: the type attribute, then an inline type, then the default "string". A
// type attribute that does not resolve throws instead of falling through, so a misspelt name is
// not taken for a string.
Type Element::dataType() const {
    Type t;
    if (!node_)
        return t;
    const SchemaData& d = *schema_->d_;
    xmlNodePtr decl = d.referenced(node_);
    if (!decl)
        decl = node_;
    t.schema_ = schema_;
    if (xml::hasAttribute(decl, "type")) {
        const QString written = xml::attribute(decl, "type");
        QString ns, local;
        if (d.qnameKey(decl, written, ns, local)) {
            const QString k = key(ns, local);
            if (xmlNodePtr c = d.complexTypes.value(k)) {
                t.node_ = c;
                t.kind_ = Type::Kind::Complex;
                t.name_ = xml::attribute(c, "name").trimmed();
                return t;
            }
            if (xmlNodePtr s = d.simpleTypes.value(k)) {
                t.node_ = s;
                t.kind_ = Type::Kind::Simple;
                t.name_ = xml::attribute(s, "name").trimmed();
                return t;
            }
            if (ns == QLatin1String(kXsdNamespace) && builtInTypeNames().contains(local)) {
                t.kind_ = Type::Kind::BuiltIn;
                t.name_ = local;
                return t;
            }
        }
        throw SchemaError(
            QStringLiteral("%1: the element \"%2\" names the data type \"%3\", which neither the "
                           "schema nor the built-in XML Schema types define.")
                .arg(d.where(decl), xml::attribute(decl, "name"), written));
    }
    for (xmlNodePtr c = decl->children; c; c = c->next) {
        const bool complex = isXs(c, "complexType");
        if (complex || isXs(c, "simpleType")) {
            // An inline type is nameless in the schema, so it borrows the declaration's name;
            // inline_ tells it apart from a named type called the same.
            t.node_ = c;
            t.kind_ = complex ? Type::Kind::Complex : Type::Kind::Simple;
            t.name_ = xml::attribute(decl, "name").trimmed();
            t.inline_ = true;
            return t;
        }
    }
    t.kind_ = Type::Kind::BuiltIn;
    t.name_ = QStringLiteral("string");
    return t;
}

// An absent value counts as 1. Large values are capped: "3000000000" fits qulonglong and is cut to
// 2147483647 at the end, while a number of 25 digits fails to convert and gets the same result
// because it is all digits. "-1" and an empty text throw.
int Element::minOccurs() const {
    if (!node_ || !xml::hasAttribute(node_, "minOccurs"))
        return 1;
    const QString text = xml::attribute(node_, "minOccurs").trimmed();
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    if (!ok) {
        bool digits = !text.isEmpty();
        for (QChar c : text)
            digits = digits && c.isDigit();
        if (!digits)
            throw SchemaError(
                QStringLiteral("%1: the element \"%2\" has the minOccurs \"%3\", which is not a "
                               "whole number.")
                    .arg(schema_->d_->where(node_), name(), text));
        return std::numeric_limits<int>::max();
    }
    return n > static_cast<qulonglong>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                        : static_cast<int>(n);
}

// The text is returned as written and unchecked; maxOccursRepeats interprets it.
QString Element::maxOccurs() const {
    if (!node_ || !xml::hasAttribute(node_, "maxOccurs"))
        return QStringLiteral("1");
    return xml::attribute(node_, "maxOccurs");
}

// An element without maxOccurs still repeats when it sits in a sequence with maxOccurs="5", as
// childElements then sets inRepeatingParticle_.
bool Element::isRepeating() const {
    return node_ && (inRepeatingParticle_ || maxOccursRepeats(maxOccurs()));
}

QString Element::fileName() const {
    return node_ ? schema_->d_->pathOf(node_) : QString();
}

namespace {

// Collects the child elements of one type, each with a flag for whether something around it
// repeats. The active sets hold only the types and groups on the current path, so a group may be
// used twice side by side and only a loop throws. After a throw the sets stay filled, so a
// collector must not be used again; childElements makes a new one for each call.
class ContentCollector {
public:
    ContentCollector(const SchemaData& d, const QString& typeName,
                     std::vector<std::pair<xmlNodePtr, bool>>& found)
        : d_(d), typeName_(typeName), found_(found) {}

    void collectType(xmlNodePtr typeNode, int depth) {
        guardDepth(typeNode, depth);
        if (activeTypes_.contains(typeNode))
            throw SchemaError(
                QStringLiteral("%1: the type \"%2\" is derived from itself (directly or through "
                               "other types).")
                    .arg(d_.where(typeNode), typeNameOf(typeNode)));
        activeTypes_.insert(typeNode);
        for (xmlNodePtr c = typeNode->children; c; c = c->next) {
            if (isXs(c, "sequence") || isXs(c, "choice") || isXs(c, "all")) {
                collectParticle(c, particleRepeats(c), depth + 1);
            } else if (isXs(c, "group")) {
                collectGroupRef(c, false, depth + 1);
            } else if (isXs(c, "complexContent")) {
                // An extension adds to its base, so the base's elements come first: base {a, b}
                // extended by {c} gives a, b, c. A restriction writes out its content again, so
                // following its base as well would list elements twice.
                if (xmlNodePtr ext = firstXsChild(c, "extension")) {
                    // A base that does not resolve adds nothing of its own.
                    const std::optional<BaseType> base = findBase(d_, ext);
                    if (base && base->node && base->complex)
                        collectType(base->node, depth + 1);
                    collectParticleChildren(ext, false, depth + 1);
                } else if (xmlNodePtr res = firstXsChild(c, "restriction")) {
                    collectParticleChildren(res, false, depth + 1);
                }
            }
        }
        activeTypes_.remove(typeNode);
    }

private:
    QString typeNameOf(xmlNodePtr typeNode) const {
        return xml::hasAttribute(typeNode, "name") ? xml::attribute(typeNode, "name") : typeName_;
    }

    void guardDepth(xmlNodePtr node, int depth) const {
        if (depth > kMaxContentDepth)
            throw SchemaError(
                QStringLiteral("%1: the content of the type \"%2\" is nested more than %3 levels "
                               "deep.")
                    .arg(d_.where(node), typeName_)
                    .arg(kMaxContentDepth));
    }

    void add(xmlNodePtr element, bool repeating) {
        // Groups can multiply: if each refers twice to the next, 17 such levels turn one element
        // into 131072, so the depth limit alone would not bound the result.
        if (found_.size() >= kMaxChildElements)
            throw SchemaError(QStringLiteral("%1: the type \"%2\" has more than %3 child elements.")
                                  .arg(d_.where(element), typeName_)
                                  .arg(kMaxChildElements));
        found_.emplace_back(element, repeating);
    }

    // The element, sequence, choice, all and group children of a compositor or derivation.
    void collectParticleChildren(xmlNodePtr node, bool repeating, int depth) {
        guardDepth(node, depth);
        for (xmlNodePtr c = node->children; c; c = c->next) {
            // Only the flag of the surroundings is stored; the element's own maxOccurs is left to
            // Element::isRepeating.
            if (isXs(c, "element"))
                add(c, repeating);
            else if (isXs(c, "sequence") || isXs(c, "choice") || isXs(c, "all"))
                collectParticle(c, repeating || particleRepeats(c), depth + 1);
            else if (isXs(c, "group"))
                collectGroupRef(c, repeating, depth + 1);
        }
    }

    void collectParticle(xmlNodePtr node, bool repeating, int depth) {
        collectParticleChildren(node, repeating, depth);
    }

    // Unlike an unknown base, an unknown group throws, since its elements would otherwise be
    // missing from the list without notice.
    void collectGroupRef(xmlNodePtr ref, bool repeating, int depth) {
        guardDepth(ref, depth);
        const QString written = xml::attribute(ref, "ref");
        xmlNodePtr group = d_.lookup(d_.groups, ref, written);
        if (!group)
            throw SchemaError(
                QStringLiteral("%1: the type \"%2\" refers to the group \"%3\", which the schema does "
                               "not define.")
                    .arg(d_.where(ref), typeName_, written));
        if (activeGroups_.contains(group))
            throw SchemaError(
                QStringLiteral("%1: the group \"%2\" refers to itself (directly or through other "
                               "groups).")
                    .arg(d_.where(ref), written));
        activeGroups_.insert(group);
        // Repetition can come from outside, from the reference or from the group's compositor: a
        // ref with maxOccurs="3" marks the elements of a plain sequence as repeating.
        const bool groupRepeats = repeating || particleRepeats(ref);
        for (xmlNodePtr c = group->children; c; c = c->next)
            if (isXs(c, "sequence") || isXs(c, "choice") || isXs(c, "all"))
                collectParticle(c, groupRepeats || particleRepeats(c), depth + 1);
        activeGroups_.remove(group);
    }

    const SchemaData& d_;
    QString typeName_;
    std::vector<std::pair<xmlNodePtr, bool>>& found_;
    QSet<xmlNodePtr> activeTypes_;
    QSet<xmlNodePtr> activeGroups_;
};

} // namespace

std::vector<Element> Type::childElements() const {
    std::vector<Element> out;
    if (kind_ != Kind::Complex)
        return out;
    std::vector<std::pair<xmlNodePtr, bool>> found;
    ContentCollector collector(*schema_->d_, name_, found);
    collector.collectType(node_, 0);
    out.reserve(found.size());
    for (const auto& [node, repeating] : found) {
        Element e;
        e.schema_ = schema_;
        e.node_ = node;
        e.inRepeatingParticle_ = repeating;
        out.push_back(std::move(e));
    }
    return out;
}

// Types of the schema are equal when they are the same node, so two inline types with one name
// differ. Built-in types have no node and are compared by name.
bool Type::operator==(const Type& other) const {
    return kind_ == other.kind_ && node_ == other.node_ && (node_ != nullptr || name_ == other.name_);
}

} // namespace qev::schema
