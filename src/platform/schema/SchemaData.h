// The inside of a loaded schema, shared by the files of the model: the files read, the global
// declarations indexed by namespace and name, and the helpers that read XML Schema nodes.
#pragma once

#include "platform/schema/SchemaModel.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace qev::schema {

inline constexpr const char* kXsdNamespace = "http://www.w3.org/2001/XMLSchema";

// Limits that keep a hostile schema from exhausting the stack or memory.
inline constexpr int kMaxContentDepth = 200;
inline constexpr std::size_t kMaxChildElements = 100000;
inline constexpr int kMaxFiles = 1000;

// The local names of the built-in types of XML Schema.
const QSet<QString>& builtInTypeNames();
bool isXs(xmlNodePtr node, const char* local);
xmlNodePtr firstXsChild(xmlNodePtr node, const char* local);
// "{namespace}local", the key of the declaration tables.
QString key(const QString& ns, const QString& local);
bool isGlobal(xmlNodePtr node);
// "unbounded" (exactly so) or a whole number above 1.
bool maxOccursRepeats(const QString& text);
bool particleRepeats(xmlNodePtr node);

struct SchemaFile {
    xml::XmlDocument doc;
    QString path;
    QString targetNamespace; // effective: an include without one takes the includer's
    bool chameleon = false;
};

struct SchemaData {
    QString fileName;
    std::vector<std::unique_ptr<SchemaFile>> files;
    QHash<xmlDocPtr, const SchemaFile*> fileOfDoc;
    QHash<QString, xmlNodePtr> elements;
    QHash<QString, xmlNodePtr> complexTypes;
    QHash<QString, xmlNodePtr> simpleTypes;
    QHash<QString, xmlNodePtr> groups;
    std::vector<xmlNodePtr> ownElements;

    const SchemaFile* fileOf(xmlNodePtr node) const { return node ? fileOfDoc.value(node->doc) : nullptr; }
    QString pathOf(xmlNodePtr node) const {
        const SchemaFile* f = fileOf(node);
        return f ? f->path : fileName;
    }
    // "<file>, line <n>" for messages.
    QString where(xmlNodePtr node) const {
        const long line = node ? xmlGetLineNo(node) : -1;
        return line > 0 ? QStringLiteral("%1, line %2").arg(pathOf(node)).arg(line) : pathOf(node);
    }

    // The (namespace, local name) key a QName written in the node stands for; false when its
    // prefix is not declared.
    bool qnameKey(xmlNodePtr node, const QString& qname, QString& ns, QString& local) const {
        const QString q = qname.trimmed();
        const int colon = q.indexOf(u':');
        const QString prefix = colon >= 0 ? q.left(colon) : QString();
        local = colon >= 0 ? q.mid(colon + 1) : q;
        const QByteArray p = prefix.toUtf8();
        xmlNsPtr decl = xmlSearchNs(node->doc, node, prefix.isEmpty() ? nullptr : BAD_CAST p.constData());
        if (decl && decl->href) {
            ns = QString::fromUtf8(reinterpret_cast<const char*>(decl->href));
            return true;
        }
        if (!prefix.isEmpty())
            return false;
        const SchemaFile* f = fileOf(node);
        ns = f && f->chameleon ? f->targetNamespace : QString();
        return true;
    }

    xmlNodePtr lookup(const QHash<QString, xmlNodePtr>& table, xmlNodePtr node, const QString& qname) const {
        QString ns, local;
        if (!qnameKey(node, qname, ns, local))
            return nullptr;
        return table.value(key(ns, local));
    }

    // The declaration whose questions an element answers for name and type: the referenced global
    // element for a local ref that resolves, else the declaration itself.
    xmlNodePtr referenced(xmlNodePtr node) const {
        if (isGlobal(node) || !xml::hasAttribute(node, "ref"))
            return nullptr;
        return lookup(elements, node, xml::attribute(node, "ref"));
    }
};

// What a base attribute names: a type of the schema, or a built-in type (node nullptr).
struct BaseType {
    xmlNodePtr node = nullptr;
    bool complex = false;
    QString builtIn; // the built-in type's local name
};

// The base a derivation names; nothing when it names no type the schema or the built-in types
// define (a type of an import that was not read, soapenc:Array, a newer built-in).
std::optional<BaseType> findBase(const SchemaData& d, xmlNodePtr derivation);

} // namespace qev::schema
