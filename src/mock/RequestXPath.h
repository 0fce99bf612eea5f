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

// The prefixes an expression uses (name tests and functions "p:name", not axes "child::"), outside
// its string literals.
std::vector<QString> prefixesIn(const QString& expression);

} // namespace qev::mock
