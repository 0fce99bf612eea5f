// Applies an XSLT stylesheet document to a source document and writes the output into a file.
#pragma once

#include "platform/xml/XmlDocument.h"

namespace qev::xml {

// Creates or empties the file, writes the processor's output as the stylesheet's output
// settings say, and closes it also when the transformation fails. The stylesheet may read
// local files (imports) but never the network, and may not write files of its own.
void transformToFile(const XmlDocument& source, const XmlDocument& stylesheet, const QString& fileName);

} // namespace qev::xml
