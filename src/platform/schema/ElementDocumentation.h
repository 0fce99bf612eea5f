// The text shown for a schema element: only a declaration by ref shows documentation.
#pragma once

#include "platform/schema/SchemaModel.h"

namespace qev::schema {

// The documentation text of the global element that E's ref names; empty when E has no ref, the
// ref does not resolve, or that element has no documentation. E's own annotation is never used.
QString elementDocumentation(const Element& element);

} // namespace qev::schema
