// An XPath expression of the rules file compiled once, evaluated on incoming requests with the rules'
// namespace prefixes: a step names a namespace by its URI, whatever prefix the caller wrote.
#pragma once

#include <QByteArray>
#include <QString>
#include <libxml/tree.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct _xmlXPathCompExpr;
struct _xmlXPathContext;

namespace qev::mock {

// The rules' "namespace PREFIX URI" lines, in order.
using NamespaceList = std::vector<std::pair<QByteArray, QByteArray>>;

class RequestXPath {
public:
    // Throws MockError for an expression libxml2 cannot compile or one that uses a prefix the list
    // does not declare.
    static RequestXPath compile(const QString& expression, std::shared_ptr<const NamespaceList> namespaces);

    const QString& expression() const { return expression_; }

    // Without a value: whether the expression is true or selects something. With one: whether a node
    // it selects (or its result) has that string value.
    bool matches(xmlDocPtr document, const std::optional<QString>& value) const;
    // The same in a context made once for all the rules tried on one request (see XPathContext).
    bool matches(_xmlXPathContext* context, const std::optional<QString>& value) const;
    // The string value of the first node it selects, or of its result; nothing when it selects none.
    std::optional<QString> value(xmlDocPtr document) const;

private:
    struct Free {
        void operator()(_xmlXPathCompExpr* e) const;
    };
    QString expression_;
    std::shared_ptr<_xmlXPathCompExpr> compiled_;
    std::shared_ptr<const NamespaceList> namespaces_;
};

// One request's XPath context with the rules' prefixes registered: made once, used by every rule tried.
class XPathContext {
public:
    XPathContext(xmlDocPtr document, const NamespaceList& namespaces);
    ~XPathContext();
    XPathContext(const XPathContext&) = delete;
    XPathContext& operator=(const XPathContext&) = delete;
    _xmlXPathContext* get() const { return context_; }

private:
    _xmlXPathContext* context_;
};

// The prefixes an expression uses (name tests and functions "p:name", not axes "child::"), outside
// its string literals.
std::vector<QString> prefixesIn(const QString& expression);

} // namespace qev::mock
