/*
 * Turns the argument list into CommandLineOptions and writes the usage text, both from one table
 * of options. parseCommandLine finds each argument's row, collects its value and lets the row's
 * handler store it in a Parsed. Once the arguments are used up, help and version return at once;
 * for another verb, checkOthers and then the verb's own check look for combinations that do not
 * fit. The first problem ends the parse with a message in the UsageError. callAddress later
 * settles which address and stylesheet apply.
 */
#include "cli/CommandLineOptions.h"

#include "checks/Expectation.h"
#include "compare/CompareError.h"
#include "compare/IgnoredPaths.h"
#include "platform/core/ClientFiles.h"
#include "settings/CallSettings.h"
#include "suite/SuiteError.h"
#include "suite/SuiteFolder.h"
#include "suite/SuiteRun.h"

#include <type_traits>
#include <vector>

namespace qev::cli {
namespace {

static_assert(kMaxParallel == suite::kMaxParallelCases, "--parallel has one limit for --repeat and --run");

// A count between 1 and limit, or a usage error naming the option.
std::optional<int> countOf(const QString& option, const QString& text, int limit, UsageError& error) {
    bool ok = false;
    // toInt reports failure for empty text, for trailing letters and for numbers too large for an
    // int, so these get the same message as a value out of range.
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > limit) {
        // The user's text is filled in last; earlier, a "%3" typed by the user would be taken for
        // a placeholder by a later arg call.
        error.message =
            QStringLiteral("%1 takes a whole number from 1 to %2, not '%3'").arg(option).arg(limit).arg(text);
        return std::nullopt;
    }
    return value;
}

// What the arguments asked for so far: help and version win over any other verb, help over version.
struct Parsed {
    CommandLineOptions options;
    // parseCommandLine clears and refills this for each option just before its handler runs, so a
    // handler has to copy it at once.
    QString operand; // the second value of an option that takes two
    // The last verb given wins. The members an earlier verb filled stay set, and the checks after
    // parsing use them to refuse pairs such as --send with --compare.
    std::optional<CommandLineOptions::Action> verb;
    bool help = false;
    bool version = false;
};

// Takes the option's value (empty for one that takes none) and fills what it stands for; false with
// the usage error when the value does not do.
using Handler = bool (*)(const QString& name, const QString& value, Parsed& parsed, UsageError& error);

// Where the usage text lists an option.
enum class Listed {
    Synopsis,  // on the "Usage:" line, its help the paragraph under it
    Described, // a line of its own with its help
    Named,     // by name only, on the last line of the options
};

// The option's value into the member; true for a flag.
template <auto Member> bool store(const QString&, const QString& value, Parsed& parsed, UsageError&) {
    using Target = std::remove_cvref_t<decltype(parsed.options.*Member)>;
    if constexpr (std::is_same_v<Target, bool> || std::is_same_v<Target, std::optional<bool>>)
        parsed.options.*Member = true;
    else
        parsed.options.*Member = value;
    return true;
}

// A count between 1 and Limit into the option's member.
template <int CommandLineOptions::*Member, int Limit>
bool setCount(const QString& name, const QString& value, Parsed& parsed, UsageError& error) {
    // The member and its limit are template arguments because a Handler is a plain function
    // pointer and cannot carry them as captures. A refused count leaves the member as it was.
    const std::optional<int> count = countOf(name, value, Limit, error);
    if (count)
        parsed.options.*Member = *count;
    return count.has_value();
}

// One row of the table. Rows are filled by position, so a new field belongs at the end, with a
// default, or each row has to change with it.
struct Option {
    QString name;
    QString alias; // another spelling, not listed; empty: none
    QString value; // the value's placeholder in the usage text; empty: a flag that takes none
    Handler handle;
    Listed listed;
    QString help;    // lines after the first are indented under the first
    QString operand; // a second value's placeholder, always the next argument; empty: none
    // The value may be left out: taken only when the next argument is no option.
    bool valueOptional = false;
};

// Built once, on the first call, and kept until the program ends, which is why findOption may hand
// out pointers into it. The order of the rows is the order in which usageText lists the options.
const std::vector<Option>& optionTable() {
    static const std::vector<Option> table = {
        {QStringLiteral("--send"),
         {},
         QStringLiteral("FILE|-"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError&) {
             // An empty file name is let through here and refused by checkSend, which meets the
             // same state when no verb was given at all.
             parsed.options.requestFile = value;
             parsed.verb = CommandLineOptions::Action::Send;
             return true;
         },
         Listed::Synopsis,
         QStringLiteral("Sends the file's text (- for standard input) as the request of PrepareResponse, as "
                        "\"Pošlji\"\n"
                        "sends it from \"Poljubno\", and prints the response document. Without arguments "
                        "the window opens.")},
        {QStringLiteral("--compare"),
         {},
         QStringLiteral("A"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError&) {
             parsed.options.firstDocument = value;
             // The operand is always the argument after the value, so "--compare a.xml b.xml" and
             // "--compare=a.xml b.xml" give the same two documents.
             parsed.options.secondDocument = parsed.operand;
             parsed.verb = CommandLineOptions::Action::Compare;
             return true;
         },
         Listed::Synopsis,
         QStringLiteral(
             "Compares two XML documents (files, or ids of recorded calls) as XML and prints each "
             "difference\n"
             "on a line: its path, its kind and the value in A and in B. Exit status 0 when they are "
             "the same,\n"
             "1 when they differ, 2 for a usage error, an unknown id or a document that cannot be read."),
         QStringLiteral("B")},
        {QStringLiteral("--history"),
         {},
         QStringLiteral("[N]"),
         [](const QString& name, const QString& value, Parsed& parsed, UsageError& error) {
             parsed.verb = CommandLineOptions::Action::History;
             // No number given: historyLines keeps its default. This covers "--history" at the end
             // of the line, "--history --grep x" and "--history=".
             if (value.isEmpty())
                 return true;
             const std::optional<int> lines = countOf(name, value, kMaxHistoryLines, error);
             if (lines)
                 parsed.options.historyLines = *lines;
             return lines.has_value();
         },
         Listed::Synopsis,
         QStringLiteral(
             "Lists the last N recorded calls (default %1), newest first, one line each with its id.")
             .arg(kDefaultHistoryLines),
         {},
         true},
        {QStringLiteral("--show"),
         {},
         QStringLiteral("ID"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError& error) {
             bool ok = false;
             parsed.options.showId = value.toLongLong(&ok);
             // Ids start at 1. The later checks rely on this, as they read a showId above 0 as a
             // sign that --show was given.
             if (!ok || parsed.options.showId < 1) {
                 error.message =
                     QStringLiteral("--show takes the id of a recorded call, not '%1'").arg(value);
                 return false;
             }
             parsed.verb = CommandLineOptions::Action::Show;
             return true;
         },
         Listed::Synopsis,
         QStringLiteral(
             "Prints one part of a recorded call (the answer unless --part says). Exit status of "
             "--history\n"
             "and --show: 0 done, 1 the history cannot be read, 2 a usage error or an unknown id.")},
        {QStringLiteral("--check"),
         {},
         QStringLiteral("FILE"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError&) {
             parsed.options.checkedDocument = value;
             parsed.verb = CommandLineOptions::Action::Check;
             return true;
         },
         Listed::Synopsis,
         QStringLiteral("Checks the document against --schema (or --response-schema) and sends nothing: "
                        "exit status 0\n"
                        "when it is valid, 1 when it is not (each problem a line on standard error), 2 "
                        "for a usage error.")},
        {QStringLiteral("--run"),
         {},
         QStringLiteral("SUITE"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError& error) {
             // Refused here because checkOthers takes a suiteFolder that is not empty as the sign
             // that --run was given; an empty one would go unnoticed.
             if (value.isEmpty()) {
                 error.message = QStringLiteral("--run needs a suite folder");
                 return false;
             }
             parsed.options.suiteFolder = value;
             parsed.verb = CommandLineOptions::Action::Run;
             return true;
         },
         Listed::Synopsis,
         QStringLiteral(
             "Runs the cases of the suite folder (NAME.request.xml, NAME.expected.xml, NAME.checks):\n"
             "each request sent as --send sends it, its answer compared with the expected document\n"
             "and checked; one line per case, each failure's first differences, then the totals.\n"
             "Exit status 0 when every case passes, 1 when any fails or cannot run, 2 for a usage\n"
             "error or a suite (or report) that cannot be read or written.")},
        {QStringLiteral("--to"),
         {},
         QStringLiteral("URL"),
         &store<&CommandLineOptions::address>,
         Listed::Described,
         QStringLiteral("service address (default %1)").arg(settings::defaultServerAddress())},
        {QStringLiteral("--ssl"),
         {},
         {},
         &store<&CommandLineOptions::ssl>,
         Listed::Described,
         QStringLiteral("the second transport (\"SSL podpora\"): trusted roots from \"Zevora1.pfx\"\n"
                        "of the current folder")},
        {QStringLiteral("--stylesheet"),
         {},
         QStringLiteral("FILE"),
         &store<&CommandLineOptions::stylesheet>,
         Listed::Described,
         QStringLiteral("stylesheet of tmp.html (default: the client's qevportal.xslt)")},
        {QStringLiteral("--out"),
         {},
         QStringLiteral("DIR"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError& error) {
             // An empty folder already stands for "write nothing", so it cannot also be a value
             // the user gives.
             if (value.isEmpty()) {
                 error.message = QStringLiteral("--out needs a folder");
                 return false;
             }
             parsed.options.outputFolder = value;
             return true;
         },
         Listed::Described,
         QStringLiteral("write tmp.xml and tmp.html into DIR (default: nothing written)")},
        {QStringLiteral("--envelope"),
         {},
         {},
         &store<&CommandLineOptions::envelope>,
         Listed::Described,
         QStringLiteral("print the request and response envelopes to standard error")},
        {QStringLiteral("--settings"),
         {},
         {},
         &store<&CommandLineOptions::settings>,
         Listed::Described,
         QStringLiteral("address and stylesheet from the client's settings file\n"
                        "(read only; --to and --stylesheet still win)")},
        {QStringLiteral("--repeat"),
         {},
         QStringLiteral("N"),
         &setCount<&CommandLineOptions::repeat, kMaxRepeat>,
         Listed::Described,
         QStringLiteral("send N times (1 to %1) and print statistics instead of the document")
             .arg(kMaxRepeat)},
        {QStringLiteral("--parallel"),
         {},
         QStringLiteral("C"),
         &setCount<&CommandLineOptions::parallel, kMaxParallel>,
         Listed::Described,
         QStringLiteral("C calls at once during --repeat or --run (1 to %1)").arg(kMaxParallel)},
        {QStringLiteral("--progress"),
         {},
         {},
         &store<&CommandLineOptions::progress>,
         Listed::Described,
         QStringLiteral("a progress line on standard error (default when it is a terminal)")},
        {QStringLiteral("--ignore"),
         {},
         QStringLiteral("PATH"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError& error) {
             try {
                 // Built only to have the path parsed, then dropped. A malformed path becomes a
                 // usage error here, before a document is read; runComparison builds the object
                 // that is used from the collected texts.
                 compare::IgnoredPaths{QStringList{value}};
             } catch (const compare::CompareError& e) {
                 error.message = e.message();
                 return false;
             }
             parsed.options.ignoredPaths << value;
             return true;
         },
         Listed::Described,
         QStringLiteral("--compare: a path whose values do not count, such as //Timestamp or\n"
                        "/Response/*/Stamp or //@id (repeatable)")},
        {QStringLiteral("--limit"),
         {},
         QStringLiteral("N"),
         [](const QString& name, const QString& value, Parsed& parsed, UsageError& error) {
             // The member is an optional, so checkSend and checkRun can tell a given --limit from
             // the default, which runComparison fills in later.
             parsed.options.maxDifferences = countOf(name, value, kMaxDifferences, error);
             return parsed.options.maxDifferences.has_value();
         },
         Listed::Described,
         QStringLiteral("--compare: print at most N differences (1 to %1, default %2); all are counted")
             .arg(kMaxDifferences)
             .arg(kDefaultDifferences)},
        {QStringLiteral("--save-history"),
         {},
         {},
         &store<&CommandLineOptions::saveHistory>,
         Listed::Described,
         QStringLiteral("--send: record the call in the history, as the window records its calls")},
        {QStringLiteral("--grep"),
         {},
         QStringLiteral("TEXT"),
         &store<&CommandLineOptions::grep>,
         Listed::Described,
         QStringLiteral("--history: only calls with words beginning with those of TEXT\n"
                        "(in the address, page, request or answer)")},
        {QStringLiteral("--part"),
         {},
         QStringLiteral("PART"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError& error) {
             // The comparison is exact and case-sensitive, and the message lists the names from
             // the same function, so the two cannot drift apart.
             if (!historyPartNames().contains(value)) {
                 error.message = QStringLiteral("--part takes one of %1, not '%2'")
                                     .arg(historyPartNames().join(QStringLiteral(", ")), value);
                 return false;
             }
             parsed.options.part = value;
             return true;
         },
         Listed::Described,
         QStringLiteral("--show: request, answer, request-envelope or response-envelope")},
        {QStringLiteral("--schema"),
         {},
         QStringLiteral("FILE"),
         &store<&CommandLineOptions::schema>,
         Listed::Described,
         QStringLiteral(
             "the request schema of --validate, --check and the \"schema\" checks of --run;\n"
             "its response schema is found by its name (every \"Request\" replaced by \"Response\")")},
        {QStringLiteral("--response-schema"),
         {},
         QStringLiteral("FILE"),
         &store<&CommandLineOptions::responseSchema>,
         Listed::Described,
         QStringLiteral("the response schema, when not found by name; with --check: check against it")},
        {QStringLiteral("--validate"),
         {},
         {},
         &store<&CommandLineOptions::validate>,
         Listed::Described,
         QStringLiteral("--send: check the request against the schema before sending (it is sent all\n"
                        "the same) and the answer against the response schema")},
        {QStringLiteral("--expect"),
         {},
         QStringLiteral("XPATH[=VALUE]"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError& error) {
             try {
                 // Parsed only to find mistakes early; what is kept is the text, in the order
                 // given.
                 checks::Expectation::parse(value);
             } catch (const checks::ExpectationError& e) {
                 error.message = e.message();
                 return false;
             }
             parsed.options.expectations << value;
             return true;
         },
         Listed::Described,
         QStringLiteral("--send: the answer must make XPATH true or select something; with =VALUE its\n"
                        "string value must be VALUE (repeatable)")},
        {QStringLiteral("--max-time"),
         {},
         QStringLiteral("MS"),
         [](const QString& name, const QString& value, Parsed& parsed, UsageError& error) {
             const std::optional<int> limit = countOf(name, value, kMaxTimeLimitMs, error);
             if (limit)
                 parsed.options.maxTimesMs << *limit;
             return limit.has_value();
         },
         Listed::Described,
         QStringLiteral("--send: the call must take at most MS milliseconds (1 to %1, repeatable)")
             .arg(kMaxTimeLimitMs)},
        {QStringLiteral("--record"),
         {},
         QStringLiteral("SUITE/NAME"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError& error) {
             // The last slash separates the case name, so the folder may be a path itself:
             // "suites/basic/login" gives the folder "suites/basic" and the name "login". Without
             // a slash the folder stays empty, as it does for "/login", and both are refused
             // below.
             const qsizetype slash = value.lastIndexOf(u'/');
             parsed.options.recordFolder = slash < 0 ? QString() : value.left(slash);
             parsed.options.recordName = value.mid(slash + 1);
             if (parsed.options.recordFolder.isEmpty()) {
                 error.message =
                     QStringLiteral("--record takes SUITE/NAME, a suite folder and a case name, not '%1'")
                         .arg(value);
                 return false;
             }
             // caseNameProblem returns the reason why a name cannot be used, or an empty string
             // when it can.
             if (const QString problem = suite::caseNameProblem(parsed.options.recordName);
                 !problem.isEmpty()) {
                 error.message = QStringLiteral("--record: %1").arg(problem);
                 return false;
             }
             return true;
         },
         Listed::Described,
         QStringLiteral("--send: keep the call as the case NAME of the suite folder (its request, its\n"
                        "answer as the expected document and an empty checks file)")},
        {QStringLiteral("--update"),
         {},
         {},
         &store<&CommandLineOptions::update>,
         Listed::Described,
         QStringLiteral("--run: the answers of cases that failed by a difference become their\n"
                        "expected documents")},
        {QStringLiteral("--filter"),
         {},
         QStringLiteral("PATTERN"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError& error) {
             try {
                 // Called with no cases, just for the SuiteError that a bad pattern raises; the
                 // result is dropped and the pattern is kept as text.
                 suite::filterCases({}, value);
             } catch (const suite::SuiteError& e) {
                 error.message = QStringLiteral("--filter: %1").arg(e.message());
                 return false;
             }
             parsed.options.filter = value;
             return true;
         },
         Listed::Described,
         QStringLiteral("--run: only the cases whose names match the wildcards (*, ?, [...]), or\n"
                        "contain PATTERN when it has none")},
        {QStringLiteral("--shard"),
         {},
         QStringLiteral("K/N"),
         [](const QString&, const QString& value, Parsed& parsed, UsageError& error) {
             const QStringList parts = value.split(u'/');
             bool kOk = false;
             bool nOk = false;
             // Anything but two parts leaves both flags false, so "3" and "1/2/3" are refused
             // along with "a/4". "2/4" gives k = 2 and n = 4, while "5/4" fails because k is above
             // n.
             const int k = parts.size() == 2 ? parts[0].toInt(&kOk) : 0;
             const int n = parts.size() == 2 ? parts[1].toInt(&nOk) : 0;
             if (!kOk || !nOk || n < 1 || n > kMaxShards || k < 1 || k > n) {
                 error.message =
                     QStringLiteral("--shard takes K/N, whole numbers with 1 <= K <= N <= %1, not '%2'")
                         .arg(kMaxShards)
                         .arg(value);
                 return false;
             }
             parsed.options.shardIndex = k;
             // At least 1 from here on, so a shardCount of 0 can stand for "no --shard" in
             // checkOthers.
             parsed.options.shardCount = n;
             return true;
         },
         Listed::Described,
         QStringLiteral(
             "--run: only the K-th of N equal parts of the suite (cases K, K+N, K+2N, ... by name)")},
        {QStringLiteral("--junit"),
         {},
         QStringLiteral("FILE"),
         &store<&CommandLineOptions::junitFile>,
         Listed::Described,
         QStringLiteral("--run: write the JUnit XML report that CI servers read")},
        {QStringLiteral("--html"),
         {},
         QStringLiteral("FILE"),
         &store<&CommandLineOptions::htmlFile>,
         Listed::Described,
         QStringLiteral("--run: write a self-contained HTML page of the run")},
        {QStringLiteral("--help"),
         QStringLiteral("-h"),
         {},
         [](const QString&, const QString&, Parsed& parsed, UsageError&) {
             // A flag of its own and not a verb, so a later --send cannot displace it. Parsing
             // goes on, and a mistake in a later argument is still reported in place of the help.
             parsed.help = true;
             return true;
         },
         Listed::Named,
         {}},
        {QStringLiteral("--version"),
         {},
         {},
         [](const QString&, const QString&, Parsed& parsed, UsageError&) {
             parsed.version = true;
             return true;
         },
         Listed::Named,
         {}},
    };
    return table;
}

// Gives the row whose name or alias equals the argument exactly, or null. Rows without an alias
// hold an empty one; without the test for that, an empty argument would match the first such row.
const Option* findOption(const QString& name) {
    for (const Option& option : optionTable())
        if (name == option.name || (!option.alias.isEmpty() && name == option.alias))
            return &option;
    return nullptr;
}

// What the chosen verb needs beyond its own option.
bool checkSend(const CommandLineOptions& options, UsageError& error) {
    // Send is also the verb when none was given, so a line such as "--ssl" alone ends here with
    // this message.
    if (options.requestFile.isEmpty()) {
        error.message = QStringLiteral("--send FILE (or - for standard input) is needed");
        return false;
    }
    // "--repeat 1" counts as a single call, so this limit and the similar ones below apply from 2
    // on.
    if (options.repeat > 1 && options.saveHistory) {
        error.message = QStringLiteral("--save-history records one call; it cannot go with --repeat");
        return false;
    }
    if (options.repeat > 1 && !options.recordName.isEmpty()) {
        error.message = QStringLiteral("--record keeps one call; it cannot go with --repeat");
        return false;
    }
    if (options.repeat > 1 && !options.outputFolder.isEmpty()) {
        error.message = QStringLiteral("--out writes the files of one call; it cannot go with --repeat");
        return false;
    }
    // Reached when --compare came before --send on the line. In the other order Compare is the
    // verb, and checkCompare refuses the pair.
    if (!options.firstDocument.isEmpty()) {
        error.message = QStringLiteral("--compare cannot go with --send");
        return false;
    }
    if (!options.ignoredPaths.isEmpty() || options.maxDifferences) {
        error.message = QStringLiteral("--ignore and --limit go with --compare");
        return false;
    }
    const bool checksAnswer =
        options.validate || !options.expectations.isEmpty() || !options.maxTimesMs.isEmpty();
    if (options.repeat > 1 && checksAnswer) {
        error.message = QStringLiteral(
            "--validate, --expect and --max-time check one call; they cannot go with --repeat");
        return false;
    }
    // Either schema is enough for --validate. The test after this one is its reverse: a schema
    // without --validate would check nothing during --send, so it is refused and not silently
    // ignored.
    if (options.validate && !options.schema && !options.responseSchema) {
        error.message = QStringLiteral("--validate needs --schema FILE (or --response-schema FILE)");
        return false;
    }
    if ((options.schema || options.responseSchema) && !options.validate) {
        error.message = QStringLiteral("--schema and --response-schema go with --validate, --check or --run");
        return false;
    }
    return true;
}

bool checkCheck(const CommandLineOptions& options, UsageError& error) {
    if (!options.schema && !options.responseSchema) {
        error.message = QStringLiteral("--check needs --schema FILE or --response-schema FILE");
        return false;
    }
    // These members are set when --send or --compare came earlier on the line and --check won as
    // the later verb.
    if (!options.requestFile.isEmpty() || !options.firstDocument.isEmpty()) {
        error.message = QStringLiteral("--check sends nothing: it cannot go with --send or --compare");
        return false;
    }
    // checkOthers lets the whole group of check options through for --check; of these only the two
    // schema options have a meaning here.
    if (options.validate || !options.expectations.isEmpty() || !options.maxTimesMs.isEmpty()) {
        error.message = QStringLiteral("--validate, --expect and --max-time go with --send");
        return false;
    }
    return true;
}

// Options that belong to another verb than the one given.
bool checkOthers(const CommandLineOptions& options, CommandLineOptions::Action action, UsageError& error) {
    using Action = CommandLineOptions::Action;
    if (options.saveHistory && action != Action::Send) {
        error.message = QStringLiteral("--save-history goes with --send");
        return false;
    }
    if (options.grep && action != Action::History) {
        error.message = QStringLiteral("--grep goes with --history");
        return false;
    }
    if (options.part && action != Action::Show) {
        error.message = QStringLiteral("--part goes with --show");
        return false;
    }
    // Gathers the options that ask for a check. Three verbs accept the group as a whole, and
    // checkSend, checkCheck and checkRun each narrow it to what their verb can use.
    const bool checks = options.schema || options.responseSchema || options.validate ||
                        !options.expectations.isEmpty() || !options.maxTimesMs.isEmpty();
    if (checks && action != Action::Send && action != Action::Check && action != Action::Run) {
        error.message = QStringLiteral("the schema checks go with --send, --check or --run");
        return false;
    }
    const bool runOptions = options.update || options.filter || options.shardCount > 0 ||
                            !options.junitFile.isEmpty() || !options.htmlFile.isEmpty();
    if (runOptions && action != Action::Run) {
        error.message = QStringLiteral("--update, --filter, --shard, --junit and --html go with --run");
        return false;
    }
    // --run was given, but a later verb replaced it: "--run suite --check doc.xml" arrives here
    // with the action Check. checkRun covers lines on which --run came last.
    if (!options.suiteFolder.isEmpty() && action != Action::Run) {
        error.message =
            QStringLiteral("--run cannot go with --send, --compare, --check, --history or --show");
        return false;
    }
    if (!options.recordName.isEmpty() && action != Action::Send) {
        error.message = QStringLiteral("--record goes with --send");
        return false;
    }
    if (action == Action::History || action == Action::Show) {
        // A request file or a first document was left by an earlier --send or --compare. A showId
        // above 0 together with the action History means that --show came before --history.
        if (!options.requestFile.isEmpty() || !options.firstDocument.isEmpty() ||
            (action == Action::History && options.showId > 0)) {
            error.message = QStringLiteral("--history and --show go with no other verb");
            return false;
        }
    }
    return true;
}

bool checkRun(const CommandLineOptions& options, UsageError& error) {
    // Here --run was the last verb, and the members of an earlier one give it away, as in "--check
    // doc.xml --run suite".
    if (!options.requestFile.isEmpty() || !options.firstDocument.isEmpty() ||
        !options.checkedDocument.isEmpty() || options.showId > 0) {
        error.message =
            QStringLiteral("--run cannot go with --send, --compare, --check, --history or --show");
        return false;
    }
    // --parallel is not among these because it also sets how many cases of a suite run at once.
    // "--repeat 1" passes, being no repetition.
    if (options.repeat > 1 || !options.outputFolder.isEmpty() || options.stylesheet || options.envelope ||
        options.progress) {
        error.message =
            QStringLiteral("--repeat, --out, --stylesheet, --envelope and --progress go with --send");
        return false;
    }
    if (options.validate || !options.expectations.isEmpty() || !options.maxTimesMs.isEmpty()) {
        error.message = QStringLiteral(
            "--validate, --expect and --max-time go with --send; a case's checks file holds its own");
        return false;
    }
    // Ignored paths of a suite belong to its single cases, so giving them for the whole run is
    // refused, not dropped without a word.
    if (!options.ignoredPaths.isEmpty() || options.maxDifferences) {
        error.message = QStringLiteral(
            "--ignore and --limit go with --compare; a case's checks file holds its ignored paths");
        return false;
    }
    return true;
}

bool checkCompare(const CommandLineOptions& options, UsageError& error) {
    // The request file is left over from a --send earlier on the line.
    if (!options.requestFile.isEmpty()) {
        error.message = QStringLiteral("--compare cannot go with --send");
        return false;
    }
    return true;
}

} // namespace

// The --part option accepts exactly these names. runShow compares against the same strings and
// prints the answer for any it has no branch for, so a name added here needs a branch there.
QStringList historyPartNames() {
    return {QStringLiteral("request"), QStringLiteral("answer"), QStringLiteral("request-envelope"),
            QStringLiteral("response-envelope")};
}

// Returns nothing, with the message in error, at the first argument or combination that does not
// fit. When an option is repeated, a single value is overwritten by the later one, while --ignore,
// --expect and --max-time collect theirs.
std::optional<CommandLineOptions> parseCommandLine(const QStringList& arguments, UsageError& error) {
    Parsed parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        // Kept as an optional to tell "--grep=", which gives an empty value, from "--grep", which
        // has to take the next argument.
        std::optional<QString> inlineValue;
        if (name.startsWith(QLatin1String("--"))) {
            // Split at the first equals sign only, so "--expect=//Code=0" becomes the name
            // "--expect" and the value "//Code=0". Arguments without two leading dashes are not
            // split.
            const qsizetype equals = name.indexOf(u'=');
            if (equals > 0) {
                inlineValue = name.mid(equals + 1);
                name = name.left(equals);
            }
        }
        const Option* option = findOption(name);
        if (!option) {
            // A lone "-" stands for standard input where a value is expected; elsewhere it is
            // reported as a stray argument, not as an unknown option.
            if (name.startsWith(u'-') && name != QLatin1String("-"))
                error.message = QStringLiteral("unknown option %1").arg(name);
            else
                error.message = QStringLiteral("unexpected argument '%1'").arg(name);
            return std::nullopt;
        }
        // The option's value: after "=" or the next argument.
        QString value;
        if (option->value.isEmpty()) {
            if (inlineValue) {
                error.message = QStringLiteral("%1 takes no value").arg(name);
                return std::nullopt;
            }
        } else if (inlineValue) {
            // The next argument is left alone and is read as an option of its own.
            value = *inlineValue;
        } else if (option->valueOptional) {
            // "--history 20" takes the 20, while "--history --grep x" leaves --grep for the next
            // round. "--history=-5" does not come this way; its value reaches the handler, which
            // refuses it.
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(u'-'))
                value = arguments[++i];
        } else if (i + 1 < arguments.size()) {
            // Taken even when it begins with a dash; "--send -" depends on that.
            value = arguments[++i];
        } else {
            error.message = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
        // Cleared for each option so that the second value of an earlier --compare cannot reach a
        // later handler.
        parsed.operand.clear();
        if (!option->operand.isEmpty()) {
            if (i + 1 >= arguments.size()) {
                error.message = QStringLiteral("%1 needs two values").arg(name);
                return std::nullopt;
            }
            parsed.operand = arguments[++i];
        }
        // A handler that returns false has already written the message.
        if (!option->handle(name, value, parsed, error))
            return std::nullopt;
    }

    CommandLineOptions& options = parsed.options;
    // Comes before the checks of the verbs, so "--help --check doc.xml" shows the help and does
    // not complain about a missing schema.
    if (parsed.help) {
        options.action = CommandLineOptions::Action::Help;
        return options;
    }
    if (parsed.version) {
        options.action = CommandLineOptions::Action::Version;
        return options;
    }
    options.action = parsed.verb.value_or(CommandLineOptions::Action::Send);
    // Runs before the verb's own check, so an option that belongs to another verb is reported
    // ahead of something this verb still lacks.
    if (!checkOthers(options, options.action, error))
        return std::nullopt;
    switch (options.action) {
    case CommandLineOptions::Action::Send:
        if (!checkSend(options, error))
            return std::nullopt;
        break;
    case CommandLineOptions::Action::Compare:
        if (!checkCompare(options, error))
            return std::nullopt;
        break;
    case CommandLineOptions::Action::Check:
        if (!checkCheck(options, error))
            return std::nullopt;
        break;
    case CommandLineOptions::Action::Run:
        if (!checkRun(options, error))
            return std::nullopt;
        break;
    // History and Show were dealt with in checkOthers and need nothing more; Help and Version have
    // returned above.
    case CommandLineOptions::Action::History:
    case CommandLineOptions::Action::Show:
    case CommandLineOptions::Action::Help:
    case CommandLineOptions::Action::Version:
        break;
    }
    return options;
}

// Settles address and stylesheet separately, in this order: the option, then the settings file if
// --settings was given, then the default. With "--settings --to URL" the address is URL and the
// stylesheet still comes from the file.
CallAddress callAddress(const CommandLineOptions& options) {
    settings::CallSettings fromFile{settings::defaultServerAddress(), defaultStylesheetPath()};
    if (options.settings)
        fromFile = settings::readCallSettings();
    return {options.address.value_or(fromFile.serverAddress),
            options.stylesheet.value_or(fromFile.stylesheetPath)};
}

// Goes through the table once and sorts the rows into the usage lines, the paragraphs under them,
// the described options and the names for the last line; the pieces are joined at the end.
QString usageText() {
    // The name and value column of an option line, then its help.
    constexpr qsizetype kHelpColumn = 21;
    const QString indent(kHelpColumn, u' ');
    QString synopsis;
    QString about;
    QString described;
    QStringList named;
    for (const Option& option : optionTable()) {
        QString form = option.value.isEmpty() ? option.name : option.name + u' ' + option.value;
        if (!option.operand.isEmpty())
            form += u' ' + option.operand;
        switch (option.listed) {
        case Listed::Synopsis:
            // Only the first line starts with "Usage: "; the others get seven spaces, the same
            // width, so the commands line up.
            synopsis += (synopsis.isEmpty() ? QStringLiteral("Usage: ") : QStringLiteral("       ")) +
                        QStringLiteral("qevtester %1 [options]\n").arg(form);
            about += option.help + u'\n';
            break;
        case Listed::Described: {
            QString help = option.help;
            // Moves the further lines of a help text under its first line.
            help.replace(u'\n', u'\n' + indent);
            // A long name and value take a line of their own, the help under them.
            const QString column = QStringLiteral("  %1").arg(form);
            // "  --to URL" has 10 characters and is padded to 20, then one space brings the help
            // to its column. "  --response-schema FILE" has 24, too many for the column, so its
            // help starts on the next line.
            described += (column.size() < kHelpColumn ? column.leftJustified(kHelpColumn - 1) + u' '
                                                      : column + u'\n' + indent) +
                         help + u'\n';
            break;
        }
        case Listed::Named:
            named << option.name;
            break;
        }
    }
    if (!named.isEmpty())
        described += QStringLiteral("  ") + named.join(QStringLiteral(", ")) + u'\n';
    return synopsis + about + u'\n' + described +
           QStringLiteral(
               "\nExit status of --send: 0 an answer that passed every check, 1 an error document, a failed "
               "check\n"
               "(each a line on standard error) or another failure, 2 a usage error.\n");
}

} // namespace qev::cli
