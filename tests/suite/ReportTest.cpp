// The reports of a run: the JUnit file read back through a JUnit schema, the HTML page as a browser
// builds it, with hostile, non-Latin and control characters in every kind of text.
#include "checks/SchemaValidator.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "suite/SuiteError.h"
#include "suite/report/HtmlReport.h"
#include "suite/report/JUnitReport.h"
#include "support/QtPrinting.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qev;
using namespace qev::suite;
using compare::DifferenceKind;
using compare::XmlDifference;

namespace {

// Builds one sample run in memory, writes it into a temporary folder with writeJUnitReport or
// writeHtmlReport and checks what landed on disk. The JUnit tests validate the file against a
// schema, then load it as XML and compare counts and texts. The EitherReport tests run once per
// writer and cover what both must do: throw a SuiteError on failure, replace old content, hold
// permitted characters only. The HTML tests scan the written source for foreign tags and
// attributes, and compare the page as Chromium serialises it. Expected literals depend on
// sampleReport, so a change there must be carried into the tests that use it.
const QString kHostileName = QStringLiteral("<img src=x onerror=alert(1)>&amp; ]]> \"q\" 'a'");
// The last character, U+1D11E, lies beyond the 16-bit range, so QString holds it as two
// surrogates. A writer that escaped UTF-16 units one by one would break the pair.
const QString kNonLatin = QStringLiteral("Čćž 日本語 Ελληνικά ") + QString::fromUcs4(U"\U0001D11E");

CaseResult result(const QString& name, Verdict verdict, double seconds) {
    CaseResult r;
    r.testCase = SuiteCase{QStringLiteral("/suites/demo"), name};
    r.verdict = verdict;
    r.seconds = seconds;
    return r;
}

// first is the expected side and second the found one. A caller passes {} for the side that lacks
// the node, and both reports are expected to show that side as (none).
XmlDifference difference(DifferenceKind kind, const QString& path, const QString& first,
                         const QString& second) {
    XmlDifference d;
    d.kind = kind;
    d.path = path;
    d.first = first;
    d.second = second;
    return d;
}

// One passed case, three failed (differences and checks, checks only, hostile texts), two errors.
SuiteReport sampleReport() {
    SuiteReport report;
    report.suiteName = QStringLiteral("demo & <co>");
    report.address = QStringLiteral("http://127.0.0.1:1024/soap/DUvoRuvozu?a=1&b=<2>");
    report.started = QDateTime(QDate(2026, 12, 16), QTime(21, 5, 7), Qt::UTC);
    // Set by hand, not counted from the results: 1 passed + 3 failed + 2 errors must match the six
    // cases pushed below. The 1.5 seconds differ from the sum of the case times (0.299), so a
    // suite time read back as 1.500 shows that it comes from the totals.
    report.totals = RunTotals{1, 3, 2, 1.5};

    report.results.push_back(result(QStringLiteral("CustomerQuery"), Verdict::Pass, 0.012));

    CaseResult order = result(QStringLiteral("OrderStatus"), Verdict::Fail, 0.25);
    order.differences = {
        difference(DifferenceKind::ChangedText, QStringLiteral("/Response/Status"), QStringLiteral("OK"),
                   QStringLiteral("LATE")),
        difference(DifferenceKind::MissingElement, QStringLiteral("/Response/Row[3]"), QStringLiteral("9"),
                   {}),
        difference(DifferenceKind::ExtraAttribute, QStringLiteral("/Response/@id"), {}, QStringLiteral("7")),
    };
    // More than the three differences stored above: a report has to give the full count, 5, and
    // say that 5 - 3 = 2 are not listed.
    order.differenceCount = 5;
    order.failedChecks = {QStringLiteral("expect //Status=OK: found \"LATE\""),
                          QStringLiteral("max-time 200: the call took 350 ms")};
    report.results.push_back(order);

    CaseResult checksOnly = result(QStringLiteral("ChecksOnly"), Verdict::Fail, 0.031);
    checksOnly.failedChecks = {QStringLiteral("schema: line 3, column 9, /Response/Total: not a decimal")};
    report.results.push_back(checksOnly);

    // The name holds a tag, an entity already escaped, the ]]> that ends a CDATA section and both
    // kinds of quote, so escaping that misses one of them or is done twice shows up on reading
    // back.
    CaseResult hostile = result(kHostileName, Verdict::Fail, 0.002);
    hostile.differences = {difference(DifferenceKind::ChangedText,
                                      QStringLiteral("/R/<script>alert(2)</script>"),
                                      QStringLiteral("\x01\x1b[31m"), kNonLatin)};
    hostile.differenceCount = 1;
    hostile.failedChecks = {QStringLiteral("raw \x02 and ") + QChar(0xD800) + QStringLiteral(" and ") +
                            QChar(0xFFFE)};
    report.results.push_back(hostile);

    report.results.push_back(result(QStringLiteral("Refused"), Verdict::Error, 0));
    // The line break tests attributes: an XML parser turns a raw one in an attribute value into a
    // space, so the writer has to put it there as a character reference.
    report.results.back().error = QStringLiteral("Could not connect: Connection refused\nsecond line");

    report.results.push_back(result(QStringLiteral("Zahteva ") + kNonLatin, Verdict::Error, 0.004));
    report.results.back().error = QStringLiteral("<error>&\x07]]></error>");
    return report;
}

// --- JUnit ---

std::vector<xmlNodePtr> childrenNamed(xmlNodePtr parent, const char* name) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr child : xml::elementChildren(parent))
        if (xml::localName(child) == QLatin1String(name))
            out.push_back(child);
    return out;
}

TEST(JUnitReport, IsValidAgainstAJUnitSchemaAndReadsBackCountsAndTexts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("junit.xml"));
    writeJUnitReport(sampleReport(), path);

    const auto schema = checks::SchemaValidator::compile(QStringLiteral(QEV_JUNIT_XSD));
    const checks::ValidationReport validation = schema->validateFile(path);
    // Each problem becomes a failure of its own, so the log tells where the schema was broken and
    // not merely that it was.
    for (const checks::ValidationProblem& problem : validation.problems)
        ADD_FAILURE() << checks::describe(problem).toStdString();
    EXPECT_TRUE(validation.valid());

    const xml::XmlDocument document = xml::XmlDocument::loadFile(path);
    xmlNodePtr suites = document.root();
    ASSERT_EQ(xml::localName(suites), QStringLiteral("testsuites"));
    const std::vector<xmlNodePtr> suiteNodes = childrenNamed(suites, "testsuite");
    ASSERT_EQ(suiteNodes.size(), 1u);
    xmlNodePtr suite = suiteNodes[0];
    EXPECT_EQ(xml::attribute(suite, "name"), QStringLiteral("demo & <co>"));
    EXPECT_EQ(xml::attribute(suite, "tests"), QStringLiteral("6"));
    EXPECT_EQ(xml::attribute(suite, "failures"), QStringLiteral("3"));
    EXPECT_EQ(xml::attribute(suite, "errors"), QStringLiteral("2"));
    EXPECT_EQ(xml::attribute(suite, "skipped"), QStringLiteral("0"));
    EXPECT_EQ(xml::attribute(suite, "time"), QStringLiteral("1.500"));
    EXPECT_EQ(xml::attribute(suite, "timestamp"), QStringLiteral("2026-12-16T21:05:07"));
    EXPECT_EQ(xml::attribute(suites, "tests"), QStringLiteral("6"));
    const std::vector<xmlNodePtr> properties = childrenNamed(suite, "properties");
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(xml::attribute(xml::firstElementChild(properties[0]), "value"),
              QStringLiteral("http://127.0.0.1:1024/soap/DUvoRuvozu?a=1&b=<2>"));

    // Each case: name, time, and what its outcome element says.
    QStringList cases;
    for (xmlNodePtr testCase : childrenNamed(suite, "testcase")) {
        EXPECT_EQ(xml::attribute(testCase, "classname"), QStringLiteral("demo & <co>"));
        QString line = xml::attribute(testCase, "name") + u' ' + xml::attribute(testCase, "time");
        // A passed case has no child element, so its line ends after the time. The four texts go
        // into a single arg call, which fills the places in one pass; chained calls would also
        // replace a %1 that came with a text.
        if (xmlNodePtr outcome = xml::firstElementChild(testCase))
            line += QStringLiteral(" %1[%2] %3: %4")
                        .arg(xml::localName(outcome), xml::attribute(outcome, "type"),
                             xml::attribute(outcome, "message"), xml::textContent(outcome));
        cases << line;
    }
    // After the type comes the message attribute, and after that a colon and the element's text. A
    // failure's message starts from the counts ("5 differences, 2 failed checks", singular for 1)
    // and its text lists differences before checks. An error has the same text in both places.
    const QStringList expected = {
        QStringLiteral("CustomerQuery 0.012"),
        QStringLiteral("OrderStatus 0.250 failure[difference] 5 differences, 2 failed checks: "
                       "/Response/Status: changed text: \"OK\" -> \"LATE\"\n"
                       "/Response/Row[3]: missing element: \"9\" -> (none)\n"
                       "/Response/@id: extra attribute: (none) -> \"7\"\n"
                       "... and 2 more differences\n"
                       "expect //Status=OK: found \"LATE\"\n"
                       "max-time 200: the call took 350 ms"),
        QStringLiteral("ChecksOnly 0.031 failure[check] 1 failed check: "
                       "schema: line 3, column 9, /Response/Total: not a decimal"),
        kHostileName +
            QStringLiteral(" 0.002 failure[difference] 1 difference, 1 failed check: "
                           "/R/<script>alert(2)</script>: changed text: \"\\x01\\x1b[31m\" -> \"") +
            kNonLatin + QStringLiteral("\"\nraw \\x02 and \\uD800 and \\uFFFE"),
        QStringLiteral("Refused 0.000 error[error] Could not connect: Connection refused\nsecond line: "
                       "Could not connect: Connection refused\nsecond line"),
        QStringLiteral("Zahteva ") + kNonLatin +
            QStringLiteral(" 0.004 error[error] <error>&\\x07]]></error>: <error>&\\x07]]></error>"),
    };
    EXPECT_EQ(cases, expected);
}

// Takes the counts from the verdicts through add instead of setting them: Fail, Skipped, Skipped,
// Pass give tests 4, failures 1, skipped 2. The steps are marked Skipped by hand, no flow is run.
TEST(JUnitReport, SkippedCasesAreCountedOnTheSuiteAndMarkedEach) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("junit.xml"));
    SuiteReport report;
    report.suiteName = QStringLiteral("flows");
    report.results.push_back(result(QStringLiteral("order/1-open"), Verdict::Fail, 0.01));
    report.results.back().failedChecks = {QStringLiteral("set id //Id: found nothing")};
    for (const char* name : {"order/2-use", "order/3-close"}) {
        report.results.push_back(result(QString::fromUtf8(name), Verdict::Skipped, 0));
        report.results.back().error =
            QStringLiteral("Skipped: the step order/1-open of its flow did not pass");
    }
    report.results.push_back(result(QStringLiteral("row[first]"), Verdict::Pass, 0.02));
    for (const CaseResult& r : report.results)
        report.totals.add(r.verdict);
    writeJUnitReport(report, path);

    const checks::ValidationReport validation =
        checks::SchemaValidator::compile(QStringLiteral(QEV_JUNIT_XSD))->validateFile(path);
    for (const checks::ValidationProblem& problem : validation.problems)
        ADD_FAILURE() << checks::describe(problem).toStdString();
    EXPECT_TRUE(validation.valid());
    const xml::XmlDocument document = xml::XmlDocument::loadFile(path);
    xmlNodePtr suites = document.root();
    EXPECT_EQ(xml::attribute(suites, "tests"), QStringLiteral("4"));
    EXPECT_FALSE(xmlHasProp(suites, reinterpret_cast<const xmlChar*>("skipped")));
    // at() throws when there is no testsuite, which ends the test as a failure where operator[]
    // would read past the end.
    xmlNodePtr suite = childrenNamed(suites, "testsuite").at(0);
    EXPECT_EQ(xml::attribute(suite, "tests"), QStringLiteral("4"));
    EXPECT_EQ(xml::attribute(suite, "failures"), QStringLiteral("1"));
    EXPECT_EQ(xml::attribute(suite, "skipped"), QStringLiteral("2"));
    QStringList outcomes;
    for (xmlNodePtr testCase : childrenNamed(suite, "testcase")) {
        xmlNodePtr outcome = xml::firstElementChild(testCase);
        outcomes << xml::attribute(testCase, "name") + u' ' +
                        (outcome ? xml::localName(outcome) + u' ' + xml::attribute(outcome, "message")
                                 : QString());
    }
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(outcomes,
              (QStringList{"order/1-open failure 1 failed check",
                           "order/2-use skipped Skipped: the step order/1-open of its flow did not pass",
                           "order/3-close skipped Skipped: the step order/1-open of its flow did not pass",
                           "row[first] "}));
}

TEST(JUnitReport, AnEmptyRunIsAValidReportOfNoCases) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("junit.xml"));
    SuiteReport report;
    report.suiteName = QStringLiteral("empty");
    writeJUnitReport(report, path);
    EXPECT_TRUE(checks::SchemaValidator::compile(QStringLiteral(QEV_JUNIT_XSD))->validateFile(path).valid());
    EXPECT_EQ(test::elementText(path, "testcase"), QStringLiteral("<none>"));
}

// --- both reports ---

struct Writer {
    // Shown in failure messages and used as the last part of the test name, so it has to be unique
    // and made of letters, digits or underscores.
    const char* name;
    std::function<void(const SuiteReport&, const QString&)> write;
    // GoogleTest finds this by argument-dependent lookup; without it a failing parameter would be
    // printed as raw bytes.
    friend void PrintTo(const Writer& writer, std::ostream* os) { *os << writer.name; }
};

class EitherReport : public ::testing::TestWithParam<Writer> {};

TEST_P(EitherReport, AFileThatCannotBeWrittenIsASuiteErrorNamingIt) {
    QTemporaryDir dir;
    // A missing folder makes the write fail for root as well, which a folder without write
    // permission would not.
    const QString path = dir.filePath(QStringLiteral("no-such-folder/report"));
    try {
        GetParam().write(sampleReport(), path);
        FAIL() << "no error";
    } catch (const SuiteError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
}

TEST_P(EitherReport, ReplacesAnEarlierReportAndHoldsNoForbiddenCharacter) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report"));
    // Meant to be longer than the report, so that a writer that overwrote without truncating would
    // leave a tail of x behind.
    test::writeFile(path, QByteArray(100000, 'x'));
    GetParam().write(sampleReport(), path);
    const QByteArray bytes = test::readFile(path);
    EXPECT_FALSE(bytes.contains('x' + QByteArray(20, 'x')));
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 puts U+FFFD for malformed bytes, so encoding the text again gives other bytes
    // unless the file was valid UTF-8.
    EXPECT_EQ(text.toUtf8(), bytes) << "not UTF-8";
    // Goes by code points, so U+1D11E is tested as one character and not as two surrogates. XML
    // 1.0 admits 0x7F to 0x9F while HTML counts them as parse errors, hence the extra range for
    // both writers. The assertion stops at the first bad character.
    for (const char32_t c : text.toUcs4())
        ASSERT_TRUE(xml::isXmlCharacter(c) && !(c >= 0x7F && c <= 0x9F)) << "U+" << std::hex << unsigned(c);
    EXPECT_TRUE(text.contains(kNonLatin));
}

INSTANTIATE_TEST_SUITE_P(Reports, EitherReport,
                         ::testing::Values(Writer{"JUnit", writeJUnitReport},
                                           Writer{"Html", writeHtmlReport}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- HTML ---

// The page as headless Chromium builds it; empty when Chromium is not installed.
QString domOf(const QString& page) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        return {};
    // A fresh profile keeps the user's own settings out of the result. It is declared before the
    // process, so it is destroyed after it.
    QTemporaryDir profile;
    // --dump-dom prints the parsed page back as markup, so what comes out is the browser's reading
    // of the file and not its bytes.
    QStringList arguments = {
        QStringLiteral("--headless"),     QStringLiteral("--disable-gpu"),
        QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path(),
        QStringLiteral("--dump-dom"),     QUrl::fromLocalFile(page).toString()};
    // Chromium refuses to start as root with its sandbox on, a common case in containers.
    if (::geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox"));
    QProcess browser;
    browser.start(chromium, arguments);
    // Waits up to 90,000 ms. On a timeout the process is killed and waited for again, so it is
    // gone before its profile folder is removed, and the recorded failure lets the caller tell
    // this null string from a missing Chromium.
    if (!browser.waitForFinished(90000)) {
        browser.kill();
        browser.waitForFinished();
        ADD_FAILURE() << "chromium did not finish within 90 s";
        return {};
    }
    EXPECT_EQ(browser.exitCode(), 0) << browser.readAllStandardError().toStdString();
    return QString::fromUtf8(browser.readAllStandardOutput());
}

// Every "<" of a written page opens one of its own tags (a text's is escaped): none loads or runs
// anything, and the only links lead to the page's own cases.
TEST(HtmlReport, IsSelfContained) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    writeHtmlReport(sampleReport(), path);
    const QString page = QString::fromUtf8(test::readFile(path));
    const QStringList ownTags = {
        QStringLiteral("!DOCTYPE"), QStringLiteral("html"),    QStringLiteral("head"),
        QStringLiteral("meta"),     QStringLiteral("title"),   QStringLiteral("style"),
        QStringLiteral("body"),     QStringLiteral("main"),    QStringLiteral("h1"),
        QStringLiteral("h2"),       QStringLiteral("h3"),      QStringLiteral("small"),
        QStringLiteral("p"),        QStringLiteral("div"),     QStringLiteral("span"),
        QStringLiteral("table"),    QStringLiteral("thead"),   QStringLiteral("tbody"),
        QStringLiteral("tr"),       QStringLiteral("th"),      QStringLiteral("td"),
        QStringLiteral("a"),        QStringLiteral("article"), QStringLiteral("ul"),
        QStringLiteral("li"),       QStringLiteral("pre")};
    // Captures the slash, the name and the rest. An opening link to case 2 gives an empty slash,
    // "a" and the text of its href with the space before it; a closing td gives "/", "td" and
    // nothing more.
    const QRegularExpression tag(QStringLiteral("<(/?)([^\\s>/]+)([^>]*)>"));
    const QRegularExpression attributeName(QStringLiteral("\\s([^\\s=]+)="));
    // Neither src nor href nor a handler such as onclick is listed, so each of these fails the
    // test on a tag other than a link.
    const QStringList ownAttributes = {QStringLiteral("lang"),       QStringLiteral("charset"),
                                       QStringLiteral("name"),       QStringLiteral("content"),
                                       QStringLiteral("http-equiv"), QStringLiteral("class"),
                                       QStringLiteral("id"),         QStringLiteral("style")};
    const QRegularExpression ownLink(QStringLiteral("^ href=\"#case-[0-9]+\"$"));
    int tags = 0;
    for (const QRegularExpressionMatch& m : tag.globalMatch(page)) {
        ++tags;
        EXPECT_TRUE(ownTags.contains(m.captured(2))) << m.captured(0).toStdString();
        QString attributes = m.captured(3);
        // Opening links are judged by ownLink alone, since href is not in ownAttributes and would
        // fail below. A closing one has no attributes and takes the common path.
        if (m.captured(2) == QLatin1String("a") && m.captured(1).isEmpty()) {
            EXPECT_TRUE(ownLink.match(attributes).hasMatch()) << attributes.toStdString();
            continue;
        }
        // Drops the quoted values first, or a value with a space and an equals sign would count as
        // an attribute: name="v" content="a b=1" becomes name= content=.
        attributes.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"")));
        for (const QRegularExpressionMatch& a : attributeName.globalMatch(attributes))
            EXPECT_TRUE(ownAttributes.contains(a.captured(1))) << m.captured(0).toStdString();
    }
    // Guards against an empty pass: with no tag matched, the checks in the loop would not run at
    // all.
    EXPECT_GT(tags, 100);
    // Style rules can fetch other files without a tag or attribute that the loop would notice, so
    // the whole page is searched for them.
    EXPECT_FALSE(page.contains(QLatin1String("url(")));
    EXPECT_FALSE(page.contains(QLatin1String("@import")));
}

TEST(HtmlReport, ShowsTotalsCasesAndDifferencesAndEveryTextAsText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    writeHtmlReport(sampleReport(), path);
    const QString dom = domOf(path);
    // Null with no failure recorded means Chromium is absent. After a timeout the string is null
    // too, but the failure is there, so the test goes on to the assertion and fails instead of
    // being skipped.
    if (dom.isNull() && !::testing::Test::HasFailure())
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh installs it)";
    ASSERT_FALSE(dom.isEmpty());

    EXPECT_TRUE(
        dom.contains(QStringLiteral("<title>demo &amp; &lt;co&gt;: 1 passed, 3 failed, 2 errors</title>")));
    for (const char* total : {"passed\"><span class=\"count\">1<", "failed\"><span class=\"count\">3<",
                              "errors\"><span class=\"count\">2<", "all\"><span class=\"count\">6<"})
        EXPECT_TRUE(dom.contains(QLatin1String(total))) << total;
    EXPECT_EQ(dom.count(QStringLiteral("<tr class=\"case ")), 6);
    EXPECT_EQ(dom.count(QStringLiteral("<tr class=\"case pass\">")), 1);
    EXPECT_EQ(dom.count(QStringLiteral("<tr class=\"case fail\">")), 3);
    EXPECT_EQ(dom.count(QStringLiteral("<tr class=\"case error\">")), 2);
    // Only the cases that did not pass get an article: 3 failed + 2 errors.
    EXPECT_EQ(dom.count(QStringLiteral("<article ")), 5);
    EXPECT_TRUE(dom.contains(QStringLiteral("<td class=\"time\">0.250 s</td>")));

    // Differences side by side, what one side lacks marked so.
    EXPECT_TRUE(
        dom.contains(QStringLiteral("<td class=\"expected\">\"OK\"</td><td class=\"found\">\"LATE\"</td>")));
    EXPECT_TRUE(dom.contains(
        QStringLiteral("<td class=\"expected\">\"9\"</td><td class=\"found absent\">(none)</td>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("and 2 more differences")));
    EXPECT_TRUE(dom.contains(QStringLiteral("<li>max-time 200: the call took 350 ms</li>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("Could not connect: Connection refused\nsecond line</pre>")));

    // Hostile texts stay text: no element came of them, and they read as written.
    EXPECT_FALSE(dom.contains(QStringLiteral("<img")));
    EXPECT_FALSE(dom.contains(QStringLiteral("<script")));
    EXPECT_FALSE(dom.contains(QStringLiteral("<error")));
    // The name holds the five characters &amp; as text. Serialising escapes their ampersand again,
    // giving &amp;amp;, while quotes in a text node stay as they are.
    EXPECT_TRUE(dom.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;&amp;amp; ]]&gt; \"q\" 'a'")));
    EXPECT_TRUE(dom.contains(QStringLiteral("/R/&lt;script&gt;alert(2)&lt;/script&gt;")));
    EXPECT_TRUE(dom.contains(QStringLiteral("\"\\x01\\x1b[31m\"")));
    EXPECT_TRUE(dom.contains(QStringLiteral("raw \\x02 and \\uD800 and \\uFFFE")));
    EXPECT_TRUE(dom.contains(QStringLiteral("&lt;error&gt;&amp;\\x07]]&gt;&lt;/error&gt;")));
    EXPECT_TRUE(dom.contains(QStringLiteral("Zahteva ") + kNonLatin));
}

} // namespace
