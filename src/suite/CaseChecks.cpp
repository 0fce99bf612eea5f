/*
 * Turns a checks file into a CaseChecks, one line at a time. A line is trimmed, has its
 * placeholders resolved when values are given, is split at its first white space into a keyword
 * and an argument, and goes to the branch of its keyword. Numbers, names and expressions are
 * judged here, so a bad line stops the case before its call is made. What the parsers underneath
 * throw is wrapped into a SuiteError with file and line, while an error from resolving a
 * placeholder passes through unchanged.
 */
#include "suite/CaseChecks.h"

#include "checks/CallChecks.h"
#include "compare/CompareError.h"
#include "compare/IgnoredPaths.h"
#include "suite/CaseFiles.h"
#include "suite/SuiteError.h"
#include "variables/PlaceholderText.h"

#include <QDir>
#include <QFile>

namespace qev::suite {

CaseChecks readCaseChecks(const QString& path, const QString& suiteFolder,
                          const variables::VariableSources* values) {
    if (!QFile::exists(path))
        return {};
    const QByteArray bytes = readCaseFile(path);

    CaseChecks checks;
    int lineNumber = 0;
    // Only builds the error; the caller throws it. It holds lineNumber by reference and so names
    // the line being read at that moment.
    const auto fault = [&](const QString& why) {
        return SuiteError(QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(why));
    };
    // Splitting the raw bytes is sound because UTF-8 never uses the newline byte inside a longer
    // character. The trim also removes the carriage return of a CRLF file.
    for (const QByteArray& raw : bytes.split('\n')) {
        // Counted before blank and comment lines are skipped, so the number matches the one an
        // editor shows.
        ++lineNumber;
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Resolved after the comment test and before the split: a comment may hold unknown
        // placeholders, and a resolved value containing a space takes part in the split.
        if (values)
            line = variables::PlaceholderText::parse(line, variables::TextKind::Plain,
                                                     variables::TextPlace::file(path, lineNumber))
                       .resolve(*values);
        qsizetype blank = 0;
        // For "max-time 2000" this stops at 8, which gives the keyword "max-time" and the argument
        // "2000". A line without white space leaves the argument empty.
        while (blank < line.size() && !line[blank].isSpace())
            ++blank;
        const QString keyword = line.left(blank);
        const QString argument = line.mid(blank).trimmed();
        // How the case's mock answers (qevtester --mock reads these lines); a run has nothing to check.
        if (keyword == QLatin1String("delay") || keyword == QLatin1String("fault") ||
            keyword == QLatin1String("cut") || keyword == QLatin1String("trickle") ||
            keyword == QLatin1String("fail"))
            continue;
        try {
            if (keyword == QLatin1String("ignore")) {
                if (argument.isEmpty())
                    throw fault(QStringLiteral("ignore needs a path, such as //Timestamp"));
                // Built and dropped at once: a path the constructor rejects is reported with this
                // line's number, which readInputs no longer has when it builds the whole list.
                compare::IgnoredPaths{QStringList{argument}};
                checks.ignoredPaths << argument;
            } else if (keyword == QLatin1String("expect")) {
                if (argument.isEmpty())
                    throw fault(QStringLiteral("expect needs an XPath expression, such as //Status=OK"));
                checks.expectations.push_back(checks::Expectation::parse(argument));
            } else if (keyword == QLatin1String("schema")) {
                checks.schema = true;
                // With the suite in /t/suite, "../a.xsd" becomes /t/a.xsd. The cleaned path is
                // also the key RunSchemas compiles by, so two spellings of one file share an
                // entry. A later bare "schema" line keeps a file named earlier.
                if (!argument.isEmpty())
                    checks.schemaFile = QDir::cleanPath(QDir(suiteFolder).absoluteFilePath(argument));
            } else if (keyword == QLatin1String("max-time")) {
                bool ok = false;
                const int ms = argument.toInt(&ok);
                if (!ok || ms < 1 || ms > checks::kMaxTimeLimitMs)
                    throw fault(
                        QStringLiteral("max-time takes a whole number of milliseconds from 1 to %1, not '%2'")
                            .arg(checks::kMaxTimeLimitMs)
                            .arg(argument));
                if (checks.maxTimeMs)
                    throw fault(QStringLiteral("max-time is given twice"));
                checks.maxTimeMs = ms;
            } else if (keyword == QLatin1String("set")) {
                qsizetype space = 0;
                // The name ends at the first white space and the rest is the expression, which may
                // itself hold spaces: "orderId //OrderId" splits at 7.
                while (space < argument.size() && !argument[space].isSpace())
                    ++space;
                const QString name = argument.left(space);
                const QString xpath = argument.mid(space).trimmed();
                if (name.isEmpty() || xpath.isEmpty())
                    throw fault(
                        QStringLiteral("set needs a name and an XPath expression, such as set orderId "
                                       "//OrderId"));
                for (QChar c : name)
                    if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
                        throw fault(
                            QStringLiteral("set: '%1' is not a name (a name holds letters, digits, '_', "
                                           "'-' and '.')")
                                .arg(name));
                checks.taken.push_back({name, xpath, lineNumber});
            } else if (keyword == QLatin1String("weight")) {
                bool ok = false;
                const int weight = argument.toInt(&ok);
                if (!ok || weight < 0 || weight > kMaxCaseWeight)
                    throw fault(QStringLiteral("weight takes a whole number from 0 to %1, not '%2'")
                                    .arg(kMaxCaseWeight)
                                    .arg(argument));
                // Asks whether a weight is present, not whether it is nonzero, so an earlier
                // "weight 0" counts as given.
                if (checks.weight)
                    throw fault(QStringLiteral("weight is given twice"));
                checks.weight = weight;
            } else {
                throw fault(
                    QStringLiteral("unknown check '%1' (ignore, expect, schema, max-time, set or weight)")
                        .arg(keyword));
            }
        } catch (const SuiteError&) {
            // Already carries path and line from fault; the handler below would put them in front
            // a second time.
            throw;
        } catch (const std::exception& e) {
            throw fault(messageOf(e));
        }
    }
    return checks;
}

} // namespace qev::suite
