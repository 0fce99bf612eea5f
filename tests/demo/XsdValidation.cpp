/*
 * Parses a schema file with libxml2, validates a document against it and returns the complaints as
 * text. Both stages report through one callback, which appends to a string passed as its context.
 * A schema that can't be parsed ends the check early with a message of its own.
 */
#include "XsdValidation.h"

#include <cstdarg>
#include <cstdio>
#include <libxml/xmlschemas.h>
#include <memory>

namespace qev::test {
namespace {

void collect(void* ctx, const char* format, ...) {
    auto* out = static_cast<QString*>(ctx);
    va_list args;
    va_start(args, format);
    char buffer[1024];
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Tested before appending, so the text can pass 4000 by one message of at most 1023 bytes.
    if (out->size() < 4000)
        *out += QString::fromUtf8(buffer);
}

} // namespace

QString xsdValidationErrors(const xml::XmlDocument& document, const QString& xsdPath) {
    QString errors;
    const std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
        xmlSchemaNewParserCtxt(xsdPath.toUtf8().constData()), xmlSchemaFreeParserCtxt);
    xmlSchemaSetParserErrors(parser.get(), collect, collect, &errors);
    const std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema(xmlSchemaParse(parser.get()),
                                                                      xmlSchemaFree);
    if (!schema)
        return QStringLiteral("schema %1 not usable: %2").arg(xsdPath, errors);
    const std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validator(
        xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidErrors(validator.get(), collect, collect, &errors);
    // An empty result means valid, so a failure that produced no message needs a text.
    if (xmlSchemaValidateDoc(validator.get(), document.get()) != 0 && errors.isEmpty())
        errors = QStringLiteral("not valid");
    return errors.trimmed();
}

} // namespace qev::test
