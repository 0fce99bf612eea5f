/*
 * Feeds outside XML through libxml2's SAX interface to an XmlEventHandler, so no tree is built.
 * Both parse overloads check the input's size where it is known, wrap the input as a read callback
 * and hand it to run, which drives the parse. The SAX callbacks find their state through the
 * context's _private: a ParseState whose reader points to the Session holding the handler. An
 * exception from the handler is parked in that Session and the parser is stopped; run throws it
 * again once libxml2 has returned.
 */
#include "platform/xml/XmlEventParser.h"

#include "platform/xml/SafeParsing.h"
#include "platform/xml/XmlDocument.h"

#include <QIODevice>
#include <cstring>
#include <libxml/parserInternals.h>
#include <memory>

namespace qev::xml {
namespace {

std::string_view view(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The start tag has just been read: the parser stands on its closing '>' (or "/>"), and its '<' is
// still in the input buffer. Attribute values cannot hold a '<', so the last one is the tag's start.
XmlPosition startTagPosition(xmlParserCtxtPtr ctxt) {
    const xmlParserInputPtr input = ctxt->input;
    XmlPosition position{input->line, 0};
    const xmlChar* p = input->cur;
    int characters = 0;
    int lineBreaks = 0;
    while (p > input->base && *p != '<') {
        --p;
        if (*p == '\n')
            ++lineBreaks;
        else if ((*p & 0xC0) != 0x80) // one per character, not per byte
            ++characters;
    }
    // Without a '<' in the buffer the tag's start is unknown: the line stays that of the tag's end
    // and the column stays 0.
    if (*p != '<')
        return position;
    position.line -= lineBreaks;
    if (lineBreaks == 0) {
        // The walk counted each character it stepped onto, the '<' included. With the closing '>'
        // at column 11 and 8 characters walked back, the tag starts at column 3.
        position.column = input->col - characters;
        return position;
    }
    // The tag spans lines: its column is counted from the line break before it, when still held.
    const xmlChar* lineStart = p;
    int column = 1;
    while (lineStart > input->base && lineStart[-1] != '\n') {
        --lineStart;
        if ((*lineStart & 0xC0) != 0x80)
            ++column;
    }
    if (lineStart > input->base || input->line - lineBreaks == 1)
        position.column = column;
    return position;
}

// Lives on run's stack for one parse. The exception is kept here because it must not unwind
// through libxml2's C frames.
struct Session {
    XmlEventHandler& handler;
    std::exception_ptr failure; // thrown by the handler, passed on once the parser is left
};

// Valid only after run has set _private, which it does before parsing starts.
safe::ParseState& stateOf(void* ctx) {
    return *static_cast<safe::ParseState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

Session& sessionOf(void* ctx) {
    return *static_cast<Session*>(stateOf(ctx).reader);
}

void onStart(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
             int nbAttributes, int nbDefaulted, const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    Session& session = sessionOf(ctx);
    // Past the nesting limit the handler hears nothing of the element; the parse is already being
    // stopped.
    if (!safe::enterWithinDepth(ctxt, stateOf(ctx)))
        return;
    XmlStartTag tag;
    tag.localName = view(localname);
    tag.namespaceUri = view(uri);
    // Attributes a DTD would add are not part of the document as written.
    tag.attributeCount = nbAttributes - nbDefaulted;
    // Only the pointer is taken, not the array, so the tag must not be kept after startElement
    // returns.
    tag.attributes = attributes;
    tag.position = startTagPosition(ctxt);
    try {
        session.handler.startElement(tag);
    } catch (...) {
        session.failure = std::current_exception();
        xmlStopParser(ctxt);
    }
}

void onEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Session& session = sessionOf(ctx);
    try {
        session.handler.endElement();
    } catch (...) {
        session.failure = std::current_exception();
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    }
}

void onText(void* ctx, const xmlChar* text, int length) {
    Session& session = sessionOf(ctx);
    try {
        session.handler.text(
            std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
    } catch (...) {
        session.failure = std::current_exception();
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
    }
}

void run(xmlInputReadCallback read, void* context, const QString& name, XmlEventHandler& handler) {
    safe::installLoaderOnce();
    xmlSAXHandler sax;
    // Callbacks left null are skipped by the parser, which is why comments and processing
    // instructions go unreported.
    std::memset(&sax, 0, sizeof sax);
    // Without this mark libxml2 would ignore the namespace-aware startElementNs and endElementNs.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = onStart;
    sax.endElementNs = onEnd;
    sax.characters = onText;
    // White space the parser classes as ignorable still belongs to the document, so it arrives as
    // text.
    sax.ignorableWhitespace = onText;
    sax.cdataBlock = onText;
    sax.entityDecl = safe::refuseEntityDecl;
    sax.unparsedEntityDecl = safe::refuseUnparsedEntityDecl;

    Session session{handler, {}};
    safe::ParseState state;
    state.reader = &session;
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(
        xmlCreateIOParserCtxt(&sax, nullptr, read, safe::MemoryStream::close, context,
                              XML_CHAR_ENCODING_NONE),
        xmlFreeParserCtxt);
    if (!ctxt)
        throw XmlError(QStringLiteral("Out of memory while parsing XML"));
    ctxt->_private = &state;
    // Entities cannot be declared, so resolving references leaves only the predefined ones and
    // character references, which then reach the handler as their characters, in attributes too.
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOENT);
    xmlSetStructuredErrorFunc(&state, safe::collectError);
    xmlParseDocument(ctxt.get());
    // The handler set above points at a local of this function, so it is removed before anything
    // below can throw.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // The handler's own exception goes first, so a parse it broke off is not reported as a parser
    // failure.
    if (session.failure)
        std::rethrow_exception(session.failure);
    if (const QString failure = safe::failureMessage(state, ctxt->wellFormed, name); !failure.isEmpty())
        throw XmlError(failure);
}

// Adapts a QIODevice to libxml2's read callback: a count of bytes, 0 at the end of input, -1 on an
// error. The count fits an int because it cannot exceed length.
struct DeviceStream {
    static int read(void* context, char* buffer, int length) {
        const qint64 n = static_cast<QIODevice*>(context)->read(buffer, length);
        return n < 0 ? -1 : static_cast<int>(n);
    }
};

} // namespace

// Expects i from 0 to attributeCount - 1. Attribute 1 occupies slots 5 to 9, so its local name is
// slot 5 and its namespace URI slot 7.
std::string_view XmlStartTag::attributeLocalName(int i) const {
    return view(attributes[5 * i]);
}

std::string_view XmlStartTag::attributeNamespaceUri(int i) const {
    return view(attributes[5 * i + 2]);
}

std::string_view XmlStartTag::attributeValue(int i) const {
    // The value is not null-terminated: it ends where the fifth pointer stands, so view() cannot
    // be used here.
    const xmlChar* begin = attributes[5 * i + 3];
    const xmlChar* end = attributes[5 * i + 4];
    return std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

void XmlEventParser::parse(const SharedBytes& bytes, const QString& name, XmlEventHandler& handler) {
    if (const QString refusal = safe::sizeRefusal(bytes.size(), name); !refusal.isEmpty())
        throw XmlError(refusal);
    safe::MemoryStream stream{bytes.constData(), bytes.size(), &bytes};
    run(safe::MemoryStream::read, &stream, name, handler);
}

void XmlEventParser::parse(QIODevice& device, const QString& name, XmlEventHandler& handler) {
    // A sequential device cannot tell its size in advance and goes unchecked. Otherwise only what
    // is left counts: 1000 bytes with the position at 200 are checked as 800.
    if (!device.isSequential())
        if (const QString refusal = safe::sizeRefusal(device.size() - device.pos(), name); !refusal.isEmpty())
            throw XmlError(refusal);
    run(DeviceStream::read, &device, name, handler);
}

} // namespace qev::xml
