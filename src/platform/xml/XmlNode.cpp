/*
 * Reads, serialises and builds libxml2 nodes, turning the library's UTF-8 strings into Qt strings
 * and back. Results are copies, so they outlive the tree, whereas returned node pointers still
 * belong to it. The functions that read names, text and children, and those that serialise, accept
 * a null node and give an empty result.
 */
#include "platform/xml/XmlNode.h"

#include "platform/xml/XmlDocument.h"

#include <libxml/xmlsave.h>
#include <limits>

namespace qev::xml {
namespace {
QString str(const xmlChar* s) {
    return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString();
}

// In document order without recursion: the walk goes down to the first child and climbs back
// through the parents, so no tree can exhaust the stack.
void appendText(QString& out, xmlNodePtr node) {
    xmlNodePtr c = node->children;
    while (c && c != node) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            out += str(c->content);
        // Only elements are entered. The children of an entity reference belong to its
        // declaration, and climbing from there would not lead back to this node.
        if (c->type == XML_ELEMENT_NODE && c->children) {
            c = c->children;
            continue;
        }
        // Climbs until a node has a next sibling or the starting node is reached, which ends the
        // walk before that node's own siblings. For an element holding b with text x, then text y,
        // the walk climbs from x to b, moves on to y and yields "xy".
        while (c != node && !c->next)
            c = c->parent;
        if (c != node)
            c = c->next;
    }
}
} // namespace

QString localName(xmlNodePtr node) {
    return node ? str(node->name) : QString();
}

QString namespaceUri(xmlNodePtr node) {
    return node && node->ns ? str(node->ns->href) : QString();
}

QString qualifiedName(xmlNodePtr node) {
    if (!node)
        return {};
    // An element in a default namespace has no prefix and gets its bare name.
    if (node->ns && node->ns->prefix)
        return str(node->ns->prefix) + u':' + str(node->name);
    return str(node->name);
}

QString attribute(xmlNodePtr node, const char* name) {
    // The library returns an allocated copy, or null when the attribute is absent, so it is freed
    // here after conversion. An absent and an empty attribute both read as empty; hasAttribute
    // tells them apart.
    xmlChar* v = xmlGetNoNsProp(node, BAD_CAST name);
    QString s = str(v);
    xmlFree(v);
    return s;
}

bool hasAttribute(xmlNodePtr node, const char* name) {
    return xmlHasNsProp(node, BAD_CAST name, nullptr);
}

QString attributeNs(xmlNodePtr node, const char* nsUri, const char* name) {
    xmlChar* v = xmlGetNsProp(node, BAD_CAST name, BAD_CAST nsUri);
    QString s = str(v);
    xmlFree(v);
    return s;
}

QString textContent(xmlNodePtr node) {
    QString out;
    if (node)
        appendText(out, node);
    return out;
}

std::vector<xmlNodePtr> elementChildren(xmlNodePtr node) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.push_back(c);
    return out;
}

xmlNodePtr firstElementChild(xmlNodePtr node) {
    for (xmlNodePtr c = node ? node->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return c;
    return nullptr;
}

QByteArray nodeXmlUtf8(xmlNodePtr node) {
    if (!node)
        return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    xmlSaveTree(save, node);
    // Closing flushes the pending output into the buffer, so it must come before the content is
    // read.
    xmlSaveClose(save);
    QByteArray bytes(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return bytes;
}

QString nodeXml(xmlNodePtr node) {
    return QString::fromUtf8(nodeXmlUtf8(node));
}

// The library copies the name, so the temporary UTF-8 bytes may go. No namespace is set, and
// without a parent the caller owns the node.
xmlNodePtr appendElement(xmlNodePtr parent, const QString& name, xmlDocPtr doc) {
    xmlNodePtr node = xmlNewDocNode(doc, nullptr, BAD_CAST name.toUtf8().constData(), nullptr);
    if (parent)
        xmlAddChild(parent, node);
    return node;
}

// Replaces the value when the attribute already exists.
void setAttribute(xmlNodePtr node, const QString& name, const QString& value) {
    xmlSetProp(node, BAD_CAST name.toUtf8().constData(), BAD_CAST value.toUtf8().constData());
}

void appendText(xmlNodePtr node, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The library counts text lengths in int.
    if (utf8.size() > std::numeric_limits<int>::max())
        throw XmlError(QStringLiteral("A text of %1 bytes is too long for an XML document").arg(utf8.size()));
    // When the last child is already a text node, the library merges the new text into it and
    // frees the new node, so no pointer to it is kept.
    xmlAddChild(node, xmlNewDocTextLen(node->doc, BAD_CAST utf8.constData(), static_cast<int>(utf8.size())));
}

} // namespace qev::xml
