// A document laid out for reading beside another: one element a line, indented by its depth,
// attributes in their written order, text as it stands; and where chosen elements landed in it.
#pragma once

#include "compare/IgnoredPaths.h"
#include "compare/XmlDifference.h"
#include "platform/core/SharedBytes.h"

#include <QByteArray>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qev::compare {

// A stretch of the laid-out text in bytes, [start, end).
struct ByteRange {
    qsizetype start = 0;
    qsizetype end = 0;
};

// An attribute of a start tag as laid out: from its name to its closing quote.
struct AttributePlace {
    std::string localName;
    ByteRange range;
};

// Where one element lies in the laid-out text; not found (tagStart -1) when no element started at the
// position asked for.
struct ElementPlace {
    qsizetype tagStart = -1; // its '<'
    qsizetype nameEnd = -1;  // one past its name
    qsizetype tagEnd = -1;   // one past its start tag ("/>" for an empty element)
    ByteRange text{-1, -1};  // an element without child elements: its text as shown
    qsizetype end = -1;      // one past its end tag
    int firstLine = 0;       // lines from 0
    int lastLine = 0;
    int depth = 0; // the root 1
    bool hasChildren = false;
    std::vector<AttributePlace> attributes;
    bool found() const { return tagStart >= 0; }
};

struct LaidOutDocument {
    QByteArray text; // UTF-8, each line ended by LF
    int lineCount = 0;
    // One per position asked for, in that order.
    std::vector<ElementPlace> places;
    // What does not count in the comparison: the whole of an ignored element, an ignored attribute.
    std::vector<ByteRange> ignored;
    // The lines of each ignored element (not those inside another), in document order: [first, last].
    std::vector<std::pair<int, int>> ignoredLines;
};

// Lays out `bytes` (the document as compared, any encoding the parser reads) as a stream; `utf8` is
// the same document as UTF-8, from which start tags are copied as written (prefixes and namespace
// declarations kept, white space between attributes made one blank). Elements are found by the line
// and column of their start tag, as the comparison reports them. Throws xml::XmlError for a document
// that is no XML and CompareCancelled once stopped.
LaidOutDocument layOutDocument(const SharedBytes& bytes, QByteArrayView utf8, const QString& name,
                               const std::vector<DocumentPosition>& wanted, const IgnoredPaths& ignored,
                               std::stop_token stop);

} // namespace qev::compare
