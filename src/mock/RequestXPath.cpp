/*
 * Compiles an XPath expression once and runs it against parsed requests. compile() checks the
 * prefixes that prefixesIn() finds against the declared list, then hands the text to libxml2;
 * matches() and value() evaluate the compiled form in a context where the declared prefixes are
 * registered. A context belongs to one document: an XPathContext lets several expressions share
 * it, while value() makes its own through evaluate(). An evaluation that fails counts as no match
 * or no value, not as an error.
 */
#include "mock/RequestXPath.h"

#include "mock/MockError.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace qev::mock {
namespace {

struct ContextFree {
    void operator()(xmlXPathContextPtr c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree {
    void operator()(xmlXPathObjectPtr o) const { xmlXPathFreeObject(o); }
};
using Result = std::unique_ptr<xmlXPathObject, ObjectFree>;

QString stringOf(const xmlChar* text) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

QString nodeString(xmlNodePtr node) {
    // libxml2 allocates this string and the caller owns it, so it is copied into a QString before
    // xmlFree.
    xmlChar* raw = xmlXPathCastNodeToString(node);
    const QString s = stringOf(raw);
    xmlFree(raw);
    return s;
}

QString resultString(xmlXPathObjectPtr result) {
    xmlChar* raw = xmlXPathCastToString(result);
    const QString s = stringOf(raw);
    xmlFree(raw);
    return s;
}

bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
}

} // namespace

void RequestXPath::Free::operator()(_xmlXPathCompExpr* e) const {
    xmlXPathFreeCompExpr(e);
}

// A single pass that skips literals and reads whole names. "a:b/child::c[d='x:y']" gives just "a":
// "child" is followed by two colons and "x:y" lies in quotes. A prefix used twice is listed twice.
std::vector<QString> prefixesIn(const QString& expression) {
    std::vector<QString> prefixes;
    const qsizetype n = expression.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = expression[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = expression.indexOf(c, i + 1);
            // An unclosed literal ends the scan; judging the syntax is left to xmlXPathCompile.
            i = close < 0 ? n : close + 1;
            continue;
        }
        // A name starts only where the character before it cannot belong to one, so the "a" of
        // "2a" starts none.
        if (isNameStart(c) && (i == 0 || !isNameChar(expression[i - 1]))) {
            qsizetype end = i;
            while (end < n && isNameChar(expression[end]))
                ++end;
            // "p:name" or "p:*"; "axis::" is no prefix.
            if (end + 1 < n && expression[end] == u':' && expression[end + 1] != u':' &&
                (isNameStart(expression[end + 1]) || expression[end + 1] == u'*'))
                prefixes.push_back(expression.mid(i, end - i));
            i = end;
            continue;
        }
        ++i;
    }
    return prefixes;
}

RequestXPath RequestXPath::compile(const QString& expression,
                                   std::shared_ptr<const NamespaceList> namespaces) {
    // libxml2 resolves prefixes at evaluation, not at compilation. Without this check an
    // undeclared prefix would compile and the expression would then quietly fail on the requests.
    for (const QString& prefix : prefixesIn(expression)) {
        bool declared = false;
        for (const auto& [p, uri] : *namespaces)
            declared = declared || p == prefix.toUtf8();
        if (!declared)
            throw MockError(QStringLiteral("the prefix '%1' of '%2' is not declared by a namespace line")
                                .arg(prefix, expression));
    }
    const QByteArray utf8 = expression.toUtf8();
    xmlXPathCompExprPtr compiled = xmlXPathCompile(reinterpret_cast<const xmlChar*>(utf8.constData()));
    if (!compiled)
        throw MockError(QStringLiteral("'%1' is not an XPath expression").arg(expression));
    RequestXPath x;
    x.expression_ = expression;
    // Copies of a RequestXPath share this one compiled expression; the last copy to go frees it
    // through Free.
    x.compiled_ = std::shared_ptr<_xmlXPathCompExpr>(compiled, Free());
    x.namespaces_ = std::move(namespaces);
    return x;
}

namespace {

Result evaluate(xmlDocPtr document, _xmlXPathCompExpr* compiled, const NamespaceList& namespaces) {
    std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(document));
    if (!context)
        return nullptr;
    for (const auto& [prefix, uri] : namespaces)
        xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>(prefix.constData()),
                           reinterpret_cast<const xmlChar*>(uri.constData()));
    return Result(xmlXPathCompiledEval(compiled, context.get()));
}

} // namespace

XPathContext::XPathContext(xmlDocPtr document, const NamespaceList& namespaces)
    : context_(xmlXPathNewContext(document)) {
    for (const auto& [prefix, uri] : namespaces)
        xmlXPathRegisterNs(context_, reinterpret_cast<const xmlChar*>(prefix.constData()),
                           reinterpret_cast<const xmlChar*>(uri.constData()));
}

XPathContext::~XPathContext() {
    xmlXPathFreeContext(context_);
}

bool RequestXPath::matches(xmlDocPtr document, const std::optional<QString>& value) const {
    const XPathContext context(document, *namespaces_);
    return matches(context.get(), value);
}

bool RequestXPath::matches(_xmlXPathContext* context, const std::optional<QString>& value) const {
    if (!context)
        return false;
    // The context may have served another expression before, so the evaluation starts from no
    // current node rather than from one left there.
    context->node = nullptr;
    const Result result(xmlXPathCompiledEval(compiled_.get(), context));
    if (!result)
        return false;
    // XPath's own rules of truth apply: a node set is true when it has a node, a number when it is
    // neither 0 nor NaN, a string when it is not empty.
    if (!value)
        return xmlXPathCastToBoolean(result.get()) != 0;
    // One equal node is enough, wherever it stands in the set; an empty or null set matches no
    // value, not even an empty one.
    if (result->type == XPATH_NODESET) {
        const xmlNodeSetPtr nodes = result->nodesetval;
        for (int i = 0; nodes && i < nodes->nodeNr; ++i)
            if (nodeString(nodes->nodeTab[i]) == *value)
                return true;
        return false;
    }
    // Numbers and booleans are compared as text: count(//a) over three such elements matches "3".
    return resultString(result.get()) == *value;
}

std::optional<QString> RequestXPath::value(xmlDocPtr document) const {
    const Result result = evaluate(document, compiled_.get(), *namespaces_);
    if (!result)
        return std::nullopt;
    if (result->type == XPATH_NODESET) {
        // Tested before nodeTab[0] is read, and it keeps "selects nothing" apart from a node whose
        // text is empty.
        if (xmlXPathNodeSetIsEmpty(result->nodesetval))
            return std::nullopt;
        return nodeString(result->nodesetval->nodeTab[0]);
    }
    return resultString(result.get());
}

} // namespace qev::mock
