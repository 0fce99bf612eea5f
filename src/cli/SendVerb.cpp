/*
 * Gathers the command line of a single or repeated call into one SendOptions and hands it to
 * sendRequest. The callbacks from options() refuse values that are wrong by themselves and store
 * the rest in options_; check() then refuses combinations, mostly those that ask for one call's
 * files, record or checks from a repeated run. run() does no checking of its own, so it belongs
 * after a check() that returned true. All steps share the one options_ of the verb.
 */
#include "cli/SendVerb.h"

#include "checks/Expectation.h"
#include "cli/CommandLineSender.h"
#include "suite/SuiteFolder.h"

namespace qev::cli {

std::vector<Option> SendVerb::options() {
    // Captured by reference in the callbacks, which fill the member itself; the verb has to
    // outlive the options it returns.
    SendOptions& o = options_;
    std::vector<Option> taken = {
        textOption(QStringLiteral("--send"), QStringLiteral("FILE|-"), o.requestFile, {}),
        addressOption(o),
        sslOption(o),
        stylesheetOption(o),
        environmentOption(o),
        variableOption(o),
        {QStringLiteral("--out"), QStringLiteral("DIR"),
         QStringLiteral("write tmp.xml and tmp.html into DIR (default: nothing written)"),
         [&o](const GivenOption& given, UsageError& error) {
             // An empty outputFolder stands for "nothing written", so an empty value let through
             // here would drop the option without a word.
             if (given.value.isEmpty()) {
                 error.message = QStringLiteral("--out needs a folder");
                 return false;
             }
             o.outputFolder = given.value;
             return true;
         }},
        flagOption(QStringLiteral("--envelope"), o.envelope,
                   QStringLiteral("print the request and response envelopes to standard error")),
        settingsOption(o, QStringLiteral("address and stylesheet from the client's settings file\n"
                                         "(read only; --to and --stylesheet still win)")),
        countOption(QStringLiteral("--repeat"), QStringLiteral("N"), o.repeat, kMaxRepeat,
                    QStringLiteral("send N times (1 to %1) and print statistics instead of the document")
                        .arg(kMaxRepeat)),
        parallelOption(o.parallel,
                       QStringLiteral("C calls at once during --repeat (1 to %1)").arg(kMaxParallel)),
        {QStringLiteral("--progress"),
         {},
         QStringLiteral("a progress line on standard error (default when it is a terminal)"),
         [&o](const GivenOption&, UsageError&) {
             // The optional has three states in use: absent leaves the choice to whether standard
             // error is a terminal, and giving the option forces the line on.
             o.progress = true;
             return true;
         }},
        flagOption(QStringLiteral("--save-history"), o.saveHistory,
                   QStringLiteral("record the call in the history, as the window records its calls"),
                   QStringLiteral("--save-history goes with --send")),
        {QStringLiteral("--record"), QStringLiteral("SUITE/NAME"),
         QStringLiteral("keep the call as the case NAME of the suite folder (its request, its\n"
                        "answer as the expected document and an empty checks file)"),
         [&o](const GivenOption& given, UsageError& error) {
             // Splits at the last slash, so the suite folder may itself be a path: "a/b/new" gives
             // the folder "a/b" and the name "new". Without a slash, "new" gives an empty folder;
             // mid(0) then takes the whole text as the name.
             const qsizetype slash = given.value.lastIndexOf(u'/');
             o.recordFolder = slash < 0 ? QString() : given.value.left(slash);
             o.recordName = given.value.mid(slash + 1);
             // Catches both "new" and "/new", whose folder part is empty. An empty recordFolder
             // means that nothing is recorded, so it must not get past this point.
             if (o.recordFolder.isEmpty()) {
                 error.message =
                     QStringLiteral("--record takes SUITE/NAME, a suite folder and a case name, not '%1'")
                         .arg(given.value);
                 return false;
             }
             // The name is judged by the suite's own rule; an empty answer from caseNameProblem
             // means there is no problem.
             if (const QString problem = suite::caseNameProblem(o.recordName); !problem.isEmpty()) {
                 error.message = QStringLiteral("--record: %1").arg(problem);
                 return false;
             }
             return true;
         },
         QStringLiteral("--record goes with --send")},
        flagOption(QStringLiteral("--validate"), o.validate,
                   QStringLiteral("check the request against the schema before sending (it is sent all\n"
                                  "the same) and the answer against the response schema"),
                   schemaChecksElsewhere()),
        schemaOption(o, QStringLiteral("the request schema of --validate; its response schema is found by\n"
                                       "its name (every \"Request\" replaced by \"Response\")")),
        responseSchemaOption(o, QStringLiteral("the response schema, when not found by name")),
        {QStringLiteral("--expect"), QStringLiteral("XPATH[=VALUE]"),
         QStringLiteral("the answer must make XPATH true or select something; with =VALUE its\n"
                        "string value must be VALUE (repeatable)"),
         [&o](const GivenOption& given, UsageError& error) {
             // Parsed only to find a mistake before anything is sent. The parsed form is dropped
             // and the text is kept as given, so it has to be parsed again where it is used.
             try {
                 checks::Expectation::parse(given.value);
             } catch (const checks::ExpectationError& e) {
                 error.message = e.message();
                 return false;
             }
             o.expectations << given.value;
             return true;
         },
         schemaChecksElsewhere()},
        {QStringLiteral("--max-time"), QStringLiteral("MS"),
         QStringLiteral("the call must take at most MS milliseconds (1 to %1, repeatable)")
             .arg(kMaxTimeLimitMs),
         [&o](const GivenOption& given, UsageError& error) {
             // The option can be repeated, so each limit is appended and none replaces an earlier
             // one. A refused number gives an empty optional: nothing is appended and the callback
             // returns false.
             const std::optional<int> limit = countOf(given.name, given.value, kMaxTimeLimitMs, error);
             if (limit)
                 o.maxTimesMs << *limit;
             return limit.has_value();
         },
         schemaChecksElsewhere()},
    };
    for (Option& option : credentialOptions(o))
        taken.push_back(std::move(option));
    return taken;
}

// Looks at options_ for what this verb collects and at the given names for options of other verbs,
// which have no field here. The first conflict found is the one reported.
bool SendVerb::check(const GivenOptions& given, UsageError& error) const {
    const SendOptions& o = options_;
    // A "-" for standard input is not empty and passes.
    if (o.requestFile.isEmpty()) {
        error.message = QStringLiteral("--send FILE (or - for standard input) is needed");
        return false;
    }
    // The tests on repeat use "more than 1", so --repeat 1 counts as a single call and goes with
    // everything a single call can do.
    if (o.repeat > 1 && o.saveHistory) {
        error.message = QStringLiteral("--save-history records one call; it cannot go with --repeat");
        return false;
    }
    if (o.repeat > 1 && !o.recordName.isEmpty()) {
        error.message = QStringLiteral("--record keeps one call; it cannot go with --repeat");
        return false;
    }
    if (o.repeat > 1 && !o.outputFolder.isEmpty()) {
        error.message = QStringLiteral("--out writes the files of one call; it cannot go with --repeat");
        return false;
    }
    // SendOptions keeps nothing of a comparison, so only the given names can show that one was
    // asked for.
    if (given.has(u"--compare")) {
        error.message = QStringLiteral("--compare cannot go with --send");
        return false;
    }
    if (given.hasAny({u"--ignore", u"--limit"})) {
        error.message = QStringLiteral("--ignore and --limit go with --compare");
        return false;
    }
    // The schemas are left out here because the tests below refuse them without --validate. For
    // example, --repeat 5 --max-time 200 is refused, while --repeat 1 --max-time 200 passes.
    const bool checksAnswer = o.validate || !o.expectations.isEmpty() || !o.maxTimesMs.isEmpty();
    if (o.repeat > 1 && checksAnswer) {
        error.message = QStringLiteral(
            "--validate, --expect and --max-time check one call; they cannot go with --repeat");
        return false;
    }
    // Either schema is enough: with only --response-schema there is still an answer to check.
    if (o.validate && !o.schema && !o.responseSchema) {
        error.message = QStringLiteral("--validate needs --schema FILE (or --response-schema FILE)");
        return false;
    }
    // The reverse of the test above. Once both have passed, validate is true exactly when at least
    // one schema was given, which later steps can rely on. The schemas are tested for presence,
    // not for their text.
    if ((o.schema || o.responseSchema) && !o.validate) {
        error.message = QStringLiteral("--schema and --response-schema go with --validate, --check or --run");
        return false;
    }
    return checkCredentialOptions(o, error);
}

QString SendVerb::about() const {
    return QStringLiteral(
        "Sends the file's text (- for standard input) as the request of PrepareResponse, as "
        "\"Pošlji\"\n"
        "sends it from \"Poljubno\", and prints the response document. Without arguments "
        "the window opens.");
}

QString SendVerb::exitStatus() const {
    return QStringLiteral("Exit status: 0 an answer that passed every check, 1 an error document, a failed "
                          "check\n"
                          "(each a line on standard error) or another failure (with --repeat: any failed "
                          "call), 2 a usage error\n"
                          "or a placeholder that no value is given for (nothing is sent).");
}

// The returned number is the exit status that exitStatus() describes; a change to one needs the
// other kept in step.
int SendVerb::run() const {
    return sendRequest(options_);
}

} // namespace qev::cli
