/*
 * Reads the options that list recorded calls and hands them to runHistoryList. The handlers from
 * options() write into the verb's own options_, which run() later passes on, so the verb has to
 * stay in place from one to the other. check() refuses a mix with other verbs in between.
 */
#include "cli/HistoryVerb.h"

#include "cli/CommandLineHistory.h"

namespace qev::cli {

QString historyVerbsAlone() {
    return QStringLiteral("--history and --show go with no other verb");
}

std::vector<Option> HistoryVerb::options() {
    HistoryListOptions& o = options_;
    return {
        {QStringLiteral("--history"),
         QStringLiteral("[N]"),
         {},
         [&o](const GivenOption& given, UsageError& error) {
             // The number is optional: a bare --history keeps the default of 20 lines.
             if (given.value.isEmpty())
                 return true;
             // A value that countOf turns down leaves historyLines as it was and ends the reading
             // with an error, so --history 50 sets 50 and a refused text sets nothing.
             const std::optional<int> lines = countOf(given.name, given.value, kMaxHistoryLines, error);
             if (lines)
                 o.historyLines = *lines;
             return lines.has_value();
         },
         {},
         {},
         true},
        textOption(QStringLiteral("--grep"), QStringLiteral("TEXT"), o.grep,
                   QStringLiteral("only calls with words beginning with those of TEXT\n"
                                  "(in the address, page, request or answer)"),
                   QStringLiteral("--grep goes with --history")),
    };
}

bool HistoryVerb::check(const GivenOptions& given, UsageError& error) const {
    if (given.hasAny({u"--send", u"--compare", u"--show"})) {
        error.message = historyVerbsAlone();
        return false;
    }
    return true;
}

QString HistoryVerb::about() const {
    return QStringLiteral(
               "Lists the last N recorded calls (default %1), newest first, one line each with its id.")
        .arg(kDefaultHistoryLines);
}

QString HistoryVerb::exitStatus() const {
    return QStringLiteral("Exit status: 0 done, 1 the history cannot be read, 2 a usage error.");
}

int HistoryVerb::run() const {
    return runHistoryList(options_);
}

} // namespace qev::cli
