// Where a problem of a checked document stands in a view of that document that shows its tags as
// text (the browser's XML view): the start tag's text and which occurrence of that text it is.
#pragma once

#include "checks/ValidationReport.h"

#include <QByteArray>
#include <QString>

namespace qev::checks {

struct TagOccurrence {
    QString text;       // "<o:Item", as the document writes the start tag's name
    int occurrence = 0; // 1 for the first time the text appears in the document; 0: not found
};

// The start tag of the element the problem's path ends in, the last one that opens before the
// problem's line and column (the validator reports after the start tag, or at the end tag).
TagOccurrence tagOccurrence(const QByteArray& document, const ValidationProblem& problem);

} // namespace qev::checks
