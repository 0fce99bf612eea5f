// A run of a suite against servers started here: the verdict of each kind of case, the cases that
// cannot run, --update, and a run given up.
#include "suite/SuiteRun.h"
#include "service/ErrorDocument.h"
#include "service/QevPortalIntf.h"
#include "suite/CaseFiles.h"
#include "suite/SuiteFolder.h"
#include "support/StallingServers.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

using namespace qev;
using namespace qev::suite;
using namespace qev::test;

namespace {

// The request of a case is <Ask>NAME</Ask>; the server answers what the table says for NAME, with
// {n} replaced by a number that grows at every call (a time stamp).
struct Answer {
    // Sent inside a SOAP answer, or, when fault is set, as the plain text of the faultstring.
    std::string document;
    bool fault = false;
    // Held back this long before answering, so the caller measures at least this much time.
    int delayMs = 0;
};

// Looks for the escaped tags, because the request document travels as text inside the SOAP
// envelope. In "&lt;Ask&gt;same&lt;/Ask&gt;" the opening marker is 11 characters long and the
// closing one starts at 15, so the name is the 15 - 0 - 11 = 4 characters "same". If either marker
// is absent the name comes back empty, which no table here holds, and the caller answers 404.
std::string askedName(const std::string& body) {
    const std::string open = "&lt;Ask&gt;";
    const std::size_t from = body.find(open);
    const std::size_t to = body.find("&lt;/Ask&gt;");
    if (from == std::string::npos || to == std::string::npos)
        return {};
    return body.substr(from + open.size(), to - from - open.size());
}

// Turns the table of answers into a live HTTP server. The lambda handed to server_ captures this,
// so the object must stay where it was built for as long as requests may come in.
class SuiteServer {
public:
    explicit SuiteServer(std::map<std::string, Answer> answers)
        : answers_(std::move(answers)), server_([this](const RecordedRequest& r) { return answer(r); }) {}
    QString url() const { return server_.url(); }
    // Counts the requests the server has recorded, which lets a test prove that a case was given
    // up before anything was sent.
    int calls() const { return static_cast<int>(server_.requests().size()); }

private:
    CannedResponse answer(const RecordedRequest& request) {
        // A name that is not in the table gets a 404 instead of an empty document, so a mistyped
        // case name cannot pass as an answer.
        const auto found = answers_.find(askedName(request.body));
        if (found == answers_.end())
            return {404, "text/plain", "no such case"};
        const Answer& a = found->second;
        if (a.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
        // A copy is changed, because the table entry must keep its {n} for the next call.
        std::string document = a.document;
        // The counter goes up before it is used, so the first stamp is 1 and an expected document
        // that says 0 differs from it. Only the first {n} of a document is replaced, and documents
        // without one leave the counter alone.
        if (const std::size_t at = document.find("{n}"); at != std::string::npos)
            document.replace(at, 3, std::to_string(++count_));
        // A SOAP 1.1 fault goes out with HTTP status 500. The text is put into the faultstring
        // unescaped, so a table entry with fault set must hold plain text and no markup.
        if (a.fault)
            return {500, "text/xml",
                    "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
                    "<faultcode>S:Server</faultcode><faultstring>" +
                        document + "</faultstring></S:Fault></S:Body></S:Envelope>"};
        return {200, "text/xml", TestHttpServer::soapAnswer(document)};
    }

    // Filled in the constructor and only read afterwards, so the handler looks names up without a
    // lock.
    std::map<std::string, Answer> answers_;
    // Atomic, so that two stamped answers made at the same moment still get different numbers.
    std::atomic<int> count_{0};
    // Declared last on purpose: members are built in order and destroyed in reverse, so the table
    // and the counter exist before the first request can arrive and outlive the server whose
    // handler uses them.
    TestHttpServer server_;
};

// A case in the folder: its request asks for its name; no expected file when expected is null.
void writeCase(const QString& folder, const char* name, const char* expected, const char* checks = nullptr) {
    // The same name goes into the file names and into the request, and that is what ties a case to
    // its row in the server's table.
    const QString base = folder + u'/' + QString::fromUtf8(name);
    writeFile(base + QStringLiteral(".request.xml"), QByteArray("<Ask>") + name + "</Ask>");
    if (expected)
        writeFile(base + QStringLiteral(".expected.xml"), expected);
    if (checks)
        writeFile(base + QStringLiteral(".checks"), checks);
}

const char kRequestSchema[] = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Ask" type="xs:string"/>
</xs:schema>)";
// V must be an integer, so an answer with 7 is valid and one with x is not. The checks of a case
// name only TestRequest.xsd; the answer is then judged by the TestResponse.xsd beside it.
const char kResponseSchema[] = R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="R"><xs:complexType><xs:sequence>
    <xs:element name="V" type="xs:int"/>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>)";

// What a run returned, together with what it reported on the way. A case that was never started
// has no entry in results, so a test should ask for the name before it reads the result.
struct RunOutcome {
    RunTotals totals;
    std::map<QString, CaseResult> results; // by name
    int reported = 0;
};

// Runs every case listed in the folder and collects the results. The callback refers to locals of
// this function, so it relies on runCases making no further call once it has returned. The default
// stop token has no stop source behind it, so such a run cannot be stopped.
RunOutcome runSuite(const QString& folder, RunSetup setup, std::stop_token stop = {}) {
    RunOutcome run;
    std::mutex lock;
    std::atomic<int> atOnce{0};
    run.totals = runCases(
        listCases(folder), setup,
        [&](CaseResult&& result) {
            // One call at a time.
            EXPECT_EQ(atOnce.fetch_add(1), 0);
            // EXPECT_EQ reports an overlap but lets the code go on, so the lock still protects the
            // map in that case.
            const std::lock_guard guard(lock);
            ++run.reported;
            // Each case may be reported once; a second report would overwrite the first without a
            // trace.
            EXPECT_FALSE(run.results.contains(result.testCase.name)) << result.testCase.name.toStdString();
            // std::move is only a cast here. The key is read before the assignment empties result,
            // so using the name in the same statement is sound.
            run.results[result.testCase.name] = std::move(result);
            atOnce.fetch_sub(1);
        },
        stop);
    return run;
}

class SuiteRunTest : public testing::Test {
protected:
    // Runs once before the first test of this fixture, since the registration serves all of them.
    static void SetUpTestSuite() { service::registerQevPortalIntf(); }
    // A fatal failure in SetUp makes the test framework skip the test body, so no case is written
    // to an unusable path.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString folder() const { return dir.path(); }

    // Each test gets its own fixture object and with it a fresh folder, which is deleted when the
    // test ends.
    QTemporaryDir dir;
};

} // namespace

// Twelve cases cover the ways to pass or fail. Five pass: same, stamped, expected, valid and
// faulted. The other seven each fail for a single reason, either one difference or one check, so a
// wrong verdict points at one rule.
TEST_F(SuiteRunTest, EachKindOfCaseGetsItsVerdict) {
    SuiteServer server({
        {"same", {"<R><V>1</V></R>"}},
        {"changed", {"<R><V>2</V></R>"}},
        {"missing", {"<R><A/></R>"}},
        {"stamped", {"<R><Stamp>{n}</Stamp><V>1</V></R>"}},
        {"stampCounts", {"<R><Stamp>{n}</Stamp><V>1</V></R>"}},
        {"expected", {"<R><Status>OK</Status><V>1</V></R>"}},
        {"unmet", {"<R><Status>BUSY</Status><V>1</V></R>"}},
        {"slow", {"<R><V>1</V></R>", false, 300}},
        {"valid", {"<R><V>7</V></R>"}},
        {"invalid", {"<R><V>x</V></R>"}},
        {"faulted", {"not served", true}},
        {"faultUnmet", {"not served", true}},
    });
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("schemas"))); // a subfolder holds no cases
    writeFile(dir.filePath(QStringLiteral("schemas/TestRequest.xsd")), kRequestSchema);
    writeFile(dir.filePath(QStringLiteral("schemas/TestResponse.xsd")), kResponseSchema);
    // Indented here but served on one line: white space between elements must not count as a
    // difference.
    writeCase(folder(), "same", "<R>\n  <V>1</V>\n</R>\n");
    writeCase(folder(), "changed", "<R><V>1</V></R>");
    // B is in the expected document but not in the answer, so the difference is reported under the
    // path it has in the expected one, /R/B.
    writeCase(folder(), "missing", "<R><A/><B>b</B></R>");
    writeCase(folder(), "stamped", "<R><Stamp>0</Stamp><V>1</V></R>",
              "# changes at every call\nignore //Stamp\n");
    // Same documents as stamped but without a checks file, which shows that it is the ignore line
    // that makes the stamp not count.
    writeCase(folder(), "stampCounts", "<R><Stamp>0</Stamp><V>1</V></R>");
    // The second expectation gives a path without a value, and is met by V being in the answer.
    writeCase(folder(), "expected", "<R><Status>OK</Status><V>1</V></R>", "expect //Status=OK\nexpect //V\n");
    // The expected document equals the answer, so the failure can come from the expectation alone.
    writeCase(folder(), "unmet", "<R><Status>BUSY</Status><V>1</V></R>", "expect //Status=OK\n");
    // The server waits 300 ms against a limit of 50 ms, a margin wide enough for a busy machine
    // not to change the verdict.
    writeCase(folder(), "slow", "<R><V>1</V></R>", "max-time 50\n");
    writeCase(folder(), "valid", "<R><V>7</V></R>", "schema schemas/TestRequest.xsd\n");
    // The expected document holds the same invalid x, so the comparison finds nothing and only the
    // schema check fails.
    writeCase(folder(), "invalid", "<R><V>x</V></R>", "schema schemas/TestRequest.xsd\n");
    // A fault is an answer like another: its error document is compared, here as the expected outcome.
    // Its expectations read the error document too.
    const QByteArray notServed = service::errorDocument(QStringLiteral("not served")).toUtf8();
    writeCase(folder(), "faulted", notServed.constData(), "expect //ErrorMessage=not served\n");
    // "not served" contains "served" and the check still fails: an expectation is held against the
    // whole value, not against a part of it.
    writeCase(folder(), "faultUnmet", notServed.constData(), "expect //ErrorMessage=served\n");

    const RunOutcome run = runSuite(folder(), {server.url(), false, 3});
    EXPECT_EQ(run.reported, 12);
    EXPECT_EQ(server.calls(), 12);
    EXPECT_EQ(run.totals.passed, 5);
    EXPECT_EQ(run.totals.failed, 7);
    EXPECT_EQ(run.totals.errors, 0);
    EXPECT_GT(run.totals.seconds, 0);

    struct Expected {
        const char* name;
        Verdict verdict;
        qint64 differences;
        const char* path;  // of the first difference
        const char* check; // part of the first failed check
    };
    const std::vector<Expected> table = {
        {"same", Verdict::Pass, 0, "", ""},
        {"changed", Verdict::Fail, 1, "/R/V", ""},
        {"missing", Verdict::Fail, 1, "/R/B", ""},
        {"stamped", Verdict::Pass, 0, "", ""},
        {"stampCounts", Verdict::Fail, 1, "/R/Stamp", ""},
        {"expected", Verdict::Pass, 0, "", ""},
        {"unmet", Verdict::Fail, 0, "", "expect //Status=OK: "},
        {"slow", Verdict::Fail, 0, "", "max-time 50 ms: the call took "},
        {"valid", Verdict::Pass, 0, "", ""},
        {"invalid", Verdict::Fail, 0, "", "answer against TestResponse.xsd: "},
        {"faulted", Verdict::Pass, 0, "", ""},
        {"faultUnmet", Verdict::Fail, 0, "", "expect //ErrorMessage=served: "},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        // Ends the test with a clear message where at() below would throw for a name that was not
        // reported.
        ASSERT_TRUE(run.results.contains(QString::fromUtf8(e.name)));
        const CaseResult& r = run.results.at(QString::fromUtf8(e.name));
        EXPECT_EQ(r.verdict, e.verdict) << r.error.toStdString() << r.failedChecks.join(u'\n').toStdString();
        EXPECT_EQ(r.differenceCount, e.differences);
        // With one difference at most per case, none is dropped by the cap, so the list and the
        // count agree.
        EXPECT_EQ(r.differences.size(), static_cast<std::size_t>(e.differences));
        if (!r.differences.empty()) {
            EXPECT_EQ(r.differences[0].path, QString::fromUtf8(e.path));
        }
        // The message is compared by its beginning only, because what follows, such as the
        // measured time of slow, changes from run to run.
        if (*e.check) {
            ASSERT_EQ(r.failedChecks.size(), 1);
            EXPECT_TRUE(r.failedChecks[0].startsWith(QString::fromUtf8(e.check)))
                << r.failedChecks[0].toStdString();
        } else {
            EXPECT_TRUE(r.failedChecks.isEmpty()) << r.failedChecks.join(u'\n').toStdString();
        }
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        // Only a failed case keeps its answer.
        EXPECT_EQ(r.answer.isEmpty(), r.verdict == Verdict::Pass);
        EXPECT_GT(r.seconds, 0);
    }
    const CaseResult& changed = run.results.at(QStringLiteral("changed"));
    // first is the value of the expected document and second that of the answer, here 1 and 2.
    EXPECT_EQ(changed.differences[0].first, QStringLiteral("1"));
    EXPECT_EQ(changed.differences[0].second, QStringLiteral("2"));
    EXPECT_TRUE(changed.answer.contains("<V>2</V>")) << changed.answer.toStdString();
    // The server slept 0.3 s before it answered, so the measured time has to include the wait for
    // the answer.
    EXPECT_GE(run.results.at(QStringLiteral("slow")).seconds, 0.3);
}

// Eight cases, of which only fine can pass. The server knows badChecks, noSchema and otherSchema
// as well, so if one of them were sent it would get a proper answer and show up in the number of
// calls.
TEST_F(SuiteRunTest, CasesThatCannotRunAreErrorsAndSendNothing) {
    SuiteServer server({{"fine", {"<R/>"}},
                        {"badChecks", {"<R/>"}},
                        {"noSchema", {"<R/>"}},
                        {"otherSchema", {"<R/>"}},
                        {"badExpected", {"<R/>"}}});
    writeCase(folder(), "fine", "<R/>");
    writeCase(folder(), "noExpected", nullptr);
    writeFile(dir.filePath(QStringLiteral("noRequest.expected.xml")), "<R/>");
    // The first line is valid, the second has an open bracket and the third lacks its number. The
    // error is expected to name the second, the first bad one.
    writeCase(folder(), "badChecks", "<R/>", "ignore //Stamp\nexpect //Status[\nmax-time\n");
    writeCase(folder(), "noSchema", "<R/>", "schema\n"); // the run was given none
    writeCase(folder(), "otherSchema", "<R/>", "schema missing/Request.xsd\n");
    writeCase(folder(), "unreadable", "<R/>");
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("unreadable.request.xml"))));
    // A folder now has the name of the request file. The case is still known by its expected file,
    // but its request cannot be read.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("unreadable.request.xml")));
    // Read, sent and answered; then the expected document is no XML.
    writeCase(folder(), "badExpected", "<R>");

    const RunOutcome run = runSuite(folder(), {server.url(), false, 2});
    EXPECT_EQ(run.totals.passed, 1);
    EXPECT_EQ(run.totals.failed, 0);
    EXPECT_EQ(run.totals.errors, 7);
    // badExpected is sent because its expected document is parsed only once the answer is there;
    // the other errors are found before the call.
    EXPECT_EQ(server.calls(), 2); // fine and badExpected
    const std::vector<std::pair<const char*, QString>> said = {
        {"noExpected", dir.filePath(QStringLiteral("noExpected.expected.xml"))},
        {"noRequest", dir.filePath(QStringLiteral("noRequest.request.xml"))},
        {"badChecks", dir.filePath(QStringLiteral("badChecks.checks:2:"))},
        {"noSchema", QStringLiteral("the run has none")},
        {"otherSchema", QStringLiteral("missing/Request.xsd")},
        {"unreadable", dir.filePath(QStringLiteral("unreadable.request.xml"))},
        {"badExpected", dir.filePath(QStringLiteral("badExpected.expected.xml"))},
    };
    for (const auto& [name, message] : said) {
        SCOPED_TRACE(name);
        const CaseResult& r = run.results.at(QString::fromUtf8(name));
        EXPECT_EQ(r.verdict, Verdict::Error);
        EXPECT_TRUE(r.error.contains(message)) << r.error.toStdString();
        EXPECT_TRUE(r.answer.isEmpty());
    }
}

TEST_F(SuiteRunTest, AServerThatRefusesGivesErrors) {
    writeCase(folder(), "a", "<R/>");
    writeCase(folder(), "b", "<R/>", "max-time 10000\n");
    // The port is taken from a server that is gone again when the block ends, so nothing listens
    // there and the connection is refused.
    int port = 0;
    {
        TestHttpServer probe;
        port = probe.port();
    }
    const RunOutcome run =
        runSuite(folder(), {QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(port), false, 2});
    EXPECT_EQ(run.totals.errors, 2);
    // b has a time limit, yet it too must end as an error: without an answer there is nothing to
    // compare or to check.
    for (const auto& [name, r] : run.results) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(r.verdict, Verdict::Error);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(r.differenceCount, 0);
    }
}

// Four cases tell the two kinds of failure apart: changed fails by a difference, unmet by a check,
// both by the two together, and same passes. An update may write the expected file of changed and
// both, and must leave the others as they are.
TEST_F(SuiteRunTest, UpdateRewritesOnlyWhatFailedByADifference) {
    SuiteServer server({
        {"same", {"<R><V>1</V></R>"}},
        {"changed", {"<R><V>2</V></R>"}},
        {"unmet", {"<R><V>1</V></R>"}},
        {"both", {"<R><V>3</V></R>"}},
    });
    writeCase(folder(), "same", "<R><V>1</V></R>");
    writeCase(folder(), "changed", "<R><V>1</V></R>");
    writeCase(folder(), "unmet", "<R><V>1</V></R>", "expect //V=9\n");
    writeCase(folder(), "both", "<R><V>1</V></R>", "expect //V=9\n");
    const QByteArray sameBefore = readFile(dir.filePath(QStringLiteral("same.expected.xml")));

    RunSetup setup{server.url()};
    setup.update = true;
    const RunOutcome first = runSuite(folder(), setup);
    // An updating run still counts what it found before it wrote, so the rewritten cases are
    // reported as failed this time.
    EXPECT_EQ(first.totals.failed, 3);
    EXPECT_TRUE(first.results.at(QStringLiteral("changed")).failedByDifference());
    EXPECT_FALSE(first.results.at(QStringLiteral("unmet")).failedByDifference());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("same.expected.xml"))), sameBefore);
    // The file must hold the bytes of the answer unchanged, not a reformatted copy.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("changed.expected.xml"))),
              first.results.at(QStringLiteral("changed")).answer);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("unmet.expected.xml"))), QByteArray("<R><V>1</V></R>"));
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("both.expected.xml"))).contains("<V>3</V>"));

    // A run without update shows what the rewritten files are worth.
    const RunOutcome second = runSuite(folder(), {server.url()});
    EXPECT_EQ(second.results.at(QStringLiteral("same")).verdict, Verdict::Pass);
    EXPECT_EQ(second.results.at(QStringLiteral("changed")).verdict, Verdict::Pass);
    EXPECT_EQ(second.results.at(QStringLiteral("unmet")).verdict, Verdict::Fail);
    // Its difference is gone; its check still fails.
    EXPECT_EQ(second.results.at(QStringLiteral("both")).differenceCount, 0);
    EXPECT_EQ(second.results.at(QStringLiteral("both")).verdict, Verdict::Fail);
}

// Forty passing cases and one with 30 differences run eight at a time. Each passing case has its
// own number as its answer, so results mixed up between parallel calls would show as failures.
TEST_F(SuiteRunTest, ManyCasesInParallelKeepAtMostTheCapOfDifferences) {
    std::map<std::string, Answer> answers;
    std::string many = "<R>";
    for (int i = 0; i < 30; ++i)
        many += "<V>" + std::to_string(i) + "</V>";
    many += "</R>";
    answers["wide"] = {many};
    // Thirty times x against the numbers 0 to 29 gives 30 differences.
    writeCase(folder(), "wide",
              "<R><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V>"
              "<V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V>"
              "<V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V><V>x</V>"
              "<V>x</V></R>");
    for (int i = 0; i < 40; ++i) {
        const std::string name = "case" + std::to_string(i);
        answers[name] = {"<R><V>" + std::to_string(i) + "</V></R>"};
        writeCase(folder(), name.c_str(), ("<R><V>" + std::to_string(i) + "</V></R>").c_str());
    }
    // Created after the loop, because the server takes a copy of the table and would not see names
    // added later.
    SuiteServer server(answers);
    RunSetup setup{server.url(), false, 8};
    setup.keptDifferences = 5;
    const RunOutcome run = runSuite(folder(), setup);
    EXPECT_EQ(run.reported, 41);
    EXPECT_EQ(run.totals.passed, 40);
    const CaseResult& wide = run.results.at(QStringLiteral("wide"));
    // The count stays exact at 30 while only the first 5 are kept, so the cap limits memory but
    // not what is reported.
    EXPECT_EQ(wide.differenceCount, 30);
    EXPECT_EQ(wide.differences.size(), 5u);
}

TEST_F(SuiteRunTest, AStopGivesUpTheCallsUnderWayAndStartsNoMore) {
    // In this mode requests are received but not answered, so the calls can end only by the stop.
    StallingHttpServer server(StallingHttpServer::Mode::Hold, TestHttpServer::soapAnswer("<R/>"));
    for (const char* name : {"a", "b", "c", "d"})
        writeCase(folder(), name, "<R/>");
    std::stop_source stop;
    RunOutcome run;
    std::thread running([&] { run = runSuite(folder(), {server.url(), false, 2}, stop.get_token()); });
    // Both calls must have reached the server before the stop, otherwise fewer than two cases
    // would be reported.
    while (server.requests() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.request_stop();
    // The join comes before release(), so the cases end through the stop and not through a late
    // answer. It also makes it sound to read run, which the other thread writes.
    running.join();
    server.release();
    // c and d were never started, so they are not reported at all, not even as errors.
    EXPECT_EQ(run.reported, 2);
    EXPECT_EQ(run.totals.errors, 2);
    for (const auto& [name, r] : run.results)
        EXPECT_EQ(r.error, QStringLiteral("The call was cancelled")) << name.toStdString();
    EXPECT_EQ(server.requests(), 2);

    // Asked before the run: nothing is sent.
    const RunOutcome none = runSuite(folder(), {server.url(), false, 2}, stop.get_token());
    EXPECT_EQ(none.reported, 0);
    EXPECT_EQ(server.requests(), 2);
}
