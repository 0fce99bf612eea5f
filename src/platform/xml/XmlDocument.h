// An owned libxml2 document: parsing (outside input safely), building, serialising, saving.
#pragma once

#include "platform/core/Exception.h"
#include "platform/core/SharedBytes.h"

#include <QByteArray>
#include <QString>
#include <libxml/tree.h>
#include <memory>

namespace qev::xml {

// Any failure of the XML layer; for parse errors the message is the parser's.
class XmlError : public Exception {
public:
    using Exception::Exception;
};

// Outside input (answers, schemas, WSDL) never reaches the network, never loads external
// entities and may not declare entities at all. The deployment's own stylesheet is trusted
// with entity declarations, still without network access.
enum class Trust { Untrusted, Trusted };

// Deepest nesting of elements any parsed document may have; deeper documents are refused. It is
// the figure the parser keeps for ordinary documents, held also where large documents are allowed.
inline constexpr int kMaxElementDepth = 256;

class XmlDocument {
public:
    XmlDocument() = default;
    explicit XmlDocument(xmlDocPtr adopted) : doc_(adopted) {}

    // A new, empty document with the declaration version "1.0".
    static XmlDocument create();
    // Parses bytes whose encoding the document itself declares (byte-order mark or declaration).
    static XmlDocument parse(const QByteArray& bytes, const QString& name = {},
                             Trust trust = Trust::Untrusted);
    // The same; the pages of a mapped file are let go as they are read.
    static XmlDocument parse(const SharedBytes& bytes, const QString& name = {},
                             Trust trust = Trust::Untrusted);
    // Parses Unicode text: the declared encoding is ignored, as the text is already decoded.
    static XmlDocument parseText(const QString& text, const QString& name = {},
                                 Trust trust = Trust::Untrusted);
    // The same for text already held as UTF-8 bytes.
    static XmlDocument parseUtf8(const QByteArray& utf8, const QString& name = {},
                                 Trust trust = Trust::Untrusted);
    // Reads and parses a file; the file's path names it in messages.
    static XmlDocument loadFile(const QString& path, Trust trust = Trust::Untrusted);

    bool isNull() const { return !doc_; }
    xmlDocPtr get() const { return doc_.get(); }
    // The document element, or nullptr.
    xmlNodePtr root() const;
    // Replaces the document element; the document takes the node.
    void setRoot(xmlNodePtr node);
    // Declaration values used when serialising.
    void setEncoding(const QString& encoding);
    void setStandalone(bool standalone);

    // The document as the library serialises it, in the document's own encoding (UTF-8 when none).
    QByteArray toBytes() const;
    // The same, as Unicode text; the declaration still names the document's encoding.
    QString toText() const;
    // Writes toBytes() into the file, replacing it.
    void saveFile(const QString& path) const;

    XmlDocument clone() const;
    // Gives up ownership of the document to the caller.
    xmlDocPtr release() { return doc_.release(); }

private:
    struct Free {
        void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
    };
    std::unique_ptr<xmlDoc, Free> doc_;
};

} // namespace qev::xml
