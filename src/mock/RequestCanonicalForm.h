// A request reduced to what makes it the same as another: element and attribute names by namespace
// URI and local name (prefixes do not count), attributes in name order, texts without the white space
// between elements, and the values at a case's ignored paths left out. Two requests are the same
// request when their forms are equal; the form's hash finds a case without looking at the others.
#pragma once

#include "compare/IgnoredPaths.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <libxml/tree.h>

namespace qev::mock {

struct CanonicalRequest {
    QByteArray form;
    std::size_t hash = 0;
    // The value found at each ignored place, by its path ("/SessionQuery[1]/SessionId[1]",
    // ".../@id"): what a case's placeholders take from the request.
    QHash<QString, QString> ignoredValues;
};

// An XML request document. The paths of `ignored` are matched as the comparison matches them.
CanonicalRequest canonicalRequest(xmlNodePtr root, const compare::IgnoredPaths& ignored);
// A request text that is no XML: the text itself, its line ends and outer white space aside.
CanonicalRequest canonicalText(const QString& text);

// A text node or attribute value of a case's request that holds a placeholder: its path in the form
// of the ignored values' keys (which compare::IgnoredPaths reads too) and its text.
struct PlaceholderPlace {
    QString path;
    QString text;
};
std::vector<PlaceholderPlace> placeholderPlaces(xmlNodePtr root);

} // namespace qev::mock
