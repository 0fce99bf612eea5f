// Turns an XML text into the indented form a tester reads and edits by hand.
#pragma once

#include <QString>

namespace qev::editor {

// The declaration (version, encoding and standalone as the text declares them), then every element
// on a line of its own: each line break is CR LF followed by two spaces per level of nesting, and an
// element holding only text keeps it on its line. Raises xml::XmlError for text that is not XML.
QString indentXml(const QString& text);

} // namespace qev::editor
