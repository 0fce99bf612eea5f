/*
 * Parses the patterns into steps, then tests them against the path of an element. The constructor
 * checks the syntax and keeps names as text; a Matcher turns them into NameTable numbers, so
 * matching compares integers only. The paths it is given must carry numbers from that same table.
 * Element patterns must cover the whole path, and attribute patterns test the element path first
 * and the attribute's name apart from it.
 */
#include "compare/IgnoredPaths.h"

#include "compare/CompareError.h"

namespace qev::compare {
namespace {

CompareError badPattern(const QString& pattern, const QString& why) {
    return CompareError(QStringLiteral("The path \"%1\" cannot be read: %2").arg(pattern, why));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

} // namespace

IgnoredPaths::IgnoredPaths(const QStringList& patterns) : patterns_(patterns) {
    for (const QString& pattern : patterns) {
        if (!pattern.startsWith(u'/'))
            throw badPattern(pattern, QStringLiteral("it does not start with /"));
        std::vector<ParsedStep> steps;
        qsizetype at = 0;
        // Each round starts on a '/'. For "//Row[3]/Id" the first takes both slashes, reads
        // "Row[3]" and stops at the next '/'; the second reads "Id" to the end. A trailing '/'
        // leaves an empty step, which is refused below.
        while (at < pattern.size()) {
            ParsedStep step;
            ++at; // the '/'
            if (at < pattern.size() && pattern[at] == u'/') {
                step.anyDepth = true;
                ++at;
            }
            const qsizetype end = pattern.indexOf(u'/', at);
            QString text = pattern.mid(at, end < 0 ? -1 : end - at);
            at = end < 0 ? pattern.size() : end;
            if (text.startsWith(u'@')) {
                if (end >= 0)
                    throw badPattern(pattern, QStringLiteral("an attribute can only be its last step"));
                step.attribute = true;
                text.remove(0, 1);
            }
            if (text.endsWith(u']')) {
                const qsizetype open = text.indexOf(u'[');
                bool number = false;
                // For "Row[3]" the bracket is at 3, so one character is taken from 4 on: "3". A
                // missing '[' leaves number false and ends in the same error.
                const uint position =
                    open < 0 ? 0 : text.mid(open + 1, text.size() - open - 2).toUInt(&number);
                if (!number || position == 0 || step.attribute)
                    throw badPattern(pattern, QStringLiteral("a position is a number from 1 after a name"));
                step.position = position;
                text.truncate(open);
            }
            // Done after '@' and the position are gone, so "@x:id" and "x:Row[2]" lose their
            // prefix too.
            if (const qsizetype colon = text.indexOf(u':'); colon >= 0)
                text.remove(0, colon + 1);
            if (text.isEmpty() || text.contains(u'[') || text.contains(u']') || text.contains(u'@'))
                throw badPattern(pattern, QStringLiteral("a step is a name, * or @name"));
            step.name = text;
            steps.push_back(step);
        }
        // "/@id" is refused because no element comes before the attribute; "//@id" is allowed and
        // means any element.
        if (steps.empty() || (steps.size() == 1 && steps.front().attribute && !steps.front().anyDepth))
            throw badPattern(pattern, QStringLiteral("it names no element"));
        parsed_.push_back(std::move(steps));
    }
}

IgnoredPaths::Matcher::Matcher(const IgnoredPaths& paths, NameTable& names) {
    for (const auto& parsed : paths.parsed_) {
        Pattern pattern;
        for (const ParsedStep& p : parsed) {
            Step step;
            step.anyDepth = p.anyDepth;
            step.anyName = p.name == QLatin1String("*");
            // Adds the name to the table if it is new, so a document read later gets the same
            // number for it.
            step.local = step.anyName ? 0 : names.localId(utf8(p.name));
            step.position = p.position;
            if (p.attribute) {
                pattern.attribute = true;
                pattern.last = step;
            } else {
                pattern.elements.push_back(step);
            }
        }
        hasAttributePatterns_ = hasAttributePatterns_ || pattern.attribute;
        patterns_.push_back(std::move(pattern));
    }
}

// Each call settles one step and leaves the rest to the next call.
bool IgnoredPaths::Matcher::matches(const std::vector<Step>& steps, std::size_t s,
                                    const std::vector<PathStep>& path, std::size_t p, std::size_t n) {
    // Steps used up while path remains is no match: "/a" fits a but not a/b.
    if (s == steps.size())
        return p == n;
    const Step& step = steps[s];
    const auto fits = [&](const PathStep& at) {
        return (step.anyName || at.local == step.local) &&
               (step.position == 0 || at.position == step.position);
    };
    if (!step.anyDepth)
        return p < n && fits(path[p]) && matches(steps, s + 1, path, p + 1, n);
    // Tries every start, as the first fit may lead nowhere. For "//a/b" on a/a/b, the first a is
    // followed by a and fails; the second is followed by b and matches.
    for (std::size_t q = p; q < n; ++q)
        if (fits(path[q]) && matches(steps, s + 1, path, q + 1, n))
            return true;
    return false;
}

bool IgnoredPaths::Matcher::matchesElement(const std::vector<PathStep>& path) const {
    for (const Pattern& pattern : patterns_)
        if (!pattern.attribute && matches(pattern.elements, 0, path, 0, path.size()))
            return true;
    return false;
}

bool IgnoredPaths::Matcher::matchesAttribute(const std::vector<PathStep>& path, std::uint32_t local) const {
    for (const Pattern& pattern : patterns_) {
        if (!pattern.attribute || !(pattern.last.anyName || pattern.last.local == local))
            continue;
        if (!pattern.last.anyDepth) {
            if (matches(pattern.elements, 0, path, 0, path.size()))
                return true;
            continue;
        }
        // "//@id" after the element steps: on the element they lead to or on any below it.
        if (pattern.elements.empty())
            return true;
        // Each shorter path is an ancestor. "/a//@id" on a/b/c fails for lengths 3 and 2 and
        // matches at 1. Length 0 is never tried, hence the separate test for no element steps.
        for (std::size_t n = path.size(); n > 0; --n)
            if (matches(pattern.elements, 0, path, 0, n))
                return true;
    }
    return false;
}

} // namespace qev::compare
