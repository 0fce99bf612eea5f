// What a check of a document against a schema found: each problem with where it is and what it is.
#pragma once

#include <QString>
#include <vector>

namespace qev::checks {

struct ValidationProblem {
    int line = 0;   // 0 when unknown
    int column = 0; // 0 when unknown
    // The element's path from the root, each step with its position among same-named siblings from
    // the second on: /Requests/OrderStatus/Lines[2]. Empty before the root element.
    QString path;
    QString message; // the validator's own sentence, naming the element
};

// Problems past this many are counted but not listed.
inline constexpr int kMaxListedProblems = 1000;

struct ValidationReport {
    std::vector<ValidationProblem> problems; // in document order, at most kMaxListedProblems
    int problemCount = 0;
    // The schema declares the document's root element (false also when no root was read).
    bool rootDeclared = false;
    bool valid() const { return problemCount == 0; }
};

// "line 3, column 12, /Requests/X/Y: message", leaving out what is unknown.
QString describe(const ValidationProblem& problem);

} // namespace qev::checks
