/*
 * Finds the cases of a suite from directory listings and narrows the list for a run. listCases
 * reads one folder, and listSuite adds the subfolders one level down as flows and sorts the whole.
 * filterCases and shardCases take a list by value and return what is left in the same order.
 * shardCases recognises a flow by neighbouring cases, so it needs the order listSuite produces.
 */
#include "suite/SuiteFolder.h"

#include "suite/SuiteError.h"
#include "variables/RunValues.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <string_view>

namespace qev::suite {
namespace {

struct FolderCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The case a file name stands for, or an empty view: NAME.request.xml or NAME.expected.xml.
std::string_view caseNameOf(std::string_view file) {
    // The name must be longer than the suffix, so a file called just ".request.xml" is no case.
    // The returned view points into the caller's buffer, which is why listCases copies the name
    // before it reads the next entry.
    for (const std::string_view suffix :
         {std::string_view(kRequestSuffix), std::string_view(kExpectedSuffix)})
        if (file.size() > suffix.size() && file.ends_with(suffix))
            return file.substr(0, file.size() - suffix.size());
    return {};
}

} // namespace

std::vector<SuiteCase> listCases(const QString& folder) {
    QString cleaned = folder;
    // Stops at one character so that the root folder "/" survives; "/s//" becomes "/s".
    while (cleaned.size() > 1 && cleaned.endsWith(u'/'))
        cleaned.chop(1);
    // The listing alone: a suite of many thousand cases lists without a look at any file.
    errno = 0;
    const std::unique_ptr<DIR, FolderCloser> dir(::opendir(QFile::encodeName(cleaned).constData()));
    if (!dir)
        throw SuiteError(QStringLiteral("Cannot read the suite folder \"%1\": %2")
                             .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared before each call and tested after the loop.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        // Entries reported as directories are dropped. Others, links included, are judged by name
        // alone, without a look at the file.
        if (entry->d_type == DT_DIR)
            continue;
        const std::string_view name = caseNameOf(entry->d_name);
        // Hidden names are no cases: the temporary files of a write begin with a dot.
        if (!name.empty() && name.front() != '.')
            names.emplace_back(name);
    }
    if (errno != 0)
        throw SuiteError(QStringLiteral("Cannot read the suite folder \"%1\": %2")
                             .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    // std::string compares by bytes, which gives the promised order. Sorting also brings together
    // the two equal names of a case that has both files, as unique needs.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::vector<SuiteCase> cases;
    cases.reserve(names.size());
    for (const std::string& name : names)
        cases.push_back(
            {cleaned, QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())))});
    return cases;
}

std::vector<SuiteCase> filterCases(std::vector<SuiteCase> cases, const QString& pattern) {
    const bool wildcards = pattern.contains(u'*') || pattern.contains(u'?') || pattern.contains(u'[');
    QRegularExpression expression;
    if (wildcards) {
        expression.setPattern(QRegularExpression::wildcardToRegularExpression(pattern));
        if (!expression.isValid())
            throw SuiteError(QStringLiteral("The pattern \"%1\" cannot be read: %2")
                                 .arg(pattern, expression.errorString()));
        expression.optimize();
    }
    std::erase_if(cases, [&](const SuiteCase& c) {
        return wildcards ? !expression.match(c.name).hasMatch() : !c.name.contains(pattern);
    });
    return cases;
}

std::vector<SuiteCase> shardCases(std::vector<SuiteCase> cases, int k, int n) {
    // Also guards the modulo below against a zero n and the casts against negative numbers.
    if (n < 1 || k < 1 || k > n)
        throw SuiteError(
            QStringLiteral("A part %1 of %2 does not exist: it takes 1 <= K <= N.").arg(k).arg(n));
    // A flow's cases stay together: the parts are taken over the suite's own cases and its flows.
    std::vector<SuiteCase> part;
    part.reserve(cases.size() / static_cast<std::size_t>(n) + 1);
    std::size_t unit = 0;
    // One step of unit is a case of the suite's own or a whole flow. For A, F/1, F/2, b and n = 2
    // the units are A, F and b: part 1 gets A and b, part 2 gets both cases of F.
    for (std::size_t i = 0; i < cases.size(); ++unit) {
        const QString flow = cases[i].flow();
        std::size_t end = i + 1;
        while (!flow.isEmpty() && end < cases.size() && cases[end].flow() == flow)
            ++end;
        // Moving out of the list is fine: i jumps to end afterwards, so a moved case is not read
        // again.
        if (unit % static_cast<std::size_t>(n) == static_cast<std::size_t>(k - 1))
            for (std::size_t j = i; j < end; ++j)
                part.push_back(std::move(cases[j]));
        i = end;
    }
    return part;
}

std::vector<SuiteCase> listSuite(const QString& folder) {
    std::vector<SuiteCase> cases = listCases(folder);
    QString cleaned = folder;
    while (cleaned.size() > 1 && cleaned.endsWith(u'/'))
        cleaned.chop(1);
    // Links to folders are no flows. The listing needs no order because everything is sorted
    // below.
    const QStringList flows =
        QDir(cleaned).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& flow : flows) {
        if (flow.startsWith(u'.') || flow == QLatin1String(variables::kEnvironmentsFolder))
            continue;
        // The flow moves from the folder into the name, and the paths still fit: "/s" with "F/1"
        // leads to /s/F/1.request.xml.
        for (SuiteCase& step : listCases(cleaned + u'/' + flow))
            cases.push_back({cleaned, flow + u'/' + step.name, {}});
    }
    // Compared as UTF-8, since QString's own order goes by UTF-16 units and differs for characters
    // beyond the first 65536. The shared "FLOW/" prefix keeps a flow's cases together.
    std::sort(cases.begin(), cases.end(),
              [](const SuiteCase& a, const SuiteCase& b) { return a.name.toUtf8() < b.name.toUtf8(); });
    return cases;
}

} // namespace qev::suite
