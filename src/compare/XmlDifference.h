// One difference between two XML documents: where it lies in each, what it is, the value on each side.
#pragma once

#include <QString>

namespace qev::compare {

enum class DifferenceKind {
    ChangedText,
    ChangedAttribute,
    MissingAttribute, // in the first document, not in the second
    ExtraAttribute,   // in the second document, not in the first
    MissingElement,
    ExtraElement,
    ChangedNamespace, // the same local name in another namespace
};

// "changed text", "missing element", ...
QString captionOf(DifferenceKind kind);

// Where a start tag begins in its document; 0 where it is not known.
struct DocumentPosition {
    int line = 0;
    int column = 0;
};

struct XmlDifference {
    DifferenceKind kind = DifferenceKind::ChangedText;
    // Such as /Response/CustomerResponse/Row[17]/Amount, a position where a name repeats among its
    // siblings; in the first document, or in the second for what only the second holds.
    QString path;
    // The same place in the second document (its positions may differ); empty for what is missing.
    QString secondPath;
    QString first;  // the value in the first document; empty where it is absent
    QString second; // the value in the second document
    // For what one side lacks, its position there is where it would be: the element that follows,
    // else the parent.
    DocumentPosition firstPosition;
    DocumentPosition secondPosition;
};

// A value as one line of text: quoted, with control characters, quotes and backslashes as escapes
// (\n, \t, \", \\, \x01); "(none)" on the side that lacks what the other has.
QString firstValueText(const XmlDifference& difference);
QString secondValueText(const XmlDifference& difference);

// One difference as a line: `path: kind: "first value" -> "second value"`, with the values as above,
// so that it stays one line.
QString differenceLine(const XmlDifference& difference);

} // namespace qev::compare
