// The checks of one request schema, compiled together once per load: the request's validator, its
// fields' checks and the validator of its response schema.
#pragma once

#include "checks/FieldChecker.h"
#include "checks/SchemaValidator.h"

#include <QStringList>
#include <memory>

namespace qev::checks {

struct CompiledChecks {
    std::shared_ptr<const SchemaValidator> request;  // null when it could not be compiled
    std::shared_ptr<FieldChecker> fields;            // null when the request schema could not be compiled
    std::shared_ptr<const SchemaValidator> response; // null when there is none or it could not be compiled
    QString responsePath;                            // the response schema's file, when it exists
    QStringList failures;                            // one message per schema that could not be compiled

    // Blocks for as long as compiling takes: run it off the window's thread. A response path whose
    // file does not exist means there is no response schema.
    static CompiledChecks compile(const std::shared_ptr<const schema::Schema>& requestSchema,
                                  const QString& responsePath);
};

} // namespace qev::checks
