/*
 * Defines the --compare verb: its options, its one rule about other verbs, its usage text and the
 * hand-over to runComparison. The functions returned by options() write into this object's
 * options_, which run() then passes on. So the options must be applied before run(), and the
 * object must not be moved or destroyed while they are in use.
 */
#include "cli/CompareVerb.h"

#include "cli/CommandLineComparison.h"
#include "compare/CompareError.h"
#include "compare/IgnoredPaths.h"

namespace qev::cli {

std::vector<Option> CompareVerb::options() {
    CompareOptions& o = options_;
    return {
        {QStringLiteral("--compare"),
         QStringLiteral("A"),
         {},
         [&o](const GivenOption& given, UsageError&) {
             // Both documents come from one option: "--compare a.xml b.xml" gives a.xml as the
             // value and b.xml as the operand.
             o.firstDocument = given.value;
             o.secondDocument = given.operand;
             return true;
         },
         {},
         QStringLiteral("B")},
        {QStringLiteral("--ignore"), QStringLiteral("PATH"),
         QStringLiteral("a path whose values do not count, such as //Timestamp or\n"
                        "/Response/*/Stamp or //@id (repeatable)"),
         [&o](const GivenOption& given, UsageError& error) {
             try {
                 // Built only to have the path checked, then discarded. A malformed path thus
                 // becomes a usage error before any document is read, and the text itself is what
                 // is stored.
                 compare::IgnoredPaths{QStringList{given.value}};
             } catch (const compare::CompareError& e) {
                 error.message = e.message();
                 return false;
             }
             o.ignoredPaths << given.value;
             return true;
         }},
        {QStringLiteral("--limit"), QStringLiteral("N"),
         QStringLiteral("print at most N differences (1 to %1, default %2); all are counted")
             .arg(kMaxDifferences)
             .arg(kDefaultDifferences),
         [&o](const GivenOption& given, UsageError& error) {
             // Assigned directly because the target is an optional: a refused count, such as 0 or
             // 10000001, leaves it empty and returns false with the error set by countOf.
             o.maxDifferences = countOf(given.name, given.value, kMaxDifferences, error);
             return o.maxDifferences.has_value();
         }},
    };
}

bool CompareVerb::check(const GivenOptions& given, UsageError& error) const {
    if (given.has(u"--send")) {
        error.message = QStringLiteral("--compare cannot go with --send");
        return false;
    }
    return true;
}

QString CompareVerb::about() const {
    return QStringLiteral(
        "Compares two XML documents (files, or ids of recorded calls) as XML and prints each "
        "difference\n"
        "on a line: its path, its kind and the value in A and in B.");
}

QString CompareVerb::exitStatus() const {
    return QStringLiteral(
        "Exit status: 0 when they are the same, 1 when they differ, 2 for a usage error, an "
        "unknown id\n"
        "or a document that cannot be read.");
}

int CompareVerb::run() const {
    return runComparison(options_);
}

} // namespace qev::cli
