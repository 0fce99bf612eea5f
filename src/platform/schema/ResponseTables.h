// Writes "responsetables.xml": the tables and columns of the response schema that belongs to a request
// schema.
#pragma once

#include "platform/schema/SchemaModel.h"
#include "platform/xml/XmlDocument.h"

#include <QString>
#include <memory>

namespace qev::schema {

// The response schema's path: every "Request", in any case, replaced by "Response" (folders too).
QString responseSchemaPath(const QString& requestSchemaPath);

class ResponseTables {
public:
    static constexpr const char* kFileName = "responsetables.xml";

    // Loads the response schema of the request schema, builds the table description in the working
    // document (emptied first) and saves it as "responsetables.xml" in the output folder. Returns
    // the response schema for the caller to hold. Any failure leaves an earlier file as it was.
    static std::shared_ptr<const schema::Schema>
    build(const QString& requestSchemaPath, xml::XmlDocument& working, const QString& outputFolder);

    // The description of an already loaded response schema, into the working document.
    static void describe(const schema::Schema& responseSchema, xml::XmlDocument& working);
};

} // namespace qev::schema
