/*
 * Gathers the command line of a suite run into one RunOptions and hands it to runSuite. The
 * callbacks built in options() judge one value at a time and write it into options_. check() then
 * judges the combination, which can be known only when every option has been read, and run()
 * passes the filled struct on. The calls therefore go options(), the callbacks, check(), run(),
 * all on the same object. A refusal is a false return with the reason in error.message.
 */
#include "cli/RunVerb.h"

#include "cli/CommandLineSuite.h"
#include "suite/SuiteError.h"
#include "suite/SuiteFolder.h"

namespace qev::cli {
namespace {

// One text for five options, so a new option that makes sense only with a suite run has to be
// named here as well as given this text.
QString runOptionsElsewhere() {
    return QStringLiteral("--update, --filter, --shard, --junit and --html go with --run");
}

} // namespace

std::vector<Option> RunVerb::options() {
    // The callbacks below keep this reference and write through it long after options() has
    // returned, so the verb must stay alive and in place while its options are in use.
    RunOptions& o = options_;
    std::vector<Option> taken = {
        {QStringLiteral("--run"),
         QStringLiteral("SUITE"),
         {},
         [&o](const GivenOption& given, UsageError& error) {
             if (given.value.isEmpty()) {
                 error.message = QStringLiteral("--run needs a suite folder");
                 return false;
             }
             o.suiteFolder = given.value;
             return true;
         },
         QStringLiteral("--run cannot go with --send, --compare, --check, --history or --show")},
        addressOption(o),
        sslOption(o),
        settingsOption(
            o, QStringLiteral("address from the client's settings file (read only; --to still wins)")),
        parallelOption(o.parallel, QStringLiteral("C cases at once (1 to %1)").arg(kMaxParallel)),
        schemaOption(
            o, QStringLiteral("the request schema of the cases' \"schema\" checks; its response schema\n"
                              "is found by its name (every \"Request\" replaced by \"Response\")")),
        responseSchemaOption(o, QStringLiteral("the response schema, when not found by name")),
        flagOption(QStringLiteral("--update"), o.update,
                   QStringLiteral("the answers of cases that failed by a difference become their\n"
                                  "expected documents"),
                   runOptionsElsewhere()),
        {QStringLiteral("--filter"), QStringLiteral("PATTERN"),
         QStringLiteral("only the cases whose names match the wildcards (*, ?, [...]), or\n"
                        "contain PATTERN when it has none"),
         [&o](const GivenOption& given, UsageError& error) {
             // Filters an empty list just to have the pattern read: the result is dropped, and a
             // pattern that filterCases refuses becomes a usage error here instead of an exception
             // in the middle of the run.
             try {
                 suite::filterCases({}, given.value);
             } catch (const suite::SuiteError& e) {
                 error.message = QStringLiteral("--filter: %1").arg(e.message());
                 return false;
             }
             o.filter = given.value;
             return true;
         },
         runOptionsElsewhere()},
        {QStringLiteral("--shard"), QStringLiteral("K/N"),
         QStringLiteral("only the K-th of N equal parts of the suite (cases K, K+N, K+2N, ... by name)"),
         [&o](const GivenOption& given, UsageError& error) {
             // "2/5" gives the parts "2" and "5", so k = 2 and n = 5. With "2" or "2/5/7" the
             // count of parts is not two, toInt is never called and both flags stay false, which
             // the test below refuses.
             const QStringList parts = given.value.split(u'/');
             bool kOk = false;
             bool nOk = false;
             const int k = parts.size() == 2 ? parts[0].toInt(&kOk) : 0;
             const int n = parts.size() == 2 ? parts[1].toInt(&nOk) : 0;
             // K counts from 1, because a shardIndex of 0 means the whole suite: "0/4" and "5/4"
             // are refused, "4/4" is the last part. Both numbers are stored only after the whole
             // test, so a refused value leaves the options as they were.
             if (!kOk || !nOk || n < 1 || n > kMaxShards || k < 1 || k > n) {
                 error.message =
                     QStringLiteral("--shard takes K/N, whole numbers with 1 <= K <= N <= %1, not '%2'")
                         .arg(kMaxShards)
                         .arg(given.value);
                 return false;
             }
             o.shardIndex = k;
             o.shardCount = n;
             return true;
         },
         runOptionsElsewhere()},
        textOption(QStringLiteral("--junit"), QStringLiteral("FILE"), o.junitFile,
                   QStringLiteral("write the JUnit XML report that CI servers read"), runOptionsElsewhere()),
        textOption(QStringLiteral("--html"), QStringLiteral("FILE"), o.htmlFile,
                   QStringLiteral("write a self-contained HTML page of the run"), runOptionsElsewhere()),
        environmentOption(o),
        variableOption(o),
        textOption(QStringLiteral("--data"), QStringLiteral("FILE"), o.dataFile,
                   QStringLiteral("run every case and flow once per row of the CSV FILE, its columns\n"
                                  "as values (instead of their own data files)"),
                   QStringLiteral("--data goes with --run")),
    };
    // Appended one by one because these come as a list of their own; they write into the same
    // RunOptions through its CredentialOptions base, which check() reads at its end.
    for (Option& option : credentialOptions(o))
        taken.push_back(std::move(option));
    return taken;
}

// The same three names that check() refuses with a text pointing to the checks file; keep the two
// lists alike.
QStringList RunVerb::refusedByCheck() const {
    return {QStringLiteral("--validate"), QStringLiteral("--expect"), QStringLiteral("--max-time")};
}

// Stops at the first conflict, so the order of the tests decides which message is shown when
// several apply. Options that belong to other verbs have no field in RunOptions, which is why they
// are looked up in what was given.
bool RunVerb::check(const GivenOptions& given, UsageError& error) const {
    if (given.hasAny({u"--send", u"--compare", u"--check", u"--show"})) {
        error.message =
            QStringLiteral("--run cannot go with --send, --compare, --check, --history or --show");
        return false;
    }
    // A --repeat of 1 is what --run does anyway.
    const GivenOption* repeat = given.last(u"--repeat");
    // The pointer is null when --repeat was not given, so it is tested before its value is read.
    // --repeat 1 passes, --repeat 2 is refused.
    if ((repeat && repeat->value.toInt() > 1) ||
        given.hasAny({u"--out", u"--stylesheet", u"--envelope", u"--progress"})) {
        error.message =
            QStringLiteral("--repeat, --out, --stylesheet, --envelope and --progress go with --send");
        return false;
    }
    if (given.hasAny({u"--validate", u"--expect", u"--max-time"})) {
        error.message = QStringLiteral(
            "--validate, --expect and --max-time go with --send; a case's checks file holds its own");
        return false;
    }
    if (given.hasAny({u"--ignore", u"--limit"})) {
        error.message = QStringLiteral(
            "--ignore and --limit go with --compare; a case's checks file holds its ignored paths");
        return false;
    }
    // Reads the collected values instead of the given names, so it relies on the callbacks having
    // run.
    return checkCredentialOptions(options_, error);
}

QString RunVerb::about() const {
    return QStringLiteral(
        "Runs the cases of the suite folder (NAME.request.xml, NAME.expected.xml, NAME.checks):\n"
        "each request sent as --send sends it, its answer compared with the expected document\n"
        "and checked; one line per case, each failure's first differences, then the totals.");
}

QString RunVerb::exitStatus() const {
    return QStringLiteral(
        "Exit status: 0 when every case passes, 1 when any fails or cannot run, 2 for a usage\n"
        "error or a suite (or report) that cannot be read or written.");
}

int RunVerb::run() const {
    return runSuite(options_);
}

} // namespace qev::cli
