/*
 * Splits an expectation's text into an XPath expression and an optional expected value, then tests
 * it against documents through libxml2. Parsing checks the syntax once, while each evaluation
 * works from the expression's text in a fresh context that knows the root's prefixes. Both queries
 * share that evaluation: one returns the value found or nothing, the other a sentence saying what
 * is wrong.
 */
#include "checks/Expectation.h"

#include <cmath>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <memory>

namespace qev::checks {
namespace {

// Where the value begins: after the last top-level "=" that is a comparison of its own; -1 for none.
qsizetype valueSeparator(const QString& text) {
    // In "count(//Item)=3" the "=" at index 13 splits expression and value; in "//Item[@id='7']"
    // the only "=" stands at depth 1, so the whole text is the expression.
    qsizetype found = -1;
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'[' || c == u'(')
            ++depth;
        else if ((c == u']' || c == u')') && depth > 0)
            --depth;
        else if (c == u'=' && depth == 0 && (i == 0 || !QStringView(u"!<>").contains(text.at(i - 1))))
            found = i;
    }
    return found;
}

struct FreeXPathObject {
    void operator()(xmlXPathObjectPtr object) const { xmlXPathFreeObject(object); }
};
struct FreeXPathContext {
    void operator()(xmlXPathContextPtr context) const { xmlXPathFreeContext(context); }
};
struct FreeXPathCompiled {
    void operator()(xmlXPathCompExprPtr compiled) const { xmlXPathFreeCompExpr(compiled); }
};

QString fromXml(const xmlChar* text) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// The library allocates the text, so it is copied and then freed with xmlFree. A node set gives
// its first node's text, an empty one an empty string.
QString stringValue(xmlXPathObjectPtr result) {
    xmlChar* text = xmlXPathCastToString(result);
    QString value = fromXml(text);
    xmlFree(text);
    return value;
}

// The library reports XPath errors on standard error by itself: here the result says it.
class QuietXPath {
public:
    QuietXPath() {
        xmlSetStructuredErrorFunc(nullptr, [](void*, xmlErrorPtr) {});
    }
    // Resets to no handler rather than to an earlier one, so a handler set before this object is
    // gone after it.
    ~QuietXPath() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    QuietXPath(const QuietXPath&) = delete;
    QuietXPath& operator=(const QuietXPath&) = delete;
};

} // namespace

Expectation Expectation::parse(const QString& text) {
    Expectation expectation;
    expectation.written = text;
    const qsizetype separator = valueSeparator(text);
    expectation.xpath = separator < 0 ? text : text.left(separator);
    // "//Name=" gets an empty value, not a missing one: the text found must then equal the empty
    // string.
    if (separator >= 0)
        expectation.value = text.mid(separator + 1);
    if (expectation.xpath.trimmed().isEmpty())
        throw ExpectationError(QStringLiteral("--expect '%1' has no XPath expression").arg(text));
    // Compiled once here, so a mistake is a usage error before anything is sent.
    const QuietXPath quiet;
    // Only the syntax is settled here and the compiled form is dropped; an undeclared prefix shows
    // up later, as a null result of evaluate().
    const std::unique_ptr<xmlXPathCompExpr, FreeXPathCompiled> compiled(
        xmlXPathCompile(reinterpret_cast<const xmlChar*>(expectation.xpath.toUtf8().constData())));
    if (!compiled)
        throw ExpectationError(
            QStringLiteral("--expect '%1': '%2' is not an XPath expression").arg(text, expectation.xpath));
    return expectation;
}

namespace {

using XPathResult = std::unique_ptr<xmlXPathObject, FreeXPathObject>;

// The expression evaluated on the document, its root's namespace prefixes declared; null when it
// cannot be evaluated.
XPathResult evaluate(const xml::XmlDocument& document, const QString& expression) {
    const std::unique_ptr<xmlXPathContext, FreeXPathContext> context(xmlXPathNewContext(document.get()));
    if (!context)
        throw Exception(QStringLiteral("Out of memory while evaluating %1").arg(expression));
    // A default namespace has no prefix and is skipped: in XPath 1.0 an unprefixed name matches
    // only elements in no namespace.
    if (xmlNodePtr root = document.root())
        for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next)
            if (ns->prefix)
                xmlXPathRegisterNs(context.get(), ns->prefix, ns->href);
    const QByteArray xpath = expression.toUtf8();
    const QuietXPath quiet;
    // The nodes of the result belong to the document, which must outlive it.
    return XPathResult(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.constData()), context.get()));
}

} // namespace

std::optional<QString> xpathValue(const xml::XmlDocument& document, const QString& xpath) {
    const XPathResult result = evaluate(document, xpath);
    if (!result)
        throw ExpectationError(QStringLiteral("'%1' cannot be evaluated on this document").arg(xpath));
    // Cast to a string, an empty node set would look the same as an empty element, so it is told
    // apart first.
    if (result->type == XPATH_NODESET && xmlXPathNodeSetIsEmpty(result->nodesetval))
        return std::nullopt;
    if (result->type == XPATH_NUMBER && std::isnan(result->floatval))
        return std::nullopt;
    return stringValue(result.get());
}

QString unmetExpectation(const xml::XmlDocument& document, const Expectation& expectation) {
    const XPathResult result = evaluate(document, expectation.xpath);
    if (!result)
        return QStringLiteral("the expression cannot be evaluated on this document");
    if (expectation.value) {
        const QString found = stringValue(result.get());
        if (found == *expectation.value)
            return {};
        // Comes after the comparison, so an expected empty text is met by an empty selection too.
        if (result->type == XPATH_NODESET && xmlXPathNodeSetIsEmpty(result->nodesetval))
            return QStringLiteral("expected '%1', found nothing").arg(*expectation.value);
        return QStringLiteral("expected '%1', found '%2'").arg(*expectation.value, found);
    }
    // True for a node set with nodes, a number other than 0 and NaN, and a non-empty string;
    // count(//Item) without any Item ends below as "gives '0'".
    if (xmlXPathCastToBoolean(result.get()))
        return {};
    switch (result->type) {
    case XPATH_NODESET:
        return QStringLiteral("selects nothing");
    case XPATH_BOOLEAN:
        return QStringLiteral("is false");
    default:
        return QStringLiteral("gives '%1'").arg(stringValue(result.get()));
    }
}

} // namespace qev::checks
