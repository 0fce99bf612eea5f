/*
 * Compiles a load's validators and field checks in turn, turning each exception into a message in
 * failures so that one broken schema leaves the rest usable.
 */
#include "checks/CompiledChecks.h"

#include <QFileInfo>

namespace qev::checks {

CompiledChecks CompiledChecks::compile(const std::shared_ptr<const schema::Schema>& requestSchema,
                                       const QString& responsePath) {
    CompiledChecks checks;
    try {
        checks.request = SchemaValidator::compile(requestSchema->fileName());
        // Reached only when the request schema compiled; if this throws, request stays set.
        checks.fields = FieldChecker::build(*requestSchema);
    } catch (const std::exception& e) {
        checks.failures << messageOf(e);
    }
    if (!responsePath.isEmpty() && QFileInfo(responsePath).isFile()) {
        checks.responsePath = responsePath;
        try {
            checks.response = SchemaValidator::compile(responsePath);
        } catch (const std::exception& e) {
            checks.failures << messageOf(e);
        }
    }
    return checks;
}

} // namespace qev::checks
