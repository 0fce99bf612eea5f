// Small read and build helpers over libxml2 nodes, in Qt strings.
#pragma once

#include <QString>
#include <libxml/tree.h>
#include <vector>

namespace qev::xml {

QString localName(xmlNodePtr node);
QString namespaceUri(xmlNodePtr node);
// Qualified name as written (prefix:local).
QString qualifiedName(xmlNodePtr node);
// Attribute by plain name (no namespace); empty when absent.
QString attribute(xmlNodePtr node, const char* name);
bool hasAttribute(xmlNodePtr node, const char* name);
// Attribute by namespace URI and local name; empty when absent.
QString attributeNs(xmlNodePtr node, const char* nsUri, const char* name);
// Concatenated text of the node and its descendants; entity references are not expanded.
QString textContent(xmlNodePtr node);
// The element children of a node, in order.
std::vector<xmlNodePtr> elementChildren(xmlNodePtr node);
xmlNodePtr firstElementChild(xmlNodePtr node);
// Serialised XML of one node (and its subtree), as UTF-8 text.
QString nodeXml(xmlNodePtr node);
// The same as UTF-8 bytes.
QByteArray nodeXmlUtf8(xmlNodePtr node);

// A character XML 1.0 allows in a document (tab, line breaks and everything from the blank on,
// except the surrogate range, U+FFFE and U+FFFF).
constexpr bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Building: new element appended to parent (or unparented when parent is null).
xmlNodePtr appendElement(xmlNodePtr parent, const QString& name, xmlDocPtr doc);
void setAttribute(xmlNodePtr node, const QString& name, const QString& value);
void appendText(xmlNodePtr node, const QString& text);

} // namespace qev::xml
