// Outside input read as a stream of events (element start, text, element end) under the same rules
// as XmlDocument's parse, for readers that keep less than the library's tree.
#pragma once

#include "platform/core/SharedBytes.h"

#include <QString>
#include <string_view>

class QIODevice;

namespace qev::xml {

// Where a start tag begins; column 0 when it could not be told.
struct XmlPosition {
    int line = 0;
    int column = 0;
};

// An element's start as the parser reports it: names and values are UTF-8, valid until the
// callback returns.
struct XmlStartTag {
    std::string_view localName;
    std::string_view namespaceUri;
    int attributeCount = 0;
    XmlPosition position;
    // The libxml2 layout: five pointers per attribute (local name, prefix, URI, value, value end).
    const unsigned char* const* attributes = nullptr;

    std::string_view attributeLocalName(int i) const;
    std::string_view attributeNamespaceUri(int i) const;
    std::string_view attributeValue(int i) const;
};

class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    virtual void startElement(const XmlStartTag& tag) = 0;
    virtual void endElement() = 0;
    // Character data in pieces (CDATA sections too), references resolved; comments and processing
    // instructions are not reported.
    virtual void text(std::string_view utf8) = 0;
};

// Parses without network, DTD loading or entity declarations and within kMaxElementDepth; throws
// XmlError with the parser's message, prefixed by `name`, when the input is no XML document.
class XmlEventParser {
public:
    static void parse(const SharedBytes& bytes, const QString& name, XmlEventHandler& handler);
    // Reads the device from where it stands to its end, a piece at a time.
    static void parse(QIODevice& device, const QString& name, XmlEventHandler& handler);
};

} // namespace qev::xml
