// What a verb of the command line (--send, --run, ...) is made of: its options, its rules, its part of
// the usage text and what it does.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace qev::cli {

struct UsageError {
    QString message;
};

// One option as given: its name, its value (empty for a flag) and its second value when it takes one.
struct GivenOption {
    QString name;
    QString value;
    QString operand;
    QStringList more = {}; // the further values of an option that takes several
};

// The options given, in their order.
class GivenOptions {
public:
    void add(GivenOption option) { options_.push_back(std::move(option)); }
    bool has(QStringView name) const;
    bool hasAny(std::initializer_list<QStringView> names) const;
    // The last one given of that name; none when it was not given.
    const GivenOption* last(QStringView name) const;
    const std::vector<GivenOption>& all() const { return options_; }

private:
    std::vector<GivenOption> options_;
};

struct Option {
    QString name;
    QString value; // the value's placeholder in the usage text; empty: a flag that takes none
    QString help;  // lines after the first are indented under the first
    // Fills what the option stands for; false with the usage error when the value does not do.
    std::function<bool(const GivenOption&, UsageError&)> apply;
    // The usage error when it is given with a verb that does not take it; empty: such a verb ignores it.
    QString elsewhere = {};
    QString operand = {}; // a second value's placeholder, always the next argument; empty: none
    // The value may be left out: taken only when the next argument is no option.
    bool valueOptional = false;
    // Further arguments up to the next option are values too ("--merge A.json B.json").
    bool moreValues = false;
};

// The common shapes of an option.
Option flagOption(QString name, bool& target, QString help, QString elsewhere = {});
Option textOption(QString name, QString value, QString& target, QString help, QString elsewhere = {});
Option textOption(QString name, QString value, std::optional<QString>& target, QString help,
                  QString elsewhere = {});
// A whole number from 1 to limit.
Option countOption(QString name, QString value, int& target, int limit, QString help, QString elsewhere = {});

// A count between 1 and limit, or a usage error naming the option.
std::optional<int> countOf(const QString& option, const QString& text, int limit, UsageError& error);

class CommandLineVerb {
public:
    virtual ~CommandLineVerb() = default;

    // The verb's own option first, then the others it takes, each filling the verb's options.
    virtual std::vector<Option> options() = 0;
    // Options of other verbs whose misuse with this verb its check says in its own words.
    virtual QStringList refusedByCheck() const { return {}; }
    // What the verb needs once every argument is read and every option taken has its value.
    virtual bool check(const GivenOptions& given, UsageError& error) const = 0;
    // Its paragraphs of the usage text: what it does, and its exit status.
    virtual QString about() const = 0;
    virtual QString exitStatus() const = 0;
    // Whether it calls the service: the transports' libraries are loaded for it.
    virtual bool calls() const { return false; }
    // Does what the options ask; returns the exit status.
    virtual int run() const = 0;
};

} // namespace qev::cli
