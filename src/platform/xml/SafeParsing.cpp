#include "platform/xml/SafeParsing.h"

#include "platform/xml/LibraryFileReads.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <cstring>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <limits>

namespace qev::xml::safe {
namespace {

// The loader for external entities and DTDs: local files only. Outside input never asks for
// one (no DTD loading, no entity substitution); stylesheet imports still work. Files the library
// opens by itself while a LibraryFileReads scope lives are read as outside input.
xmlParserInputPtr localOnlyLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (LibraryFileReads::active())
        return LibraryFileReads::load(url, id, ctxt);
    const QString u = QString::fromUtf8(url ? url : "");
    const int colon = u.indexOf(u':');
    const QString scheme = colon > 1 ? u.left(colon).toLower() : QString();
    if (!scheme.isEmpty() && scheme != QLatin1String("file"))
        return nullptr;
    return xmlNoNetExternalEntityLoader(url, id, ctxt);
}

QString namePrefix(const QString& name) {
    return name.isEmpty() ? QString() : name + QStringLiteral(": ");
}

} // namespace

void installLoaderOnce() {
    static const bool done = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(localOnlyLoader);
        return true;
    }();
    (void)done;
}

void collectError(void* userData, xmlErrorPtr error) {
    auto* state = static_cast<ParseState*>(userData);
    if (!error || error->level < XML_ERR_ERROR || !state->firstError.isEmpty())
        return;
    QString text = QString::fromUtf8(error->message ? error->message : "unknown XML error").trimmed();
    if (error->line > 0)
        text = QStringLiteral("line %1: %2").arg(error->line).arg(text);
    state->firstError = text;
}

// Outside input may not declare entities: that shuts out entity expansion bombs and file-reading
// entities in one rule.
void refuseEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    state->entityDeclared = true;
    xmlStopParser(ctxt);
}

void refuseUnparsedEntityDecl(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*,
                              const xmlChar*) {
    refuseEntityDecl(ctx, name, 0, nullptr, nullptr, nullptr);
}

// The parser itself no longer limits nesting once large documents are allowed, and every walk over
// a tree relies on this bound. The parser keeps the open element names anyway, so the check costs
// one comparison per element.
bool enterWithinDepth(xmlParserCtxtPtr ctxt, ParseState& state) {
    if (ctxt->nameNr < kMaxElementDepth)
        return true;
    if (state.tooDeepAtLine == 0)
        state.tooDeepAtLine = xmlSAX2GetLineNumber(ctxt);
    xmlStopParser(ctxt);
    return false;
}

void startElementWithinDepth(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (!enterWithinDepth(ctxt, *static_cast<ParseState*>(ctxt->_private)))
        return;
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                          attributes);
}

QString failureMessage(const ParseState& state, bool wellFormed, const QString& name) {
    if (state.tooDeepAtLine > 0)
        return QStringLiteral("%1line %2: Elements are nested more than %3 levels deep")
            .arg(namePrefix(name))
            .arg(state.tooDeepAtLine)
            .arg(kMaxElementDepth);
    if (state.entityDeclared)
        return namePrefix(name) + QStringLiteral("Entity declarations are not accepted in this document");
    if (!wellFormed)
        return namePrefix(name) + (state.firstError.isEmpty()
                                       ? QStringLiteral("The document is not well-formed XML")
                                       : state.firstError);
    return {};
}

QString sizeRefusal(qsizetype size, const QString& name) {
    // The parser counts in int; a larger document is refused whole rather than read in part.
    if (size <= std::numeric_limits<int>::max())
        return {};
    return QStringLiteral("%1The document is larger than %2 bytes, the most the XML parser reads")
        .arg(namePrefix(name))
        .arg(std::numeric_limits<int>::max());
}

int MemoryStream::read(void* context, char* buffer, int length) {
    auto* stream = static_cast<MemoryStream*>(context);
    const qsizetype n = std::min<qsizetype>(length, stream->size - stream->at);
    std::memcpy(buffer, stream->data + stream->at, static_cast<std::size_t>(n));
    stream->at += n;
    if (stream->source)
        stream->released = stream->source->releaseBehind(stream->released, stream->at);
    return static_cast<int>(n);
}

} // namespace qev::xml::safe
