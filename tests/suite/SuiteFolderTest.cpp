// A suite folder: which names are cases, in what order, and the parts a run takes of them.
#include "suite/SuiteFolder.h"
#include "suite/CaseChecks.h"
#include "suite/SuiteError.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>

using namespace qev;
using namespace qev::suite;
using namespace qev::test;

namespace {

// Fills temporary folders with small files and compares what listCases and readCaseChecks make of
// them. Filtering and sharding work on cases built in memory: casesNamed turns names into cases,
// filterCases or shardCases picks among them, and the names of the result are compared. The checks
// tests write a short checks file, then look at the fields read from it or at the SuiteError
// thrown. No test relies on what another left behind.
QStringList namesOf(const std::vector<SuiteCase>& cases) {
    QStringList names;
    for (const SuiteCase& c : cases)
        names << c.name;
    return names;
}

std::vector<SuiteCase> casesNamed(const QStringList& names) {
    std::vector<SuiteCase> cases;
    for (const QString& name : names)
        cases.push_back({QStringLiteral("/suite"), name});
    return cases;
}

} // namespace

TEST(SuiteFolder, ListsTheNamesOfRequestOrExpectedFilesInByteOrder) {
    QTemporaryDir dir;
    const auto touch = [&](const char* name) {
        writeFile(dir.filePath(QString::fromUtf8(name)), "<x/>");
    };
    touch("b.request.xml");
    touch("b.expected.xml");
    touch("b.checks");
    touch("a.request.xml");       // no expected file: still a case (its run says what is missing)
    touch("Zeta.expected.xml");   // upper case sorts first
    touch("čebela.request.xml");  // beyond ASCII sorts last
    touch("only.checks");         // checks alone make no case
    touch(".hidden.request.xml"); // hidden: a temporary file of a write
    touch("notes.txt");
    touch(".request.xml");
    // Has a case file's ending but is a folder, so it must not be listed; neither must the file
    // inside sub, as listing does not go down.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.request.xml")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    writeFile(dir.filePath(QStringLiteral("sub/inner.request.xml")), "<x/>");

    // The slash at the end has to be dropped: the folder of a case is compared with the plain path
    // below.
    const std::vector<SuiteCase> cases = listCases(dir.path() + u'/');
    // By bytes, Z (0x5A) comes before a (0x61) and b (0x62), and č starts with 0xC4 in UTF-8. b
    // has a request, an expected and a checks file but appears once.
    EXPECT_EQ(namesOf(cases), (QStringList{QStringLiteral("Zeta"), QStringLiteral("a"), QStringLiteral("b"),
                                           QStringLiteral("čebela")}));
    ASSERT_FALSE(cases.empty());
    EXPECT_EQ(cases[2].folder, dir.path());
    EXPECT_EQ(cases[2].requestPath(), dir.filePath(QStringLiteral("b.request.xml")));
    EXPECT_EQ(cases[2].expectedPath(), dir.filePath(QStringLiteral("b.expected.xml")));
    EXPECT_EQ(cases[2].checksPath(), dir.filePath(QStringLiteral("b.checks")));
}

TEST(SuiteFolder, AFolderThatCannotBeListedIsNamed) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no-such-suite"));
    try {
        listCases(missing);
        FAIL() << "listed";
    } catch (const SuiteError& e) {
        EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
    }
    // A path that exists but is a plain file has to fail as well, not give an empty list.
    writeFile(dir.filePath(QStringLiteral("file")), "x");
    EXPECT_THROW(listCases(dir.filePath(QStringLiteral("file"))), SuiteError);
}

TEST(SuiteFolder, FiltersByWildcardOrByAPartOfTheName) {
    const QStringList names = {QStringLiteral("order-1"), QStringLiteral("order-22"),
                               QStringLiteral("customer-1"), QStringLiteral("Order-3")};
    struct Case {
        const char* pattern;
        QStringList kept;
    };
    // A pattern with a wildcard has to fit the whole name, so order-? keeps order-1 and drops
    // order-22; one without a wildcard may fit anywhere, so order-2 keeps order-22. The kept names
    // stay in their given order.
    const std::vector<Case> table = {
        {"order-*", {QStringLiteral("order-1"), QStringLiteral("order-22")}},
        {"*-1", {QStringLiteral("order-1"), QStringLiteral("customer-1")}},
        {"order-?", {QStringLiteral("order-1")}},
        {"[oO]rder-[13]", {QStringLiteral("order-1"), QStringLiteral("Order-3")}},
        {"der", {QStringLiteral("order-1"), QStringLiteral("order-22"), QStringLiteral("Order-3")}}, // a part
        {"order", {QStringLiteral("order-1"), QStringLiteral("order-22")}}, // case counts
        {"order-2", {QStringLiteral("order-22")}},
        {"*", names},
        {"nothing*", {}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(namesOf(filterCases(casesNamed(names), QString::fromUtf8(c.pattern))), c.kept);
    }
}

TEST(SuiteFolder, ShardsTakeEveryCaseExactlyOnce) {
    for (const int count : {0, 1, 5, 10, 101}) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("case-%1").arg(i, 3, 10, QLatin1Char('0'));
        for (const int n : {1, 2, 3, 7, 12, 200}) {
            SCOPED_TRACE(QStringLiteral("%1 cases in %2 parts").arg(count).arg(n).toStdString());
            // A multiset, since a set would hide a case that two parts both took.
            std::multiset<QString> taken;
            std::size_t smallest = SIZE_MAX;
            std::size_t largest = 0;
            for (int k = 1; k <= n; ++k) {
                const std::vector<SuiteCase> part = shardCases(casesNamed(names), k, n);
                smallest = std::min(smallest, part.size());
                largest = std::max(largest, part.size());
                for (const SuiteCase& c : part)
                    taken.insert(c.name);
            }
            EXPECT_EQ(taken, std::multiset<QString>(names.begin(), names.end()));
            // The parts are as even as the numbers allow: 101 cases in 7 parts give three of 15
            // and four of 14.
            EXPECT_LE(largest - smallest, 1u);
        }
    }
    // Parts count from 1 to n, so 0, a negative k and 4 of 3 are refused, as is a split into 0
    // parts.
    for (const auto& [k, n] : std::vector<std::pair<int, int>>{{0, 3}, {4, 3}, {1, 0}, {-1, 2}})
        EXPECT_THROW(shardCases(casesNamed({QStringLiteral("a")}), k, n), SuiteError) << k << "/" << n;
}

TEST(CaseChecksFile, ReadsEveryKindOfCheck) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.checks"));
    // Mixes in a comment, a blank line, extra spaces and a \r\n ending, none of which may reach
    // the values read.
    writeFile(path, "# time stamps change at every call\n"
                    "ignore //Timestamp\n"
                    "  ignore   /Response/*/@id  \n"
                    "\n"
                    "expect //Status=OK\n"
                    "expect count(//Row) > 2\n"
                    "schema ../schemas/DemoRequest.xsd\n"
                    "max-time 2000\r\n");
    const CaseChecks checks = readCaseChecks(path, dir.path());
    EXPECT_EQ(checks.ignoredPaths,
              (QStringList{QStringLiteral("//Timestamp"), QStringLiteral("/Response/*/@id")}));
    ASSERT_EQ(checks.expectations.size(), 2u);
    EXPECT_EQ(checks.expectations[0].xpath, QStringLiteral("//Status"));
    EXPECT_EQ(checks.expectations[0].value, QStringLiteral("OK"));
    EXPECT_EQ(checks.expectations[1].written, QStringLiteral("count(//Row) > 2"));
    EXPECT_TRUE(checks.schema);
    // The relative path is resolved against the folder given as the second argument; cleanPath
    // folds the .. in the text alone, so the schema need not exist here.
    EXPECT_EQ(checks.schemaFile, QDir::cleanPath(dir.path() + QStringLiteral("/../schemas/DemoRequest.xsd")));
    EXPECT_EQ(checks.maxTimeMs, 2000);

    // schema without a file sets the flag and leaves the path empty, so a reader has to look at
    // both fields.
    writeFile(path, "schema\n");
    const CaseChecks runSchemas = readCaseChecks(path, dir.path());
    EXPECT_TRUE(runSchemas.schema);
    EXPECT_TRUE(runSchemas.schemaFile.isEmpty());

    // No checks file means no checks and is not an error, unlike one that exists but cannot be
    // opened.
    const CaseChecks none = readCaseChecks(dir.filePath(QStringLiteral("missing.checks")), dir.path());
    EXPECT_TRUE(none.ignoredPaths.isEmpty());
    EXPECT_TRUE(none.expectations.empty());
    EXPECT_FALSE(none.schema);
    EXPECT_FALSE(none.maxTimeMs);
}

TEST(CaseChecksFile, AFaultNamesTheFileAndLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.checks"));
    struct Case {
        QByteArray text;
        const char* where;
        const char* said;
    };
    const std::vector<Case> table = {
        {"ignore //Stamp\n\nwait 10\n", ":3:", "unknown check 'wait'"},
        {"max-time soon\n", ":1:", "max-time takes a whole number"},
        {"max-time 0\n", ":1:", "max-time takes a whole number"},
        {"max-time 10\nmax-time 20\n", ":2:", "given twice"},
        {"# fine\nexpect //Status[\n", ":2:", ""},
        {"ignore\n", ":1:", "ignore needs a path"},
        {"ignore /Response/Row[x]\n", ":1:", ""},
        {"expect\n", ":1:", "expect needs"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.text.toStdString());
        writeFile(path, c.text);
        try {
            readCaseChecks(path, dir.path());
            // Does not end the test, so the remaining rows still run.
            ADD_FAILURE() << "read";
        } catch (const SuiteError& e) {
            EXPECT_TRUE(e.message().startsWith(path + QLatin1String(c.where))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.said))) << e.message().toStdString();
        }
    }
    // A checks file that cannot be opened (a folder of that name).
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("b.checks")));
    try {
        readCaseChecks(dir.filePath(QStringLiteral("b.checks")), dir.path());
        ADD_FAILURE() << "read";
    } catch (const SuiteError& e) {
        // No line was read, so only the path is expected in the message.
        EXPECT_TRUE(e.message().contains(dir.filePath(QStringLiteral("b.checks"))))
            << e.message().toStdString();
    }
}
