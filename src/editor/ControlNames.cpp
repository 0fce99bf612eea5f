/*
 * Asks libxml2 whether a name is a valid XML Name, refusing empty names and surrounding blanks.
 */
#include "editor/ControlNames.h"

#include <libxml/tree.h>

namespace qev::editor {

bool isXmlName(const QString& name) {
    if (name.isEmpty())
        return false;
    const QByteArray utf8 = name.toUtf8();
    return xmlValidateName(reinterpret_cast<const xmlChar*>(utf8.constData()), 0) == 0;
}

} // namespace qev::editor
