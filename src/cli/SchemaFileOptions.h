// The schemas of the checks, as options of the verbs that check: the request schema, and the response
// schema when it is not found by name.
#pragma once

#include "cli/CommandLineVerb.h"

namespace qev::cli {

struct SchemaFileOptions {
    std::optional<QString> schema;
    std::optional<QString> responseSchema;
};

// The usage error of a schema check given with a verb that checks nothing.
QString schemaChecksElsewhere();

Option schemaOption(SchemaFileOptions& target, QString help);
Option responseSchemaOption(SchemaFileOptions& target, QString help);

} // namespace qev::cli
