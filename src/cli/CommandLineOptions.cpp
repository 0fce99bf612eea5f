#include "cli/CommandLineOptions.h"

#include "settings/CallSettings.h"

namespace qev::cli {
namespace {

// A count between 1 and limit, or a usage error naming the option.
std::optional<int> countOf(const QString& option, const QString& text, int limit, UsageError& error) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > limit) {
        error.message =
            QStringLiteral("%1 takes a whole number from 1 to %2, not '%3'").arg(option).arg(limit).arg(text);
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<CommandLineOptions> parseCommandLine(const QStringList& arguments, UsageError& error) {
    CommandLineOptions options;
    bool sendGiven = false;
    bool help = false;
    bool version = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        std::optional<QString> inlineValue;
        if (name.startsWith(QLatin1String("--"))) {
            const qsizetype equals = name.indexOf(u'=');
            if (equals > 0) {
                inlineValue = name.mid(equals + 1);
                name = name.left(equals);
            }
        }
        // The option's value: after "=" or the next argument.
        auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 >= arguments.size()) {
                error.message = QStringLiteral("%1 needs a value").arg(name);
                return std::nullopt;
            }
            return arguments[++i];
        };
        auto flag = [&]() {
            if (inlineValue) {
                error.message = QStringLiteral("%1 takes no value").arg(name);
                return false;
            }
            return true;
        };

        if (name == QLatin1String("--send")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            options.requestFile = *v;
            sendGiven = true;
        } else if (name == QLatin1String("--to")) {
            if (!(options.address = value()))
                return std::nullopt;
        } else if (name == QLatin1String("--stylesheet")) {
            if (!(options.stylesheet = value()))
                return std::nullopt;
        } else if (name == QLatin1String("--out")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            if (v->isEmpty()) {
                error.message = QStringLiteral("--out needs a folder");
                return std::nullopt;
            }
            options.outputFolder = *v;
        } else if (name == QLatin1String("--repeat") || name == QLatin1String("--parallel")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            const bool repeat = name == QLatin1String("--repeat");
            const auto count = countOf(name, *v, repeat ? kMaxRepeat : kMaxParallel, error);
            if (!count)
                return std::nullopt;
            (repeat ? options.repeat : options.parallel) = *count;
        } else if (name == QLatin1String("--ssl") || name == QLatin1String("--envelope") ||
                   name == QLatin1String("--settings") || name == QLatin1String("--progress") ||
                   name == QLatin1String("--help") || name == QLatin1String("-h") ||
                   name == QLatin1String("--version")) {
            if (!flag())
                return std::nullopt;
            if (name == QLatin1String("--ssl"))
                options.ssl = true;
            else if (name == QLatin1String("--envelope"))
                options.envelope = true;
            else if (name == QLatin1String("--settings"))
                options.settings = true;
            else if (name == QLatin1String("--progress"))
                options.progress = true;
            else if (name == QLatin1String("--version"))
                version = true;
            else
                help = true;
        } else if (name.startsWith(u'-') && name != QLatin1String("-")) {
            error.message = QStringLiteral("unknown option %1").arg(name);
            return std::nullopt;
        } else {
            error.message = QStringLiteral("unexpected argument '%1'").arg(name);
            return std::nullopt;
        }
    }

    if (help) {
        options.action = CommandLineOptions::Action::Help;
        return options;
    }
    if (version) {
        options.action = CommandLineOptions::Action::Version;
        return options;
    }
    if (!sendGiven || options.requestFile.isEmpty()) {
        error.message = QStringLiteral("--send FILE (or - for standard input) is needed");
        return std::nullopt;
    }
    if (options.repeat > 1 && !options.outputFolder.isEmpty()) {
        error.message = QStringLiteral("--out writes the files of one call; it cannot go with --repeat");
        return std::nullopt;
    }
    return options;
}

QString usageText() {
    return QStringLiteral(
               "Usage: qevtester --send FILE|- [options]\n"
               "Sends the file's text (- for standard input) as the request of PrepareResponse, as "
               "\"Pošlji\"\n"
               "sends it from \"Poljubno\", and prints the response document. Without arguments the window "
               "opens.\n"
               "\n"
               "  --to URL           service address (default %1)\n"
               "  --ssl              the second transport (\"SSL podpora\"): trusted roots from "
               "\"Zevora1.pfx\"\n"
               "                     of the current folder\n"
               "  --stylesheet FILE  stylesheet of tmp.html (default qevportal.xslt beside the executable)\n"
               "  --out DIR          write tmp.xml and tmp.html into DIR (default: nothing written)\n"
               "  --envelope         print the request and response envelopes to standard error\n"
               "  --settings         address and stylesheet from the settings file beside the executable\n"
               "                     (read only; --to and --stylesheet still win)\n"
               "  --repeat N         send N times (1 to %2) and print statistics instead of the document\n"
               "  --parallel C       C calls at once during --repeat (1 to %3)\n"
               "  --progress         a progress line on standard error (default when it is a terminal)\n"
               "  --help, --version\n"
               "\n"
               "Exit status: 0 an answer, 1 an error document or another failure, 2 a usage error.\n")
        .arg(settings::defaultServerAddress())
        .arg(kMaxRepeat)
        .arg(kMaxParallel);
}

} // namespace qev::cli
