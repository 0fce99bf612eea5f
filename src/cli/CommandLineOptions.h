// The arguments of the command-line sender and their rules.
#pragma once

#include "checks/CallChecks.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qev::cli {

// Limits of a --repeat run (also in the README).
inline constexpr int kMaxRepeat = 10'000'000;
inline constexpr int kMaxParallel = 256;
// Most differences --compare prints (also in the README); all are counted.
inline constexpr int kMaxDifferences = 10'000'000;
inline constexpr int kDefaultDifferences = 1000;
// Calls --history lists unless told (also in the README), and the most it lists.
inline constexpr int kDefaultHistoryLines = 20;
inline constexpr int kMaxHistoryLines = 10'000'000;
// The longest --max-time.
using checks::kMaxTimeLimitMs;
// The most parts --shard splits a suite into (also in the README).
inline constexpr int kMaxShards = 1'000'000;

struct CommandLineOptions {
    // What the run does: the verb given (--send, --compare), or the usage or version asked for, which win.
    enum class Action { Send, Compare, History, Show, Check, Run, Help, Version };
    Action action = Action::Send;

    QString requestFile; // "-": standard input
    std::optional<QString> address;
    bool ssl = false;
    std::optional<QString> stylesheet;
    QString outputFolder; // empty: nothing written
    bool envelope = false;
    bool settings = false;
    int repeat = 1;
    int parallel = 1;
    std::optional<bool> progress; // none: when standard error is a terminal

    // --compare A B: what each argument names, the paths whose values do not count, how many to print.
    QString firstDocument;
    QString secondDocument;
    QStringList ignoredPaths;
    std::optional<int> maxDifferences;

    // --save-history: the --send call recorded in the history.
    bool saveHistory = false;
    // --history [N] [--grep TEXT]: the last N calls, only those holding the words of TEXT.
    int historyLines = kDefaultHistoryLines;
    std::optional<QString> grep;
    // --show ID [--part PART]: one part of a recorded call, "answer" unless told.
    qint64 showId = 0;
    std::optional<QString> part;

    // The schemas of the checks: the request schema, and the response schema when not found by name.
    std::optional<QString> schema;
    std::optional<QString> responseSchema;
    // --send: the request checked before it goes, the answer after it came.
    bool validate = false;
    QStringList expectations; // --expect, each as given
    QList<int> maxTimesMs;    // --max-time
    // --check FILE: the document checked against the schema; nothing is sent.
    QString checkedDocument;

    // --run SUITE: the suite folder's cases, the part of them run, and what the run writes.
    QString suiteFolder;
    bool update = false;           // answers that differ become the expected documents
    std::optional<QString> filter; // a wildcard pattern or a part of the names
    int shardIndex = 0;            // --shard K/N: the K-th of N parts; 0: the whole suite
    int shardCount = 0;
    QString junitFile; // empty: no report
    QString htmlFile;
    // --send FILE --record SUITE/NAME: the call kept as a new case of the suite.
    QString recordFolder; // empty: not recorded
    QString recordName;
};

// The parts --show prints, by the names --part takes.
QStringList historyPartNames();

struct UsageError {
    QString message;
};

// The arguments after the program name, read against the table of options in the source file. Every
// fault is a usage error with its reason.
std::optional<CommandLineOptions> parseCommandLine(const QStringList& arguments, UsageError& error);

// The address and stylesheet a call uses: the options' own, else (with --settings) those of the
// client's settings file, else the defaults.
struct CallAddress {
    QString address;
    QString stylesheetPath;
};
CallAddress callAddress(const CommandLineOptions& options);

// The short usage text, ending with a line break.
QString usageText();

} // namespace qev::cli
