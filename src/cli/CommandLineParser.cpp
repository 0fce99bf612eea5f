/*
 * Turns the arguments into one verb to run, or a request for help or the version, and builds the
 * usage text from the same option descriptions. The parser gathers the options of the verbs into a
 * table, then walks the arguments once, handing an option to the verbs that take it, because the
 * verb itself may come later on the line. Only after the walk is the verb settled, a foreign
 * option refused and the verb's own check asked. The result points to a verb owned by the caller's
 * list, which must outlive it.
 */
#include "cli/CommandLineParser.h"

#include <algorithm>

namespace qev::cli {
namespace {

bool isHelp(const QString& argument) {
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

// An option of some verb, as many verbs as take it.
struct Taker {
    CommandLineVerb* verb;
    Option option;
};

// The options of every verb; the first of each verb's is its own.
class OptionTable {
public:
    // A verb must have at least one option, since the first is read without a test. Its name is
    // copied before the loop moves the options into the table.
    explicit OptionTable(const Verbs& verbs) {
        for (const std::unique_ptr<CommandLineVerb>& verb : verbs) {
            std::vector<Option> options = verb->options();
            verbOptions_.push_back(options.front().name);
            for (Option& option : options)
                takers_.push_back({verb.get(), std::move(option)});
        }
    }

    // The pointers lead into the table's own vector, which only the constructor fills, so they
    // hold as long as the table does. They come in the order of the verbs; an unknown name gives
    // an empty list.
    std::vector<const Taker*> takersOf(const QString& name) const {
        std::vector<const Taker*> found;
        for (const Taker& taker : takers_)
            if (taker.option.name == name)
                found.push_back(&taker);
        return found;
    }

    bool isVerb(const QString& name) const { return verbOptions_.contains(name); }

    bool takes(const CommandLineVerb* verb, const QString& name) const {
        return std::any_of(takers_.begin(), takers_.end(), [&](const Taker& taker) {
            return taker.verb == verb && taker.option.name == name;
        });
    }

    // The first non-empty text in the order of the verbs. An empty result means that no verb
    // explains the option, and the parser then lets it pass.
    QString elsewhere(const QString& name) const {
        for (const Taker* taker : takersOf(name))
            if (!taker->option.elsewhere.isEmpty())
                return taker->option.elsewhere;
        return {};
    }

private:
    std::vector<Taker> takers_;
    QStringList verbOptions_;
};

// The option's name and value column of the usage text.
QString formOf(const Option& option) {
    // An option with the value FILE, more values and the operand OUT reads "--name FILE ... OUT".
    QString form = option.value.isEmpty() ? option.name : option.name + u' ' + option.value;
    if (option.moreValues)
        form += QStringLiteral(" ...");
    if (!option.operand.isEmpty())
        form += u' ' + option.operand;
    return form;
}

QString synopsisOf(CommandLineVerb& verb) {
    return QStringLiteral("qevtester %1 [options]").arg(formOf(verb.options().front()));
}

} // namespace

std::optional<ParsedCommandLine> parseCommandLine(const Verbs& verbs, const QStringList& arguments,
                                                  UsageError& error) {
    const OptionTable table(verbs);
    GivenOptions given;
    CommandLineVerb* chosen = nullptr;
    CommandLineVerb* helpVerb = nullptr;
    bool help = false;
    bool version = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        std::optional<QString> inlineValue;
        if (name.startsWith(QLatin1String("--"))) {
            // Splits at the first equals sign, so "--filter=a=b" gives the name "--filter" and the
            // value "a=b". "--filter=" gives an empty value, which still counts as given.
            const qsizetype equals = name.indexOf(u'=');
            if (equals > 0) {
                inlineValue = name.mid(equals + 1);
                name = name.left(equals);
            }
        }
        // These do not end the walk: a fault later on the line still becomes a usage error, so
        // "--help --nope" fails when no verb takes "--nope".
        if (isHelp(name) || name == QLatin1String("--version")) {
            if (inlineValue) {
                error.message = QStringLiteral("%1 takes no value").arg(name);
                return std::nullopt;
            }
            (isHelp(name) ? help : version) = true;
            continue;
        }
        std::vector<const Taker*> takers = table.takersOf(name);
        bool isVerb = table.isVerb(name);
        // Another verb's own option that the verb given before takes as one of its own ("--load FILE
        // --check" is the load run's flag, not the verb --check): the verb given wins.
        if (chosen && isVerb && table.takes(chosen, name) && takers.front()->verb != chosen) {
            // With the other takers removed, the value form and the apply below are the chosen
            // verb's, and clearing isVerb keeps the end of the loop from switching verbs.
            std::erase_if(takers, [&](const Taker* taker) { return taker->verb != chosen; });
            isVerb = false;
        }
        if (takers.empty()) {
            if (name.startsWith(u'-') && name != QLatin1String("-"))
                error.message = QStringLiteral("unknown option %1").arg(name);
            else
                error.message = QStringLiteral("unexpected argument '%1'").arg(name);
            return std::nullopt;
        }
        // Where several verbs take the name, the first one's description decides how many
        // arguments are consumed for all of them, so verbs that share a name must agree on its
        // value, further values and operand.
        const Option& option = takers.front()->option;
        // The option's value: after "=" or the next argument.
        GivenOption argument{name, {}, {}, {}};
        if (option.value.isEmpty()) {
            if (inlineValue) {
                error.message = QStringLiteral("%1 takes no value").arg(name);
                return std::nullopt;
            }
        } else if (inlineValue) {
            argument.value = *inlineValue;
        } else if (option.valueOptional) {
            // An argument that begins with a dash is left for the next round, so an optional value
            // followed by another option stays empty.
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(u'-'))
                argument.value = arguments[++i];
        } else if (i + 1 < arguments.size()) {
            if (isVerb && isHelp(arguments[i + 1])) {
                // "--run --help": that verb's part of the usage text.
                help = true;
                helpVerb = takers.front()->verb;
                ++i;
                continue;
            }
            // A required value is taken whatever it looks like, so "-" can stand for standard
            // input; an option name standing here is read as the value too.
            argument.value = arguments[++i];
        } else {
            error.message = QStringLiteral("%1 needs a value").arg(name);
            return std::nullopt;
        }
        if (option.moreValues)
            while (i + 1 < arguments.size() && !arguments[i + 1].startsWith(u'-'))
                argument.more << arguments[++i];
        if (!option.operand.isEmpty()) {
            // The operand is the next argument even when the value came after an equals sign, and
            // a leading dash does not stop it.
            if (i + 1 >= arguments.size()) {
                error.message = QStringLiteral("%1 needs two values").arg(name);
                return std::nullopt;
            }
            argument.operand = arguments[++i];
        }
        // Several verbs may get the same option, as the one to run may not be known yet. The first
        // refusal ends the parse, with the message left to apply.
        for (const Taker* taker : takers)
            if (!taker->option.apply(argument, error))
                return std::nullopt;
        if (isVerb)
            chosen = takers.front()->verb;
        given.add(std::move(argument));
    }

    // "--run --help" leaves its verb in helpVerb, because the loop went on before setting chosen;
    // "--run FOLDER --help" leaves it in chosen.
    if (help)
        return ParsedCommandLine{ParsedCommandLine::Request::Help, helpVerb ? helpVerb : chosen};
    if (version)
        return ParsedCommandLine{ParsedCommandLine::Request::Version, nullptr};
    CommandLineVerb* verb = chosen ? chosen : verbs.front().get();
    // Options that go only with other verbs, unless the verb's own check says so in its words.
    const QStringList refused = verb->refusedByCheck();
    // An option the verb does not take is an error only when some verb has a text for it;
    // otherwise it is passed over.
    for (const GivenOption& option : given.all()) {
        if (table.takes(verb, option.name) || refused.contains(option.name))
            continue;
        if (const QString elsewhere = table.elsewhere(option.name); !elsewhere.isEmpty()) {
            error.message = elsewhere;
            return std::nullopt;
        }
    }
    if (!verb->check(given, error))
        return std::nullopt;
    return ParsedCommandLine{ParsedCommandLine::Request::Verb, verb};
}

QString verbUsage(CommandLineVerb& verb) {
    // The name and value column of an option line, then its help.
    constexpr qsizetype kHelpColumn = 21;
    // "  --repeat N" has 12 characters, is padded to 20 and gets one space, so its help starts
    // after 21. A column of 20 still fits; one of 21 goes on a line of its own.
    const QString indent(kHelpColumn, u' ');
    const std::vector<Option> options = verb.options();
    QString text = QStringLiteral("Usage: %1\n%2\n").arg(synopsisOf(verb), verb.about());
    // Starts at the second option, since the synopsis already shows the first.
    for (auto option = options.begin() + 1; option != options.end(); ++option) {
        QString help = option->help;
        help.replace(u'\n', u'\n' + indent);
        // A long name and value take a line of their own, the help under them.
        const QString column = QStringLiteral("  %1").arg(formOf(*option));
        text += (column.size() < kHelpColumn ? column.leftJustified(kHelpColumn - 1) + u' '
                                             : column + u'\n' + indent) +
                help + u'\n';
    }
    return text + verb.exitStatus() + u'\n';
}

QString usageText(const Verbs& verbs) {
    QString text;
    for (const std::unique_ptr<CommandLineVerb>& verb : verbs)
        text += verbUsage(*verb) + u'\n';
    return text + QStringLiteral("Usage: qevtester --help | --version\n"
                                 "Prints this text, or the version. After a verb, --help prints that "
                                 "verb's part alone\n"
                                 "(qevtester --run --help).\n");
}

QString usageSynopses(const Verbs& verbs) {
    QString text;
    // Later synopses are indented by seven spaces, the width of "Usage: ", so that they line up.
    for (const std::unique_ptr<CommandLineVerb>& verb : verbs)
        text += (text.isEmpty() ? QStringLiteral("Usage: ") : QStringLiteral("       ")) + synopsisOf(*verb) +
                u'\n';
    return text + QStringLiteral("       qevtester --help | --version\n"
                                 "Each verb's options: qevtester --help, or one verb's alone: "
                                 "qevtester --run --help.\n");
}

} // namespace qev::cli
