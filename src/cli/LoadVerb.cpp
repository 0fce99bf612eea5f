/*
 * Defines two verbs: one starts a load run, the other adds up the results files of several runs.
 * For both, options() returns handlers that parse and range-check one value each and store it in
 * the verb's options_; check() then tests what only the whole command line can show, and run()
 * passes options_ to the command that does the work. The handlers hold references into options_,
 * so a verb must not be moved or destroyed while its options are in use. The two share the
 * --fail-if option and the report settings.
 */
#include "cli/LoadVerb.h"

#include "cli/CommandLineLoad.h"
#include "platform/core/Exception.h"

namespace qev::cli {
namespace {

// One text for the options that belong to a load run, given to each as the message for its use
// elsewhere.
QString loadOptionsElsewhere() {
    return QStringLiteral("--rate, --users, --duration, --ramp, --warmup, --max-in-flight, --timeout and "
                          "--fail-if go with --load (--fail-if with --merge too)");
}

// Builds an option that takes a duration and stores it in one of two places: in *optional when
// that pointer is set, else in target. The optional lets check() tell a duration that was not
// given from one of zero. Both places must outlive the option, as its handler keeps a reference
// and a pointer to them.
Option durationOption(QString name, load::Micros& target, std::optional<load::Micros>* optional,
                      QString help) {
    return {name, QStringLiteral("D"), std::move(help),
            [name, &target, optional](const GivenOption& given, UsageError& error) {
                const std::optional<load::Micros> duration = load::parseDuration(given.value);
                if (!duration) {
                    // The two-argument arg() fills both places in one pass, so a %1 or %2 typed in
                    // the value is shown as typed and not replaced.
                    error.message = QStringLiteral("%1 takes a duration such as 30s, 10m or 500ms, not '%2'")
                                        .arg(name, given.value);
                    return false;
                }
                // With optional set, target is left untouched. That is why --duration can pass
                // o.ramp to fill the parameter without changing the ramp.
                if (optional)
                    *optional = duration;
                else
                    target = *duration;
                return true;
            },
            loadOptionsElsewhere()};
}

// Shared by --load and --merge, which both carry LoadReportOptions.
Option failIfOption(LoadReportOptions& o) {
    return {QStringLiteral("--fail-if"), QStringLiteral("EXPR"),
            QStringLiteral("exit status 1 when the run crosses it: 'p99>200ms', 'max>2s', 'mean>50ms',\n"
                           "'errors>1%', 'errors>10', 'throughput<500'; may be repeated"),
            [&o](const GivenOption& given, UsageError& error) {
                // A condition that cannot be parsed throws; caught here, it becomes a usage error
                // with the parser's own message. Conditions are appended, so giving 'p99>200ms'
                // and then 'errors>1%' keeps both.
                try {
                    o.failIf.push_back(load::FailCondition::parse(given.value));
                } catch (const Exception& e) {
                    error.message = e.message();
                    return false;
                }
                return true;
            },
            loadOptionsElsewhere()};
}

} // namespace

// The helpers for address, schema, variables and credentials each take the same LoadOptions as the
// base they know, so everything given ends up in the one options_ that run() passes on.
std::vector<Option> LoadVerb::options() {
    LoadOptions& o = options_;
    std::vector<Option> taken = {
        {QStringLiteral("--load"),
         QStringLiteral("SUITE|FILE"),
         {},
         [&o](const GivenOption& given, UsageError& error) {
             if (given.value.isEmpty()) {
                 error.message = QStringLiteral("--load needs a suite folder or a request file");
                 return false;
             }
             o.path = given.value;
             return true;
         },
         QStringLiteral("--load cannot go with --send, --compare, --history, --show or --run")},
        addressOption(o),
        sslOption(o),
        {QStringLiteral("--rate"), QStringLiteral("R"),
         QStringLiteral("the open model: R calls a second on a fixed schedule, each latency counted\n"
                        "from when its call should have left"),
         [&o](const GivenOption& given, UsageError& error) {
             bool ok = false;
             const double rate = given.value.toDouble(&ok);
             if (!ok || !(rate > 0) || rate > load::kMaxRate) {
                 error.message = QStringLiteral("--rate takes calls a second above 0 and up to %1, not '%2'")
                                     .arg(load::kMaxRate, 0, 'f', 0)
                                     .arg(given.value);
                 return false;
             }
             o.rate = rate;
             return true;
         },
         loadOptionsElsewhere()},
        countOption(QStringLiteral("--users"), QStringLiteral("N"), o.users, load::kMaxUsers,
                    QStringLiteral("the closed model: N callers, each sending its next call once the last\n"
                                   "one has ended (1 to %1)")
                        .arg(load::kMaxUsers),
                    loadOptionsElsewhere()),
        durationOption(QStringLiteral("--duration"), o.ramp, &o.duration,
                       QStringLiteral("how long the measured part runs: 30s, 10m, 1h, or seconds")),
        durationOption(QStringLiteral("--ramp"), o.ramp, nullptr,
                       QStringLiteral("the rate rises from 0, or the users start one by one, over D")),
        durationOption(QStringLiteral("--warmup"), o.warmup, nullptr,
                       QStringLiteral("calls sent for D before the measured part, left out of the results")),
        countOption(QStringLiteral("--max-in-flight"), QStringLiteral("N"), o.maxInFlight, load::kMaxInFlight,
                    QStringLiteral("with --rate: at most N calls at once, each on a connection of its own\n"
                                   "(default %1); a call that waits for one still counts from its time")
                        .arg(load::kDefaultMaxInFlight),
                    loadOptionsElsewhere()),
        durationOption(
            QStringLiteral("--timeout"), o.timeout, nullptr,
            QStringLiteral("the longest a call may take before it counts as a time-out (default 30s)")),
        flagOption(
            QStringLiteral("--check"), o.check,
            QStringLiteral("compare and check each answer as --run does; a failure counts as an error")),
        textOption(QStringLiteral("--json"), QStringLiteral("FILE"), o.jsonFile,
                   QStringLiteral("keep the results with their histograms, for --merge"),
                   QStringLiteral("--json goes with --load and --merge")),
        textOption(QStringLiteral("--html"), QStringLiteral("FILE"), o.htmlFile,
                   QStringLiteral("write a self-contained HTML page of the run with its plots")),
        {QStringLiteral("--shard"), QStringLiteral("K/N"),
         QStringLiteral("the K-th of N equal parts of the load: R/N of the rate or 1/N of the\n"
                        "users, its ${seq} from (K-1)*1,000,000,000+1"),
         [&o](const GivenOption& given, UsageError& error) {
             // Parsing checks the form and range of K/N only. Whether the part is left any users
             // depends on --users, which may come later on the command line, so check() decides
             // that.
             const std::optional<load::Shard> shard = load::Shard::parse(given.value);
             if (!shard) {
                 error.message = QStringLiteral("--shard takes K/N, whole numbers with 1 <= K <= N, not '%1'")
                                     .arg(given.value);
                 return false;
             }
             o.shard = *shard;
             return true;
         }},
        failIfOption(o),
        schemaOption(o, QStringLiteral("the request schema of the cases' \"schema\" checks (with --check)")),
        responseSchemaOption(o, QStringLiteral("the response schema, when not found by name")),
        environmentOption(o),
        variableOption(o),
    };
    // The credential options write into the CredentialOptions base of o. The vector they come in
    // is a temporary that lives until the loop ends, so its elements can be moved out.
    for (Option& option : credentialOptions(o))
        taken.push_back(std::move(option));
    return taken;
}

bool LoadVerb::check(const GivenOptions& given, UsageError& error) const {
    if (given.hasAny({u"--send", u"--compare", u"--show", u"--run", u"--merge"})) {
        error.message =
            QStringLiteral("--load cannot go with --send, --compare, --history, --show, --run or --merge");
        return false;
    }
    // Equal answers mean both were given or neither was; exactly one of the two models must be
    // chosen.
    if (given.has(u"--rate") == given.has(u"--users")) {
        error.message = QStringLiteral("--load needs either --rate R or --users N");
        return false;
    }
    if (!given.has(u"--duration")) {
        error.message = QStringLiteral("--load needs --duration D");
        return false;
    }
    // A cap on calls at once fits only the fixed schedule: with --users each caller waits for its
    // own call to end, so the number of users already is the cap.
    if (given.has(u"--max-in-flight") && !given.has(u"--rate")) {
        error.message = QStringLiteral("--max-in-flight goes with --rate");
        return false;
    }
    // Presence was tested above; this looks at the parsed value, since a zero would leave no
    // measured part.
    if (options_.duration && options_.duration->count() == 0) {
        error.message = QStringLiteral("--duration must be longer than 0");
        return false;
    }
    if (given.has(u"--users")) {
        const int users = options_.users;
        // The users are whole, so a split can leave a part with none: 2 users over 3 parts cannot
        // give each part one. A rate can be divided freely and needs no such test.
        if (options_.shard.users(users) < 1) {
            error.message = QStringLiteral("--shard %1/%2 of %3 users leaves this part no user")
                                .arg(options_.shard.index)
                                .arg(options_.shard.count)
                                .arg(users);
            return false;
        }
    }
    // These are named one by one so that an option of --send is refused with a message saying
    // where it belongs, instead of being ignored in a load run.
    if (given.hasAny({u"--repeat", u"--parallel", u"--out", u"--stylesheet", u"--envelope"})) {
        error.message =
            QStringLiteral("--repeat, --parallel, --out, --stylesheet and --envelope go with --send");
        return false;
    }
    // The credential rules come last, once the load options have been found to fit together.
    return checkCredentialOptions(options_, error);
}

QString LoadVerb::about() const {
    return QStringLiteral(
        "Sends the request file, or the cases of the suite folder by their weights (flows as flows),\n"
        "at a fixed rate (--rate) or by a number of callers (--users) for the duration, each caller\n"
        "on one kept-alive connection; a status line each second on a terminal, then per case and\n"
        "overall: calls, throughput, p50 p90 p99 p99.9 p99.99 and max, and the errors by kind.");
}

QString LoadVerb::exitStatus() const {
    return QStringLiteral(
        "Exit status: 0 when no --fail-if is crossed and some call got an answer, 1 when one is\n"
        "crossed or no call got an answer, 2 for a usage error or a suite, request or report that\n"
        "cannot be read or written.");
}

// Expects check() to have passed: it is what ensures that a rate or users, and a duration above
// zero, are present.
int LoadVerb::run() const {
    return runLoadCommand(options_);
}

std::vector<Option> MergeVerb::options() {
    MergeOptions& o = options_;
    Option merge{
        QStringLiteral("--merge"),
        QStringLiteral("A.json"),
        {},
        [&o](const GivenOption& given, UsageError& error) {
            // The first file arrives as the option's value and the others in given.more; joined in
            // the order given, --merge A.json B.json yields the list A.json, B.json. The list is
            // set anew, so a repeated --merge would replace it rather than add to it.
            o.files = QStringList{given.value} + given.more;
            if (given.value.isEmpty()) {
                error.message = QStringLiteral("--merge needs the results files of --load --json");
                return false;
            }
            return true;
        },
        QStringLiteral("--merge cannot go with --send, --compare, --history, --show, --run or --load")};
    // Lets the option take further values after its first, which the handler finds in given.more.
    // It has to be set before merge is copied into the returned list.
    merge.moreValues = true;
    return {merge,
            textOption(QStringLiteral("--json"), QStringLiteral("FILE"), o.jsonFile,
                       QStringLiteral("keep the results added up, for a further --merge")),
            textOption(QStringLiteral("--html"), QStringLiteral("FILE"), o.htmlFile,
                       QStringLiteral("write a self-contained HTML page of the results added up")),
            failIfOption(o)};
}

// A merge works on results already written, so it is kept apart from the verbs that produce or
// compare calls.
bool MergeVerb::check(const GivenOptions& given, UsageError& error) const {
    if (given.hasAny({u"--send", u"--compare", u"--show", u"--run", u"--load"})) {
        error.message =
            QStringLiteral("--merge cannot go with --send, --compare, --history, --show, --run or --load");
        return false;
    }
    return true;
}

QString MergeVerb::about() const {
    return QStringLiteral(
        "Adds up the results files that --load --json wrote for the parts of one load (--shard K/N):\n"
        "their histograms exactly, per case and per second; prints the table as --load does.");
}

QString MergeVerb::exitStatus() const {
    return QStringLiteral(
        "Exit status: 0 when no --fail-if is crossed and some call got an answer, 1 when one is\n"
        "crossed or no call got an answer, 2 for a usage error or a file that cannot be read or written.");
}

int MergeVerb::run() const {
    return mergeLoadCommand(options_);
}

} // namespace qev::cli
