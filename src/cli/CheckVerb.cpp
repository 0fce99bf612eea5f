/*
 * Describes the --check verb to the command line: its options, the combinations it turns down and
 * its help texts. The options fill options_, check() judges them together with the other options
 * given, and run() passes them to runCheck(). run() relies on check() having returned true.
 */
#include "cli/CheckVerb.h"

#include "cli/CommandLineChecks.h"

namespace qev::cli {

std::vector<Option> CheckVerb::options() {
    CheckOptions& o = options_;
    return {
        textOption(QStringLiteral("--check"), QStringLiteral("FILE"), o.checkedDocument, {}),
        schemaOption(o,
                     QStringLiteral("the schema to check against; its response schema is found by its name\n"
                                    "(every \"Request\" replaced by \"Response\")")),
        responseSchemaOption(o, QStringLiteral("check against this response schema instead")),
    };
}

// The same three names that check() turns down below; a change to one list belongs in the other
// too.
QStringList CheckVerb::refusedByCheck() const {
    return {QStringLiteral("--validate"), QStringLiteral("--expect"), QStringLiteral("--max-time")};
}

bool CheckVerb::check(const GivenOptions& given, UsageError& error) const {
    // Either one is enough to pass, and both may be given; runCheck() then uses the response
    // schema.
    if (!options_.schema && !options_.responseSchema) {
        error.message = QStringLiteral("--check needs --schema FILE or --response-schema FILE");
        return false;
    }
    // Tested before the options that go with --send: for --check with --send and --validate the
    // message is that nothing is sent, not the advice to add --send.
    if (given.hasAny({u"--send", u"--compare"})) {
        error.message = QStringLiteral("--check sends nothing: it cannot go with --send or --compare");
        return false;
    }
    if (given.hasAny({u"--validate", u"--expect", u"--max-time"})) {
        error.message = QStringLiteral("--validate, --expect and --max-time go with --send");
        return false;
    }
    return true;
}

QString CheckVerb::about() const {
    return QStringLiteral("Checks the document against --schema (or --response-schema) and sends nothing.");
}

QString CheckVerb::exitStatus() const {
    return QStringLiteral(
        "Exit status: 0 when it is valid, 1 when it is not (each problem a line on standard "
        "error),\n"
        "2 for a usage error.");
}

int CheckVerb::run() const {
    return runCheck(options_);
}

} // namespace qev::cli
