/*
 * Builds the two schema options for the verbs that check, each writing into the caller's
 * SchemaFileOptions.
 */
#include "cli/SchemaFileOptions.h"

namespace qev::cli {

QString schemaChecksElsewhere() {
    return QStringLiteral("the schema checks go with --send, --check or --run");
}

// The target must outlive the option. It stays without a value until the option is given, which
// lets a verb tell an absent schema from a given one.
Option schemaOption(SchemaFileOptions& target, QString help) {
    return textOption(QStringLiteral("--schema"), QStringLiteral("FILE"), target.schema, std::move(help),
                      schemaChecksElsewhere());
}

Option responseSchemaOption(SchemaFileOptions& target, QString help) {
    return textOption(QStringLiteral("--response-schema"), QStringLiteral("FILE"), target.responseSchema,
                      std::move(help), schemaChecksElsewhere());
}

} // namespace qev::cli
