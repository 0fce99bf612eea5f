// Byte offsets of line and column positions in a document's UTF-8 text, found in one pass, so that a
// view of the text can select what a difference points at.
#pragma once

#include "compare/XmlDifference.h"

#include <QByteArrayView>
#include <vector>

namespace qev::compare {

// For each position (a line from 1 and a column from 1 in characters, as the parser counts them:
// lines end at LF), the offset of its first byte; -1 where it is not in the text or not known.
std::vector<qsizetype> offsetsOf(QByteArrayView utf8, const std::vector<DocumentPosition>& positions);

// The end of the start tag at offset: one past its '>', or the offset itself when there is none.
qsizetype startTagEnd(QByteArrayView utf8, qsizetype offset);

} // namespace qev::compare
