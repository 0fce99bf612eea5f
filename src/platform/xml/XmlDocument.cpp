#include "platform/xml/XmlDocument.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlsave.h>
#include <limits>
#include <string_view>

namespace qev::xml {
namespace {

// The loader for external entities and DTDs: local files only. Outside input never asks for
// one (no DTD loading, no entity substitution); stylesheet imports still work.
xmlParserInputPtr localOnlyLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    const QString u = QString::fromUtf8(url ? url : "");
    const int colon = u.indexOf(u':');
    const QString scheme = colon > 1 ? u.left(colon).toLower() : QString();
    if (!scheme.isEmpty() && scheme != QLatin1String("file"))
        return nullptr;
    return xmlNoNetExternalEntityLoader(url, id, ctxt);
}

void installLoaderOnce() {
    static const bool done = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(localOnlyLoader);
        return true;
    }();
    (void)done;
}

struct ParseState {
    QString firstError;
    bool entityDeclared = false;
    int tooDeepAtLine = 0; // where an element passed the nesting limit
};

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

// Counts open elements as they start: the parser itself no longer limits nesting once large
// documents are allowed, and every walk over the tree relies on this bound. The parser keeps the
// open element names anyway, so the check costs one comparison per element.
void startElementWithinDepth(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar** attributes) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (ctxt->nameNr >= kMaxElementDepth) {
        auto* state = static_cast<ParseState*>(ctxt->_private);
        if (state->tooDeepAtLine == 0)
            state->tooDeepAtLine = xmlSAX2GetLineNumber(ctx);
        xmlStopParser(ctxt);
        return;
    }
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                          attributes);
}

bool startsWith(const char* data, qsizetype size, const char* prefix) {
    const qsizetype n = static_cast<qsizetype>(std::strlen(prefix));
    return size >= n && std::memcmp(data, prefix, static_cast<std::size_t>(n)) == 0;
}

// Whether text given as UTF-8 also declares nothing else: no byte-order mark but UTF-8's, an ASCII
// start (a tag or white space), and a declaration that names no encoding or names UTF-8.
bool readsAsUtf8(const char* data, qsizetype size) {
    if (startsWith(data, size, "\xEF\xBB\xBF")) {
        data += 3;
        size -= 3;
    }
    if (size < 2 || data[1] == '\0' ||
        !(data[0] == '<' || data[0] == ' ' || data[0] == '\t' || data[0] == '\r' || data[0] == '\n'))
        return false;
    if (!startsWith(data, size, "<?xml"))
        return true;
    const std::string_view head(data, static_cast<std::size_t>(std::min<qsizetype>(size, 1024)));
    const std::size_t end = head.find("?>");
    if (end == std::string_view::npos)
        return false;
    const std::string_view declaration = head.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return true;
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return false;
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos)
        return false;
    const QByteArray value =
        QByteArray(declaration.data() + at + 1, static_cast<qsizetype>(close - at - 1)).toLower();
    return value == "utf-8" || value == "utf8";
}

// Bytes in memory handed to the parser as a stream: read from memory, the parser would first copy
// them whole into a buffer of its own (and, with an encoding given, decode that copy into another
// one), doubling or tripling a large answer; read as a stream, it holds a few kilobytes at a time.
struct MemoryStream {
    const char* data;
    qsizetype size;
    const SharedBytes* source = nullptr; // a map whose pages go once read
    qsizetype at = 0;
    qsizetype released = 0;

    static int read(void* context, char* buffer, int length) {
        auto* stream = static_cast<MemoryStream*>(context);
        const qsizetype n = std::min<qsizetype>(length, stream->size - stream->at);
        std::memcpy(buffer, stream->data + stream->at, static_cast<std::size_t>(n));
        stream->at += n;
        if (stream->source)
            stream->released = stream->source->releaseBehind(stream->released, stream->at);
        return static_cast<int>(n);
    }
    static int close(void*) { return 0; }
};

XmlDocument parseMemory(const char* data, qsizetype size, const QString& name, const char* encoding,
                        Trust trust, const SharedBytes* source = nullptr) {
    // The parser counts in int; a larger document is refused whole rather than read in part.
    if (size > std::numeric_limits<int>::max())
        throw XmlError(QStringLiteral("%1The document is larger than %2 bytes, the most the XML parser reads")
                           .arg(name.isEmpty() ? QString() : name + QStringLiteral(": "))
                           .arg(std::numeric_limits<int>::max()));
    installLoaderOnce();
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt)
        throw XmlError(QStringLiteral("Out of memory while parsing XML"));
    ParseState state;
    ctxt->_private = &state;
    xmlSetStructuredErrorFunc(&state, collectError);
    // Short texts (a field's value of a few characters, as in every row of a long list) are kept
    // inside their node rather than in an allocation of their own: the same tree, a few bytes less
    // per value.
    int options = XML_PARSE_NONET | XML_PARSE_COMPACT;
    if (trust == Trust::Untrusted) {
        ctxt->sax->entityDecl = refuseEntityDecl;
        ctxt->sax->unparsedEntityDecl = refuseUnparsedEntityDecl;
        options |= XML_PARSE_HUGE; // large answers are fine once entities are ruled out
    }
    ctxt->sax->startElementNs = startElementWithinDepth;
    const QByteArray url = name.toUtf8();
    const char* urlText = url.isEmpty() ? nullptr : url.constData();
    xmlDocPtr doc = nullptr;
    if (!encoding || (std::strcmp(encoding, "UTF-8") == 0 && readsAsUtf8(data, size))) {
        MemoryStream stream{data, size, source};
        // A decoder given from the start sees no byte-order mark in an empty buffer: it is skipped
        // here, as a read from memory skips it.
        if (encoding && startsWith(data, size, "\xEF\xBB\xBF"))
            stream.at = 3;
        doc = xmlCtxtReadIO(ctxt.get(), MemoryStream::read, MemoryStream::close, &stream, urlText, encoding,
                            options);
    } else {
        // A declaration that names another encoding: the decoder it asks for takes over at a point
        // that depends on how much was read, so such documents are read as a whole, as ever.
        doc = xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(size), urlText, encoding, options);
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    XmlDocument result(doc);
    if (state.tooDeepAtLine > 0)
        throw XmlError(QStringLiteral("%1line %2: Elements are nested more than %3 levels deep")
                           .arg(name.isEmpty() ? QString() : name + QStringLiteral(": "))
                           .arg(state.tooDeepAtLine)
                           .arg(kMaxElementDepth));
    if (state.entityDeclared)
        throw XmlError(QStringLiteral("%1Entity declarations are not accepted in this document")
                           .arg(name.isEmpty() ? QString() : name + QStringLiteral(": ")));
    if (!doc || !ctxt->wellFormed) {
        QString message = state.firstError.isEmpty() ? QStringLiteral("The document is not well-formed XML")
                                                     : state.firstError;
        if (!name.isEmpty())
            message = name + QStringLiteral(": ") + message;
        throw XmlError(message);
    }
    return result;
}

} // namespace

XmlDocument XmlDocument::create() {
    XmlDocument d(xmlNewDoc(BAD_CAST "1.0"));
    return d;
}

XmlDocument XmlDocument::parse(const QByteArray& bytes, const QString& name, Trust trust) {
    return parseMemory(bytes.constData(), bytes.size(), name, nullptr, trust);
}

XmlDocument XmlDocument::parse(const SharedBytes& bytes, const QString& name, Trust trust) {
    return parseMemory(bytes.constData(), bytes.size(), name, nullptr, trust, &bytes);
}

XmlDocument XmlDocument::parseText(const QString& text, const QString& name, Trust trust) {
    return parseUtf8(text.toUtf8(), name, trust);
}

XmlDocument XmlDocument::parseUtf8(const QByteArray& utf8, const QString& name, Trust trust) {
    return parseMemory(utf8.constData(), utf8.size(), name, "UTF-8", trust);
}

XmlDocument XmlDocument::loadFile(const QString& path, Trust trust) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw XmlError(QStringLiteral("Cannot read the file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    XmlDocument doc = parse(bytes, path, trust);
    // Relative references (imports, includes) resolve against the file itself.
    xmlNodeSetBase(reinterpret_cast<xmlNodePtr>(doc.get()), BAD_CAST path.toUtf8().constData());
    if (doc.get()->URL == nullptr)
        doc.get()->URL = xmlStrdup(BAD_CAST path.toUtf8().constData());
    return doc;
}

xmlNodePtr XmlDocument::root() const {
    return doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr;
}

void XmlDocument::setRoot(xmlNodePtr node) {
    if (xmlNodePtr old = xmlDocSetRootElement(doc_.get(), node))
        xmlFreeNode(old);
}

void XmlDocument::setEncoding(const QString& encoding) {
    if (doc_->encoding)
        xmlFree(const_cast<xmlChar*>(doc_->encoding));
    doc_->encoding = encoding.isEmpty() ? nullptr : xmlStrdup(BAD_CAST encoding.toUtf8().constData());
}

void XmlDocument::setStandalone(bool standalone) {
    doc_->standalone = standalone ? 1 : 0;
}

QByteArray XmlDocument::toBytes() const {
    if (!doc_)
        return {};
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc_.get(), &buffer, &size);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), size);
    xmlFree(buffer);
    return bytes;
}

QString XmlDocument::toText() const {
    if (!doc_)
        return {};
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc_.get(), &buffer, &size, "UTF-8");
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(buffer), size);
    xmlFree(buffer);
    return text;
}

void XmlDocument::saveFile(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw XmlError(QStringLiteral("Cannot create the file %1: %2").arg(path, file.errorString()));
    // Serialised straight into the file: a large document is not held a second time as text.
    bool written = true;
    if (doc_) {
        struct Sink {
            static int write(void* context, const char* data, int size) {
                return static_cast<QFile*>(context)->write(data, size) == size ? size : -1;
            }
            static int close(void*) { return 0; }
        };
        xmlSaveCtxtPtr save = xmlSaveToIO(Sink::write, Sink::close, &file, nullptr, 0);
        written = save && xmlSaveDoc(save, doc_.get()) >= 0;
        if (save)
            written = xmlSaveClose(save) >= 0 && written;
    }
    if (!written || !file.flush())
        throw XmlError(QStringLiteral("Cannot write the file %1: %2").arg(path, file.errorString()));
}

XmlDocument XmlDocument::clone() const {
    return XmlDocument(doc_ ? xmlCopyDoc(doc_.get(), 1) : nullptr);
}

} // namespace qev::xml
