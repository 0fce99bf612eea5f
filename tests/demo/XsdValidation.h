// Checks a document against an XML Schema file with libxml2's validator.
#pragma once

#include "platform/xml/XmlDocument.h"

#include <QString>

namespace qev::test {

// The validator's first complaints, empty when the document is valid.
QString xsdValidationErrors(const xml::XmlDocument& document, const QString& xsdPath);

} // namespace qev::test
