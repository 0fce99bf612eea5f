#include "platform/xml/XsltTransform.h"

#include "platform/core/CallControl.h"
#include "platform/core/StepTrace.h"

#include <QFile>
#include <libxml/parserInternals.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>
#include <mutex>

namespace qev::xml {
namespace {

struct StylesheetFree {
    void operator()(xsltStylesheetPtr s) const { xsltFreeStylesheet(s); }
};
struct SecurityFree {
    void operator()(xsltSecurityPrefsPtr p) const { xsltFreeSecurityPrefs(p); }
};

QString lastXsltError;

// A text at least this long is worth a look before the serialiser copies it whole to escape it.
constexpr qsizetype LongText = 64 * 1024;

// True when the text is long and escaping leaves it as it is: printable ASCII without markup
// characters, and line feeds and tabs, which both the HTML and the XML serialiser copy unchanged.
// One pass over the text.
bool longAndWrittenAsItStands(const xmlChar* text) {
    const xmlChar* c = text;
    for (; *c; ++c) {
        const bool printable = *c >= 0x20 && *c < 0x7f && *c != '<' && *c != '>' && *c != '&';
        if (!printable && *c != '\n' && *c != '\t')
            return false;
    }
    return c - text >= LongText;
}

// The serialisers escape each text into a copy of its own before writing it: for an answer of
// long texts that is megabytes held on top of both trees. A long text of an element that escaping
// would not change is marked as one to write as it stands, which gives the same bytes without the
// copy. Attribute values are written by another path and are left alone.
void markLongTextsThatNeedNoEscaping(xmlDocPtr document) {
    // Walked without recursion: a result tree may be as deep as its source allows.
    xmlNodePtr node = document->children;
    while (node) {
        if (node->type == XML_TEXT_NODE && node->name == xmlStringText && node->content &&
            longAndWrittenAsItStands(node->content))
            node->name = xmlStringTextNoenc;
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node && !node->next)
            node = node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : nullptr;
        if (node)
            node = node->next;
    }
}

// The last stylesheet compiled, kept for the next transformation given the same document: compiling
// the default stylesheet takes longer than rendering a small answer with it. The same document means
// the same base and the same serialised form. A stylesheet that imports or includes other files, or
// has a document type (whose entities may come from files), depends on more than its own document
// and is compiled anew each time, so an edit of any file it reads shows at the next transformation.
// Used only under the transformation's lock.
struct CompiledStylesheet {
    QByteArray document;
    std::unique_ptr<xsltStylesheet, StylesheetFree> sheet;
};

CompiledStylesheet& lastCompiled() {
    static CompiledStylesheet last;
    return last;
}

QByteArray identityOf(const XmlDocument& stylesheet) {
    const xmlDocPtr doc = stylesheet.get();
    if (!doc || doc->intSubset || doc->extSubset)
        return {};
    QByteArray identity = doc->URL ? QByteArray(reinterpret_cast<const char*>(doc->URL)) : QByteArray();
    identity += '\0';
    identity += stylesheet.toBytes();
    return identity;
}

bool dependsOnlyOnItsDocument(xsltStylesheetPtr sheet) {
    return !sheet->imports && !sheet->docList;
}

void collectXsltError(void*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (lastXsltError.size() < 4000)
        lastXsltError += QString::fromUtf8(buffer);
}

} // namespace

void transformToFile(const XmlDocument& source, const XmlDocument& stylesheet, const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw XmlError(QStringLiteral("Cannot create the file %1: %2").arg(fileName, file.errorString()));

    // The processor's error handler is one for the whole process: one transformation at a time.
    static std::mutex transformMutex;
    std::lock_guard lock(transformMutex);
    lastXsltError.clear();
    xsltSetGenericErrorFunc(nullptr, collectXsltError);
    auto fail = [&](const QString& fallback) {
        xsltSetGenericErrorFunc(nullptr, nullptr);
        const QString text = lastXsltError.trimmed();
        throw XmlError(text.isEmpty() ? fallback : text);
    };

    CompiledStylesheet& last = lastCompiled();
    QByteArray identity = identityOf(stylesheet);
    std::unique_ptr<xsltStylesheet, StylesheetFree> compiled;
    xsltStylesheetPtr sheet = nullptr;
    if (!identity.isEmpty() && last.sheet && last.document == identity) {
        sheet = last.sheet.get();
    } else {
        // The processor takes the stylesheet document over, so it gets a copy.
        XmlDocument copy = stylesheet.clone();
        compiled.reset(xsltParseStylesheetDoc(copy.get()));
        if (!compiled)
            fail(QStringLiteral("The stylesheet is not a valid XSLT stylesheet"));
        copy.release(); // owned by the stylesheet from here on
        sheet = compiled.get();
        if (!identity.isEmpty() && dependsOnlyOnItsDocument(sheet)) {
            last.document = std::move(identity);
            last.sheet = std::move(compiled);
        }
    }
    trace::mark("xslt: stylesheet compiled");

    std::unique_ptr<xsltSecurityPrefs, SecurityFree> prefs(xsltNewSecurityPrefs());
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);

    std::unique_ptr<xsltTransformContext, void (*)(xsltTransformContextPtr)> ctxt(
        xsltNewTransformContext(sheet, source.get()), xsltFreeTransformContext);
    xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get());
    // A call given up stops the processor at its next step; the failure is the call's cancellation.
    CallControl* call = CallControl::current();
    xsltTransformContextPtr running = ctxt.get();
    const CallControl::Hook stop(
        call, [running] { __atomic_store_n(&running->state, XSLT_STATE_STOPPED, __ATOMIC_RELAXED); });
    xmlDocPtr result = xsltApplyStylesheetUser(sheet, source.get(), nullptr, nullptr, nullptr, ctxt.get());
    if (!result || ctxt->state != XSLT_STATE_OK) {
        if (result)
            xmlFreeDoc(result);
        if (call && call->cancelled()) {
            xsltSetGenericErrorFunc(nullptr, nullptr);
            throw CallCancelled();
        }
        fail(QStringLiteral("The transformation failed"));
    }
    trace::mark("xslt: result tree made");
    XmlDocument output(result);
    markLongTextsThatNeedNoEscaping(result);
    // Serialised straight into the file, in the output encoding the stylesheet names.
    const xmlChar* encoding = nullptr;
    XSLT_GET_IMPORT_PTR(encoding, sheet, encoding);
    xmlCharEncodingHandlerPtr encoder =
        encoding ? xmlFindCharEncodingHandler(reinterpret_cast<const char*>(encoding)) : nullptr;
    if (encoder && xmlStrEqual(reinterpret_cast<const xmlChar*>(encoder->name), BAD_CAST "UTF-8"))
        encoder = nullptr;
    struct Sink {
        static int write(void* context, const char* data, int size) {
            return static_cast<QFile*>(context)->write(data, size) == size ? size : -1;
        }
        static int close(void*) { return 0; }
    };
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(Sink::write, Sink::close, &file, encoder);
    const int rc = out ? xsltSaveResultTo(out, result, sheet) : -1;
    const int closed = out ? xmlOutputBufferClose(out) : -1;
    xsltSetGenericErrorFunc(nullptr, nullptr);
    if (rc < 0 && file.error() == QFileDevice::NoError)
        throw XmlError(QStringLiteral("The transformation output cannot be serialised"));
    if (rc < 0 || closed < 0 || !file.flush())
        throw XmlError(QStringLiteral("Cannot write the file %1: %2").arg(fileName, file.errorString()));
    trace::mark("xslt: result written to its file", file.size());
}

} // namespace qev::xml
