// An expectation of a response document, as --expect states it: an XPath expression that must be
// true or select something, or whose string value must equal a text.
#pragma once

#include "platform/core/Exception.h"
#include "platform/xml/XmlDocument.h"

#include <QString>
#include <optional>

namespace qev::checks {

class ExpectationError : public Exception {
public:
    using Exception::Exception;
};

struct Expectation {
    QString written; // as given
    QString xpath;
    std::optional<QString> value; // "XPATH=VALUE": the string value expected

    // "XPATH" or "XPATH=VALUE": the value follows the last "=" that stands outside brackets,
    // parentheses and quotes and is no part of "!=", "<=" or ">=". Raises ExpectationError for an
    // expression that is not XPath.
    static Expectation parse(const QString& text);
};

// Empty when the document meets the expectation; else what was found, as one sentence. The
// document's root declares the namespace prefixes the expression may use.
QString unmetExpectation(const xml::XmlDocument& document, const Expectation& expectation);

// The value an XPath expression takes from a document: the text of the first node it selects, or its
// string, number or boolean result; nothing when it selects no node (or gives no number). Raises
// ExpectationError for an expression that cannot be evaluated.
std::optional<QString> xpathValue(const xml::XmlDocument& document, const QString& xpath);

} // namespace qev::checks
