// The arguments of the command line read against the options of its verbs, and the usage text made
// from them.
#pragma once

#include "cli/CommandLineVerb.h"

#include <memory>
#include <vector>

namespace qev::cli {

using Verbs = std::vector<std::unique_ptr<CommandLineVerb>>;

struct ParsedCommandLine {
    enum class Request { Verb, Help, Version };
    Request request = Request::Verb;
    // Verb: the verb to run. Help: the verb whose part is asked for; none for the whole text.
    CommandLineVerb* verb = nullptr;
};

// The arguments after the program name. The last verb given is the one run, the first of verbs when
// none is; --help and --version win over any verb, --help over --version, and --help after a verb asks
// for that verb's part. Every fault is a usage error with its reason.
std::optional<ParsedCommandLine> parseCommandLine(const Verbs& verbs, const QStringList& arguments,
                                                  UsageError& error);

// One verb's part of the usage text: its synopsis, what it does, its options and its exit status.
QString verbUsage(CommandLineVerb& verb);
// Every verb's part, then --help and --version.
QString usageText(const Verbs& verbs);
// The synopses alone, shown with a usage error.
QString usageSynopses(const Verbs& verbs);

} // namespace qev::cli
