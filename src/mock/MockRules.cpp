/*
 * Turns the rules file of a suite into a MockRules value. readRules() loads the file and
 * parseRules() goes through it line by line, the first word deciding how the rest is read. A when
 * line is cut in two by findTopLevelWord(): the expressions before "answer" or "sequence" are
 * compiled by condition(), the words after it become case names and behaviours. What goes wrong in
 * a line is thrown without its place, and a single catch adds file and line.
 */
#include "mock/MockRules.h"

#include "checks/Expectation.h"
#include "mock/MockError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qev::mock {
namespace {

// Where a word stands at the top level of a line: outside quotes, brackets and parentheses, with
// blanks on both sides (or the line's end after it).
qsizetype findTopLevelWord(const QString& line, QLatin1String word, qsizetype from, bool brackets = true) {
    // The result is the index of the blank before the word, not of the word itself, and callers
    // count on that. In "//a[x and y] and //b" a search for "and" skips the one in brackets and
    // returns 12.
    int depth = 0;
    QChar quote;
    for (qsizetype i = from; i < line.size(); ++i) {
        const QChar c = line[i];
        // Only the quote that opened a string closes it, so an apostrophe within double quotes
        // changes nothing, and brackets inside a string are not counted.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (brackets && (c == u'[' || c == u'('))
            ++depth;
        else if (brackets && (c == u']' || c == u')'))
            --depth;
        else if (depth == 0 && c.isSpace() && line.mid(i + 1).startsWith(word)) {
            // The word must end here too, or "answered" would pass for "answer".
            const qsizetype after = i + 1 + word.size();
            if (after == line.size() || line[after].isSpace())
                return i;
        }
    }
    return -1;
}

// The error of the expectation parser becomes a MockError, the one type to which parseRules() adds
// the line.
RuleCondition condition(const QString& text, const std::shared_ptr<const NamespaceList>& namespaces) {
    checks::Expectation e;
    try {
        e = checks::Expectation::parse(text);
    } catch (const checks::ExpectationError&) {
        throw MockError(QStringLiteral("'%1' is not an XPath expression").arg(text));
    }
    return {RequestXPath::compile(e.xpath, namespaces), e.value};
}

} // namespace

MockRules parseRules(const QString& text, const QString& path, const QString& suiteFolder) {
    MockRules rules;
    rules.path = path;
    // Two pointers to one list: this one can add prefixes, while the rules see it as const. A
    // condition is compiled when its line is read, with the list holding the prefixes declared
    // above it.
    auto namespaces = std::make_shared<NamespaceList>();
    rules.namespaces = namespaces;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNumber = static_cast<int>(n + 1);
        const QString line = lines[n].trimmed();
        // A "#" counts as a comment only at the start of a line; further on it belongs to the
        // text, as in a namespace URI.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        try {
            const qsizetype blank = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
            const QString keyword = blank < 0 ? line : line.left(blank);
            const QString rest = blank < 0 ? QString() : line.mid(blank + 1).trimmed();
            if (keyword == QLatin1String("namespace")) {
                const QStringList words = splitWords(rest);
                if (words.size() != 2)
                    throw MockError(QStringLiteral("namespace takes PREFIX URI"));
                for (const auto& [p, uri] : *namespaces)
                    if (p == words[0].toUtf8())
                        throw MockError(QStringLiteral("the prefix '%1' is declared twice").arg(words[0]));
                namespaces->emplace_back(words[0].toUtf8(), words[1].toUtf8());
            } else if (keyword == QLatin1String("when")) {
                qsizetype answerAt = findTopLevelWord(line, QLatin1String("answer"), blank);
                qsizetype sequenceAt = findTopLevelWord(line, QLatin1String("sequence"), blank);
                // An expression whose brackets do not close still has its fault told, not this line's.
                if (answerAt < 0 && sequenceAt < 0) {
                    // For "//a[b answer X" the first pass never returns to depth 0. Uncounted
                    // brackets let "answer" be found, and "//a[b" then goes to the XPath parser by
                    // itself.
                    answerAt = findTopLevelWord(line, QLatin1String("answer"), blank, false);
                    sequenceAt = findTopLevelWord(line, QLatin1String("sequence"), blank, false);
                }
                // The word that comes first decides, so a case named "sequence" can still follow
                // "answer".
                const bool sequence = sequenceAt >= 0 && (answerAt < 0 || sequenceAt < answerAt);
                const qsizetype at = sequence ? sequenceAt : answerAt;
                if (at < 0)
                    throw MockError(
                        QStringLiteral("a when line needs answer CASE or sequence CASE1 CASE2 ..."));
                MockRule rule;
                rule.line = lineNumber;
                rule.sequence = sequence;
                const QString conditions = line.mid(blank, at - blank).trimmed();
                if (conditions.isEmpty())
                    throw MockError(
                        QStringLiteral("when needs an XPath expression before %1")
                            .arg(sequence ? QStringLiteral("sequence") : QStringLiteral("answer")));
                qsizetype from = 0;
                // From the second round on `from` stands on the blank after an "and"; the added
                // blank gives the first round the same shape. " //a and //b" finds the "and" at 4,
                // takes "//a", and goes on from 8 with "//b". An "and" at the end leaves an empty
                // last part, which is refused.
                const QString padded = QLatin1Char(' ') + conditions;
                for (;;) {
                    const qsizetype andAt = findTopLevelWord(padded, QLatin1String("and"), from + 1);
                    const QString part = padded.mid(from, andAt < 0 ? -1 : andAt - from).trimmed();
                    if (part.isEmpty())
                        throw MockError(QStringLiteral("an 'and' stands without an expression beside it"));
                    rule.conditions.push_back(condition(part, namespaces));
                    if (andAt < 0)
                        break;
                    // Skips the blank and the three letters of "and".
                    from = andAt + 4;
                }
                // 9 is a blank and "sequence", 7 a blank and "answer".
                const QStringList words = splitWords(line.mid(at + (sequence ? 9 : 7)));
                qsizetype i = 0;
                // Case names run up to the first behaviour word. Quotes are gone by now, so
                // quoting such a word does not make it a case name.
                while (i < words.size() && !isBehaviourKeyword(words[i]))
                    rule.cases << words[i++];
                if (rule.cases.isEmpty())
                    throw MockError(
                        QStringLiteral("%1 needs a case")
                            .arg(sequence ? QStringLiteral("sequence") : QStringLiteral("answer")));
                if (!sequence && rule.cases.size() > 1)
                    throw MockError(QStringLiteral("answer takes one case; sequence takes several"));
                rule.behaviour = parseBehaviours(words, i);
                // The dispatcher tries the rules in this order, so the order of the lines in the
                // file matters.
                rules.rules.push_back(std::move(rule));
            } else if (keyword == QLatin1String("nearest")) {
                if (rest != QLatin1String("on") && rest != QLatin1String("off"))
                    throw MockError(QStringLiteral("nearest takes on or off"));
                // The last nearest line holds, whereas a second default is an error.
                rules.nearest = rest == QLatin1String("on");
            } else if (keyword == QLatin1String("default")) {
                const QStringList words = splitWords(rest);
                if (words.isEmpty() || isBehaviourKeyword(words[0]))
                    throw MockError(QStringLiteral("default needs a case"));
                if (rules.defaultCase)
                    throw MockError(QStringLiteral("default is given twice"));
                rules.defaultCase = words[0];
                rules.defaultLine = lineNumber;
                rules.defaultBehaviour = parseBehaviours(words, 1);
            } else if (keyword == QLatin1String("schema")) {
                const QStringList words = splitWords(rest);
                if (words.size() != 1)
                    throw MockError(QStringLiteral("schema takes one file"));
                // A relative name is taken from the suite's folder, an absolute one stays as it
                // is.
                rules.schemaFile = QFileInfo(QDir(suiteFolder), words[0]).absoluteFilePath();
            } else {
                throw MockError(
                    QStringLiteral("unknown statement '%1' (namespace, when, nearest, default or schema)")
                        .arg(keyword));
            }
        } catch (const MockError& e) {
            throw MockError(QStringLiteral("%1, line %2: %3").arg(path).arg(lineNumber).arg(e.message()));
        }
    }
    return rules;
}

MockRules readRules(const QString& suiteFolder) {
    const QString path = QDir(suiteFolder).filePath(QLatin1String(kRulesFile));
    QFile file(path);
    // A suite without rules is normal. The path stays empty then, and the dispatcher falls back on
    // kRulesFile in its messages.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw MockError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    return parseRules(QString::fromUtf8(file.readAll()), path, suiteFolder);
}

} // namespace qev::mock
