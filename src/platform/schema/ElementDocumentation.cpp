/*
 * Looks up an element's documentation through its reference, giving an empty text without one.
 */
#include "platform/schema/ElementDocumentation.h"

namespace qev::schema {

QString elementDocumentation(const Element& element) {
    const Element referenced = element.referencedElement();
    return referenced.isNull() ? QString() : referenced.documentationText();
}

} // namespace qev::schema
