/*
 * Reads the id of a recorded call and the part wanted into ShowOptions, then lets runShow print
 * it. The callbacks from options() check each value as it is stored, check() refuses other verbs
 * beside this one, and run() uses what was collected.
 */
#include "cli/ShowVerb.h"

#include "cli/CommandLineHistory.h"
#include "cli/HistoryVerb.h"

namespace qev::cli {

// Serves both the test of --part and the list in its error message, so a name added here is
// accepted and shown at once. The help text of --part spells the names out separately.
QStringList historyPartNames() {
    return {QStringLiteral("request"), QStringLiteral("answer"), QStringLiteral("request-envelope"),
            QStringLiteral("response-envelope")};
}

std::vector<Option> ShowVerb::options() {
    ShowOptions& o = options_;
    return {
        {QStringLiteral("--show"),
         QStringLiteral("ID"),
         {},
         [&o](const GivenOption& given, UsageError& error) {
             // toLongLong gives 0 with ok false for "12a", while "0" and "-3" parse well but fall
             // below 1, the lowest id taken.
             bool ok = false;
             o.showId = given.value.toLongLong(&ok);
             if (!ok || o.showId < 1) {
                 error.message =
                     QStringLiteral("--show takes the id of a recorded call, not '%1'").arg(given.value);
                 return false;
             }
             return true;
         }},
        {QStringLiteral("--part"), QStringLiteral("PART"),
         QStringLiteral("request, answer, request-envelope or response-envelope"),
         [&o](const GivenOption& given, UsageError& error) {
             // The comparison is exact and minds the case: "answer" is taken, "Answer" is not.
             if (!historyPartNames().contains(given.value)) {
                 error.message = QStringLiteral("--part takes one of %1, not '%2'")
                                     .arg(historyPartNames().join(QStringLiteral(", ")), given.value);
                 return false;
             }
             o.part = given.value;
             return true;
         },
         QStringLiteral("--part goes with --show")},
    };
}

bool ShowVerb::check(const GivenOptions& given, UsageError& error) const {
    if (given.hasAny({u"--send", u"--compare"})) {
        error.message = historyVerbsAlone();
        return false;
    }
    return true;
}

QString ShowVerb::about() const {
    return QStringLiteral("Prints one part of a recorded call (the answer unless --part says).");
}

QString ShowVerb::exitStatus() const {
    return QStringLiteral(
        "Exit status: 0 done, 1 the history cannot be read, 2 a usage error or an unknown id.");
}

int ShowVerb::run() const {
    return runShow(options_);
}

} // namespace qev::cli
