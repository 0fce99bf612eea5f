/*
 * Looks up the options given on a command line and builds the common kinds of Option. Each builder
 * returns an Option whose apply function holds a reference to the caller's target, so the target
 * must outlive the Option and stay where it is. Applying an option twice overwrites the target,
 * which agrees with last: the later one wins.
 */
#include "cli/CommandLineVerb.h"

#include <algorithm>

namespace qev::cli {

bool GivenOptions::has(QStringView name) const {
    return last(name) != nullptr;
}

bool GivenOptions::hasAny(std::initializer_list<QStringView> names) const {
    return std::any_of(names.begin(), names.end(), [this](QStringView name) { return has(name); });
}

// Searches from the back, so "--limit 5 --limit 9" finds 9. The pointer leads into the vector and
// may dangle after another add.
const GivenOption* GivenOptions::last(QStringView name) const {
    const auto found = std::find_if(options_.rbegin(), options_.rend(),
                                    [name](const GivenOption& option) { return option.name == name; });
    return found == options_.rend() ? nullptr : &*found;
}

Option flagOption(QString name, bool& target, QString help, QString elsewhere) {
    return {std::move(name),
            {},
            std::move(help),
            [&target](const GivenOption&, UsageError&) {
                target = true;
                return true;
            },
            std::move(elsewhere)};
}

Option textOption(QString name, QString value, QString& target, QString help, QString elsewhere) {
    return {std::move(name), std::move(value), std::move(help),
            [&target](const GivenOption& given, UsageError&) {
                target = given.value;
                return true;
            },
            std::move(elsewhere)};
}

// With an optional target, an option given with an empty value still differs from one not given at
// all.
Option textOption(QString name, QString value, std::optional<QString>& target, QString help,
                  QString elsewhere) {
    return {std::move(name), std::move(value), std::move(help),
            [&target](const GivenOption& given, UsageError&) {
                target = given.value;
                return true;
            },
            std::move(elsewhere)};
}

Option countOption(QString name, QString value, int& target, int limit, QString help, QString elsewhere) {
    return {std::move(name), std::move(value), std::move(help),
            [&target, limit](const GivenOption& given, UsageError& error) {
                const std::optional<int> count = countOf(given.name, given.value, limit, error);
                // A refused value leaves the target as it was.
                if (count)
                    target = *count;
                return count.has_value();
            },
            std::move(elsewhere)};
}

std::optional<int> countOf(const QString& option, const QString& text, int limit, UsageError& error) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt also fails for empty text and for numbers beyond int. With a limit of 10, "10" passes
    // while "0", "11" and "ten" are refused.
    if (!ok || value < 1 || value > limit) {
        // The user's text is filled in last, so a "%1" inside it is not taken for a placeholder.
        error.message =
            QStringLiteral("%1 takes a whole number from 1 to %2, not '%3'").arg(option).arg(limit).arg(text);
        return std::nullopt;
    }
    return value;
}

} // namespace qev::cli
