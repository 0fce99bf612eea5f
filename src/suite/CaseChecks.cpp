#include "suite/CaseChecks.h"

#include "compare/CompareError.h"
#include "compare/IgnoredPaths.h"
#include "suite/SuiteError.h"

#include <QDir>
#include <QFile>

namespace qev::suite {
namespace {

// The longest max-time: a day, as --max-time takes it.
constexpr int kMaxCaseTimeMs = 86'400'000;

} // namespace

CaseChecks readCaseChecks(const QString& path, const QString& suiteFolder) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw SuiteError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SuiteError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));

    CaseChecks checks;
    int lineNumber = 0;
    const auto fault = [&](const QString& why) {
        return SuiteError(QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(why));
    };
    for (const QByteArray& raw : bytes.split('\n')) {
        ++lineNumber;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        qsizetype blank = 0;
        while (blank < line.size() && !line[blank].isSpace())
            ++blank;
        const QString keyword = line.left(blank);
        const QString argument = line.mid(blank).trimmed();
        try {
            if (keyword == QLatin1String("ignore")) {
                if (argument.isEmpty())
                    throw fault(QStringLiteral("ignore needs a path, such as //Timestamp"));
                compare::IgnoredPaths{QStringList{argument}};
                checks.ignoredPaths << argument;
            } else if (keyword == QLatin1String("expect")) {
                if (argument.isEmpty())
                    throw fault(QStringLiteral("expect needs an XPath expression, such as //Status=OK"));
                checks.expectations.push_back(checks::Expectation::parse(argument));
            } else if (keyword == QLatin1String("schema")) {
                checks.schema = true;
                if (!argument.isEmpty())
                    checks.schemaFile = QDir::cleanPath(QDir(suiteFolder).absoluteFilePath(argument));
            } else if (keyword == QLatin1String("max-time")) {
                bool ok = false;
                const int ms = argument.toInt(&ok);
                if (!ok || ms < 1 || ms > kMaxCaseTimeMs)
                    throw fault(
                        QStringLiteral("max-time takes a whole number of milliseconds from 1 to %1, not '%2'")
                            .arg(kMaxCaseTimeMs)
                            .arg(argument));
                if (checks.maxTimeMs)
                    throw fault(QStringLiteral("max-time is given twice"));
                checks.maxTimeMs = ms;
            } else {
                throw fault(
                    QStringLiteral("unknown check '%1' (ignore, expect, schema or max-time)").arg(keyword));
            }
        } catch (const SuiteError&) {
            throw;
        } catch (const std::exception& e) {
            throw fault(messageOf(e));
        }
    }
    return checks;
}

} // namespace qev::suite
