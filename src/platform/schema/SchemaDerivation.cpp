/*
 * Answers what a type is derived from and which enumeration values limit it. derivationOf and
 * valueDerivationOf find the node that names the base, findBase resolves it, and the answers come
 * from following that link from type to type. isDerived walks the chain in a loop with its own set
 * of visited types, while ValueWalker recurses, since a union branches into several members.
 * Built-in and unresolved bases end a chain; a cycle throws SchemaError.
 */
#include "platform/schema/SchemaData.h"

#include <QRegularExpression>

namespace qev::schema {
namespace {

// The restriction or extension below a type's complexContent or simpleContent, or a simple type's
// restriction.
xmlNodePtr derivationOf(xmlNodePtr typeNode, bool complex) {
    if (!complex)
        return firstXsChild(typeNode, "restriction");
    // Unlike in valueDerivationOf, complexContent counts here, because a type can be derived
    // without having a simple value.
    for (const char* content : {"complexContent", "simpleContent"}) {
        if (xmlNodePtr c = firstXsChild(typeNode, content)) {
            if (xmlNodePtr r = firstXsChild(c, "restriction"))
                return r;
            if (xmlNodePtr e = firstXsChild(c, "extension"))
                return e;
        }
    }
    return nullptr;
}

// The derivation whose facets and base the type's value space comes from: a simple type's
// restriction, or the restriction or extension of a complex type's simple content.
xmlNodePtr valueDerivationOf(xmlNodePtr typeNode, bool complex) {
    if (!complex)
        return firstXsChild(typeNode, "restriction");
    xmlNodePtr content = firstXsChild(typeNode, "simpleContent");
    if (!content)
        return nullptr;
    if (xmlNodePtr r = firstXsChild(content, "restriction"))
        return r;
    return firstXsChild(content, "extension");
}

// An extension carries no enumerations, so for it, as for nullptr, the list stays empty.
QStringList ownEnumerationValues(xmlNodePtr derivation) {
    QStringList values;
    if (!isXs(derivation, "restriction"))
        return values;
    for (xmlNodePtr c = derivation->children; c; c = c->next)
        if (isXs(c, "enumeration"))
            values.append(xml::attribute(c, "value"));
    return values;
}

// Walks the chains of bases and union members of simple values; a chain that comes back to a type
// is refused, and so is one deeper than the content limit.
class ValueWalker {
public:
    explicit ValueWalker(const SchemaData& d) : d_(d) {}

    // The nearest restriction that lists values decides. If B restricts A {red, green, blue} to
    // {red}, B gives {red}; if C restricts B without listing values, the walk goes on to B and
    // also gives {red}. An empty list means that no enumeration was found to limit the value.
    QStringList enumerations(xmlNodePtr typeNode, bool complex, int depth = 0) {
        // Must stay a named local: its destructor takes the type off the active set on each way
        // out, also when a deeper call throws.
        const Visit visit(*this, typeNode, depth);
        if (!complex) {
            if (xmlNodePtr u = firstXsChild(typeNode, "union"))
                return unionEnumerations(u, depth);
        }
        xmlNodePtr derivation = valueDerivationOf(typeNode, complex);
        if (!derivation)
            return {};
        QStringList own = ownEnumerationValues(derivation);
        if (!own.isEmpty())
            return own;
        if (xml::hasAttribute(derivation, "base")) {
            const std::optional<BaseType> base = findBase(d_, derivation);
            return base && base->node ? enumerations(base->node, base->complex, depth + 1) : QStringList();
        }
        if (xmlNodePtr inlineBase = firstXsChild(derivation, "simpleType"))
            return enumerations(inlineBase, false, depth + 1);
        return {};
    }

    // Follows the bases until findBase gives a built-in type and returns its local name, for
    // instance "string" when C restricts B and B restricts xs:string. A list or union has no
    // restriction to follow, so reaching one gives an empty string.
    QString builtInBase(xmlNodePtr typeNode, bool complex, int depth = 0) {
        const Visit visit(*this, typeNode, depth);
        xmlNodePtr derivation = valueDerivationOf(typeNode, complex);
        if (!derivation)
            return {};
        if (xml::hasAttribute(derivation, "base")) {
            const std::optional<BaseType> base = findBase(d_, derivation);
            if (!base)
                return {};
            return base->node ? builtInBase(base->node, base->complex, depth + 1) : base->builtIn;
        }
        if (xmlNodePtr inlineBase = firstXsChild(derivation, "simpleType"))
            return builtInBase(inlineBase, false, depth + 1);
        return {};
    }

private:
    // Marks a type as being walked for as long as it is.
    class Visit {
    public:
        // Both checks come before the insert. If one throws, this object's destructor does not
        // run, so the mark an outer Visit set for the same node is left for that Visit to remove.
        Visit(ValueWalker& walker, xmlNodePtr node, int depth) : walker_(walker), node_(node) {
            if (depth > kMaxContentDepth)
                throw SchemaError(QStringLiteral("%1: the type \"%2\" is derived more than %3 levels deep.")
                                      .arg(walker.d_.where(node), nameOf(node))
                                      .arg(kMaxContentDepth));
            if (walker.active_.contains(node))
                throw SchemaError(
                    QStringLiteral("%1: the type \"%2\" is derived from itself (directly or through "
                                   "other types).")
                        .arg(walker.d_.where(node), nameOf(node)));
            walker.active_.insert(node);
        }
        ~Visit() { walker_.active_.remove(node_); }
        Visit(const Visit&) = delete;
        Visit& operator=(const Visit&) = delete;

    private:
        static QString nameOf(xmlNodePtr node) {
            if (xml::hasAttribute(node, "name"))
                return xml::attribute(node, "name");
            // An inline type has no name, so the message uses the nearest named ancestor, such as
            // the element that holds it.
            for (xmlNodePtr p = node->parent; p; p = p->parent)
                if (xml::hasAttribute(p, "name"))
                    return xml::attribute(p, "name");
            return {};
        }
        ValueWalker& walker_;
        xmlNodePtr node_;
    };

    // Joins the values of the members, memberTypes first and inline types after, without
    // duplicates: {a, b} and {b, c} give {a, b, c}.
    QStringList unionEnumerations(xmlNodePtr u, int depth) {
        std::vector<xmlNodePtr> members;
        const QString memberTypes = xml::attribute(u, "memberTypes");
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        for (const QString& member : memberTypes.split(blanks, Qt::SkipEmptyParts)) {
            xmlNodePtr node = d_.lookup(d_.simpleTypes, u, member);
            if (!node)
                return {}; // a built-in member or one that does not resolve takes any value
            members.push_back(node);
        }
        for (xmlNodePtr c = u->children; c; c = c->next)
            if (isXs(c, "simpleType"))
                members.push_back(c);
        QStringList values;
        for (xmlNodePtr member : members) {
            const QStringList memberValues = enumerations(member, false, depth + 1);
            // One open member opens the whole union, so returning the values of the others would
            // wrongly suggest a closed list.
            if (memberValues.isEmpty())
                return {};
            for (const QString& v : memberValues)
                if (!values.contains(v))
                    values.append(v);
        }
        return values;
    }

    const SchemaData& d_;
    QSet<xmlNodePtr> active_;
};

} // namespace

bool Type::isDerived() const {
    if (kind_ != Kind::Complex && kind_ != Kind::Simple)
        return false;
    xmlNodePtr derivation = derivationOf(node_, kind_ == Kind::Complex);
    // Only the first base must resolve for the answer to be true; further up, a built-in or
    // unresolved base just ends the loop.
    if (!derivation || !findBase(*schema_->d_, derivation))
        return false;
    // The chain of bases must end; one that comes back to a type is refused.
    const SchemaData& d = *schema_->d_;
    QSet<xmlNodePtr> seen{node_};
    while (derivation) {
        const std::optional<BaseType> base = findBase(d, derivation);
        if (!base || !base->node)
            break;
        if (seen.contains(base->node))
            throw SchemaError(
                QStringLiteral("%1: the type \"%2\" is derived from itself (directly or through "
                               "other types).")
                    .arg(d.where(base->node), xml::attribute(base->node, "name")));
        seen.insert(base->node);
        derivation = derivationOf(base->node, base->complex);
    }
    return true;
}

// Looks only at this type's own restriction; inherited values and those of union members come from
// enumerationValuesInEffect.
QStringList Type::enumerationValues() const {
    if (kind_ != Kind::Complex && kind_ != Kind::Simple)
        return {};
    return ownEnumerationValues(derivationOf(node_, kind_ == Kind::Complex));
}

QStringList Type::enumerationValuesInEffect() const {
    if (kind_ != Kind::Complex && kind_ != Kind::Simple)
        return {};
    return ValueWalker(*schema_->d_).enumerations(node_, kind_ == Kind::Complex);
}

// isDerived runs first and so reports a cycle before the walker starts; a list or union, having no
// restriction, gives an empty name.
QString Type::builtInBaseName() const {
    if (!isDerived())
        return {};
    return ValueWalker(*schema_->d_).builtInBase(node_, kind_ == Kind::Complex);
}

} // namespace qev::schema
