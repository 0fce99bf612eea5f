/*
 * Reads XML Schema nodes at the lowest level: it finds elements of the schema namespace, builds
 * the keys of the declaration tables, decides whether an occurrence limit repeats, and resolves
 * the base a derivation names. isXs, firstXsChild and isGlobal accept nullptr and answer false or
 * nullptr, so their calls can be nested without checks in between. findBase brings the pieces
 * together, turning a written name into a key and trying the loaded types before the built-in
 * ones.
 */
#include "platform/schema/SchemaData.h"

namespace qev::schema {

// The set is built on the first call and shared by the later ones.
const QSet<QString>& builtInTypeNames() {
    static const QSet<QString> names = {
        QStringLiteral("anyType"),
        QStringLiteral("anySimpleType"),
        QStringLiteral("string"),
        QStringLiteral("normalizedString"),
        QStringLiteral("token"),
        QStringLiteral("language"),
        QStringLiteral("Name"),
        QStringLiteral("NCName"),
        QStringLiteral("ID"),
        QStringLiteral("IDREF"),
        QStringLiteral("IDREFS"),
        QStringLiteral("ENTITY"),
        QStringLiteral("ENTITIES"),
        QStringLiteral("NMTOKEN"),
        QStringLiteral("NMTOKENS"),
        QStringLiteral("boolean"),
        QStringLiteral("base64Binary"),
        QStringLiteral("hexBinary"),
        QStringLiteral("float"),
        QStringLiteral("double"),
        QStringLiteral("decimal"),
        QStringLiteral("integer"),
        QStringLiteral("nonPositiveInteger"),
        QStringLiteral("negativeInteger"),
        QStringLiteral("long"),
        QStringLiteral("int"),
        QStringLiteral("short"),
        QStringLiteral("byte"),
        QStringLiteral("nonNegativeInteger"),
        QStringLiteral("unsignedLong"),
        QStringLiteral("unsignedInt"),
        QStringLiteral("unsignedShort"),
        QStringLiteral("unsignedByte"),
        QStringLiteral("positiveInteger"),
        QStringLiteral("duration"),
        QStringLiteral("dateTime"),
        QStringLiteral("time"),
        QStringLiteral("date"),
        QStringLiteral("gYearMonth"),
        QStringLiteral("gYear"),
        QStringLiteral("gMonthDay"),
        QStringLiteral("gDay"),
        QStringLiteral("gMonth"),
        QStringLiteral("anyURI"),
        QStringLiteral("QName"),
        QStringLiteral("NOTATION"),
    };
    return names;
}

// Compares the namespace URI, not the prefix, so xs:element and xsd:element match alike when both
// prefixes stand for the schema namespace.
bool isXs(xmlNodePtr node, const char* local) {
    return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           xmlStrEqual(node->ns->href, BAD_CAST kXsdNamespace) && xmlStrEqual(node->name, BAD_CAST local);
}

xmlNodePtr firstXsChild(xmlNodePtr node, const char* local) {
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (isXs(c, local))
            return c;
    return nullptr;
}

QString key(const QString& ns, const QString& local) {
    return u'{' + ns + u'}' + local;
}

bool isGlobal(xmlNodePtr node) {
    return node && node->parent && isXs(node->parent, "schema");
}

// Only the number is trimmed: " 2 " repeats, while " unbounded " contains letters and does not.
// "0", "1", an empty text and a signed number such as "+5" give false too.
bool maxOccursRepeats(const QString& text) {
    if (text == QLatin1String("unbounded"))
        return true;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (!c.isDigit())
            return false;
    bool ok = false;
    const qulonglong n = t.toULongLong(&ok);
    return !ok || n > 1; // too many digits to convert is still a number above 1
}

bool particleRepeats(xmlNodePtr node) {
    return maxOccursRepeats(xml::attribute(node, "maxOccurs"));
}

// An empty result means unresolved. That differs from a BaseType whose node is nullptr, which is a
// built-in type, so callers must test both before following the node.
std::optional<BaseType> findBase(const SchemaData& d, xmlNodePtr derivation) {
    if (!xml::hasAttribute(derivation, "base"))
        return std::nullopt;
    QString ns, local;
    if (!d.qnameKey(derivation, xml::attribute(derivation, "base"), ns, local))
        return std::nullopt;
    const QString k = key(ns, local);
    if (xmlNodePtr c = d.complexTypes.value(k))
        return BaseType{c, true, {}};
    if (xmlNodePtr s = d.simpleTypes.value(k))
        return BaseType{s, false, {}};
    // The namespace must match too: a type called "string" in another namespace is not the
    // built-in one.
    if (ns == QLatin1String(kXsdNamespace) && builtInTypeNames().contains(local))
        return BaseType{nullptr, false, local};
    return std::nullopt;
}

} // namespace qev::schema
