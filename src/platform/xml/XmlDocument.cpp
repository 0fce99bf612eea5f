#include "platform/xml/XmlDocument.h"
#include "platform/core/StepTrace.h"

#include "platform/xml/SafeParsing.h"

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

XmlDocument parseMemory(const char* data, qsizetype size, const QString& name, const char* encoding,
                        Trust trust, const SharedBytes* source = nullptr) {
    if (const QString refusal = safe::sizeRefusal(size, name); !refusal.isEmpty())
        throw XmlError(refusal);
    safe::installLoaderOnce();
    std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!ctxt)
        throw XmlError(QStringLiteral("Out of memory while parsing XML"));
    safe::ParseState state;
    ctxt->_private = &state;
    xmlSetStructuredErrorFunc(&state, safe::collectError);
    // Short texts (a field's value of a few characters, as in every row of a long list) are kept
    // inside their node rather than in an allocation of their own: the same tree, a few bytes less
    // per value.
    int options = XML_PARSE_NONET | XML_PARSE_COMPACT;
    if (trust == Trust::Untrusted) {
        ctxt->sax->entityDecl = safe::refuseEntityDecl;
        ctxt->sax->unparsedEntityDecl = safe::refuseUnparsedEntityDecl;
        options |= XML_PARSE_HUGE; // large answers are fine once entities are ruled out
    }
    ctxt->sax->startElementNs = safe::startElementWithinDepth;
    const QByteArray url = name.toUtf8();
    const char* urlText = url.isEmpty() ? nullptr : url.constData();
    xmlDocPtr doc = nullptr;
    if (!encoding || (std::strcmp(encoding, "UTF-8") == 0 && readsAsUtf8(data, size))) {
        safe::MemoryStream stream{data, size, source};
        // A decoder given from the start sees no byte-order mark in an empty buffer: it is skipped
        // here, as a read from memory skips it.
        if (encoding && startsWith(data, size, "\xEF\xBB\xBF"))
            stream.at = 3;
        doc = xmlCtxtReadIO(ctxt.get(), safe::MemoryStream::read, safe::MemoryStream::close, &stream, urlText,
                            encoding, options);
    } else {
        // A declaration that names another encoding: the decoder it asks for takes over at a point
        // that depends on how much was read, so such documents are read as a whole, as ever.
        doc = xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(size), urlText, encoding, options);
    }
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    trace::mark("xml: document parsed", size);
    XmlDocument result(doc);
    if (const QString failure = safe::failureMessage(state, doc && ctxt->wellFormed, name);
        !failure.isEmpty())
        throw XmlError(failure);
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
    trace::mark("xml: document written to its file", file.size());
}

XmlDocument XmlDocument::clone() const {
    return XmlDocument(doc_ ? xmlCopyDoc(doc_.get(), 1) : nullptr);
}

} // namespace qev::xml
