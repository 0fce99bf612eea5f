// Runs with values: placeholders in a case's files, values taken from one answer into the next case of a
// flow, the rest of a flow skipped after a step that failed, data files run a row at a time, and secrets
// masked in what a run reports. Against a server of the test that keeps sessions.
#include "service/QevPortalIntf.h"
#include "suite/SuiteFolder.h"
#include "suite/SuiteRun.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "variables/VariableLayer.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>

using namespace qev;
using namespace qev::suite;
using namespace qev::test;

namespace {

// Undoes one level of XML escaping. The ampersand comes last so that nothing is undone twice:
// "&amp;lt;" becomes "&lt;" and stays so, whereas replacing "&amp;" first would turn it into "<".
std::string unescaped(std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"},
                                   {"&gt;", ">"},
                                   {"&quot;", "\""},
                                   {"&apos;", "'"},
                                   {"&amp;", "&"}}) {
        // The search resumes behind the replacement, so "&amp;amp;" gives "&amp;" and not a bare
        // ampersand.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

// <Open/> opens a session and answers <Opened><Id>S-n</Id></Opened>; any other request is echoed back,
// unless it names an <Id> that is not open (a fault). The request document is the text of ARequest.
class SessionServer {
public:
    SessionServer() : server_([this](const RecordedRequest& r) { return answer(r); }) {}
    QString url() const { return server_.url(); }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

private:
    // Takes the escaped text between the ARequest tags, whose start tag may carry attributes, and
    // turns it back into the document. The body must hold that element, as its absence is not
    // handled here.
    CannedResponse answer(const RecordedRequest& request) {
        const std::size_t from = request.body.find("<ARequest");
        const std::size_t open = request.body.find('>', from) + 1;
        const std::size_t close = request.body.find("</ARequest>", open);
        const std::string document = unescaped(request.body.substr(open, close - open));
        // Requests of parallel cases can arrive together, so the counter and the set of sessions
        // are used under the lock.
        const std::lock_guard lock(mutex_);
        if (document == "<Open/>") {
            const std::string id = "S-" + std::to_string(++opened_);
            sessions_.insert(id);
            return {200, "text/xml", TestHttpServer::soapAnswer("<Opened><Id>" + id + "</Id></Opened>")};
        }
        if (const std::size_t at = document.find("<Id>"); at != std::string::npos) {
            // 4 is the length of "<Id>". In "<Use><Id>S-1</Id>" the tag stands at 5 and its end
            // tag at 12, so three characters are taken from position 9. Nothing removes an id from
            // sessions_, so a Close is merely echoed and the session stays known.
            const std::string id = document.substr(at + 4, document.find("</Id>") - at - 4);
            if (!sessions_.contains(id))
                return {500, "text/xml",
                        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
                        "<faultcode>S:Client</faultcode><faultstring>unknown session</faultstring></S:Fault>"
                        "</S:Body></S:Envelope>"};
        }
        return {200, "text/xml", TestHttpServer::soapAnswer(document)};
    }

    std::mutex mutex_;
    int opened_ = 0;
    std::set<std::string> sessions_;
    // Declared last, so the mutex and the session data exist before the first request can come in
    // and outlive the server when the object is destroyed.
    TestHttpServer server_;
};

// The name may hold a flow's folder, as in "order/1-open", which is why the parent of the file is
// created rather than just the suite's folder. Empty checks write no file at all.
void writeCase(const QString& folder, const QString& name, const QByteArray& request,
               const QByteArray& expected, const QByteArray& checks = {}) {
    QDir().mkpath(QFileInfo(folder + u'/' + name).absolutePath());
    writeFile(folder + u'/' + name + ".request.xml", request);
    writeFile(folder + u'/' + name + ".expected.xml", expected);
    if (!checks.isEmpty())
        writeFile(folder + u'/' + name + ".checks", checks);
}

struct RunResults {
    RunTotals totals;
    std::map<QString, CaseResult> results;
    std::vector<QString> order;
};

// Runs the suite and gathers results by name and in order of arrival. The callback takes a lock
// because cases may finish on several threads, and a name reported twice fails the test instead of
// silently replacing the earlier result.
RunResults run(const QString& folder, RunSetup setup) {
    RunResults out;
    std::mutex lock;
    out.totals = runCases(listSuite(folder), setup, [&](CaseResult&& result) {
        const std::lock_guard guard(lock);
        EXPECT_FALSE(out.results.contains(result.testCase.name)) << result.testCase.name.toStdString();
        out.order.push_back(result.testCase.name);
        // std::move is only a cast here, so the name is still intact when it is read as the key;
        // the result is moved in the assignment itself.
        out.results[result.testCase.name] = std::move(result);
    });
    return out;
}

QString describe(const CaseResult& result) {
    QString text = verdictName(result.verdict) + u' ' + result.error;
    for (const QString& line : failureLines(result))
        text += u'\n' + line;
    return text;
}

// Each test may run in a process of its own: the service interface is registered for this suite too.
class FlowRun : public testing::Test {
protected:
    static void SetUpTestSuite() { service::registerQevPortalIntf(); }
};

TEST_F(FlowRun, StepsShareTakenValuesAndAFailedStepSkipsTheRestOfItsFlow) {
    SessionServer server;
    QTemporaryDir dir;
    const QString suite = dir.path();
    // A flow that opens a session, uses the id the answer gave twice and closes it.
    writeCase(suite, "order/1-open", "<Open/>", "<Opened><Id/></Opened>", "ignore //Id\nset id //Id\n");
    writeCase(suite, "order/2-use", "<Use><Id>${id}</Id><N>1</N></Use>", "<Use><Id>${id}</Id><N>1</N></Use>",
              "expect //Id=${id}\n");
    // Has no set line of its own: the value taken in step 1 has to last beyond the step right
    // after it.
    writeCase(suite, "order/3-use", "<Use><Id>${id}</Id><N>2</N></Use>", "<Use><Id>${id}</Id><N>2</N></Use>");
    writeCase(suite, "order/4-close", "<Close><Id>${id}</Id></Close>", "<Close><Id>${id}</Id></Close>");
    // A flow whose first step takes nothing: the steps after it are skipped, not sent.
    writeCase(suite, "broken/1-open", "<Open/>", "<Opened><Id/></Opened>", "ignore //Id\nset id //Missing\n");
    writeCase(suite, "broken/2-use", "<Use><Id>${id}</Id></Use>", "<Use><Id>${id}</Id></Use>");
    writeCase(suite, "broken/3-close", "<Close><Id>${id}</Id></Close>", "<Close><Id>${id}</Id></Close>");
    // A case of the suite's own with a value of the run's sources, escaped where it stands.
    writeCase(suite, "plain", "<P a=\"${v}\">${v}</P>", "<P a=\"${v}\">${v}</P>");
    // A step that uses a value no step took, in a flow of its own.
    writeCase(suite, "unset/1-use", "<Use>\n<Id>${id}</Id></Use>", "<Use/>");
    QDir().mkpath(suite + "/environments");
    // Although it looks like a flow, nothing from the environments folder may appear among the
    // results; the size check below would catch it.
    writeCase(suite + "/environments", "notAFlow", "<X/>", "<X/>");

    RunSetup setup;
    setup.address = server.url();
    setup.parallel = 4;
    auto environment =
        std::make_shared<variables::VariableLayer>(variables::ValueOrigin::Environment, "test.env");
    // Holds the characters that need escaping in text and in an attribute. Put in raw, it would
    // leave the request malformed.
    environment->set("v", "a<b & \"c\"");
    setup.variables.setLayer(environment);
    const RunResults outcome = run(suite, setup);

    const std::map<QString, Verdict> expected = {
        {"order/1-open", Verdict::Pass},      {"order/2-use", Verdict::Pass},
        {"order/3-use", Verdict::Pass},       {"order/4-close", Verdict::Pass},
        {"broken/1-open", Verdict::Fail},     {"broken/2-use", Verdict::Skipped},
        {"broken/3-close", Verdict::Skipped}, {"plain", Verdict::Pass},
        {"unset/1-use", Verdict::Error},
    };
    // Comparing sizes catches a result nobody expected, and the loop then catches a missing one.
    // The ASSERT inside it stops before at() would throw.
    ASSERT_EQ(outcome.results.size(), expected.size());
    for (const auto& [name, verdict] : expected) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(outcome.results.contains(name));
        EXPECT_EQ(outcome.results.at(name).verdict, verdict)
            << describe(outcome.results.at(name)).toStdString();
    }
    // The four steps of order and the plain case pass; with one failure, one error and two skipped
    // steps that makes nine.
    EXPECT_EQ(outcome.totals.passed, 5);
    EXPECT_EQ(outcome.totals.failed, 1);
    EXPECT_EQ(outcome.totals.errors, 1);
    EXPECT_EQ(outcome.totals.skipped, 2);
    EXPECT_EQ(outcome.totals.total(), 9);
    EXPECT_EQ(outcome.results.at("broken/1-open").failedChecks,
              QStringList{"set id //Missing: found nothing"});
    EXPECT_EQ(outcome.results.at("broken/2-use").error,
              "Skipped: the step broken/1-open of its flow did not pass");
    EXPECT_EQ(outcome.results.at("unset/1-use").error,
              "Undefined placeholder ${id} at " + suite + "/unset/1-use.request.xml, line 2");

    // A flow's steps ran in their order; the undefined placeholder and the skipped steps sent nothing.
    std::vector<QString> orderSteps;
    // Flows may overlap when four cases run in parallel, so only the order within one flow can be
    // relied on.
    for (const QString& name : outcome.order)
        if (name.startsWith("order/"))
            orderSteps.push_back(name);
    EXPECT_EQ(orderSteps,
              (std::vector<QString>{"order/1-open", "order/2-use", "order/3-use", "order/4-close"}));
    int uses = 0;
    std::set<std::string> ids;
    for (const RecordedRequest& request : server.requests()) {
        EXPECT_EQ(request.body.find("${"), std::string::npos) << request.body;
        if (request.body.find("&lt;Use&gt;") != std::string::npos) {
            ++uses;
            const std::size_t at = request.body.find("&lt;Id&gt;");
            // 10 is the length of "&lt;Id&gt;": the document is still escaped inside the recorded
            // body.
            ids.insert(request.body.substr(at + 10, request.body.find("&lt;/Id&gt;") - at - 10));
        }
    }
    // Both uses come from the order flow. A third would mean that a skipped step or the undefined
    // placeholder had been sent, and a second id that the steps did not share one session.
    EXPECT_EQ(uses, 2);
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(server.requests().size(), 6u); // two opens, two uses, a close, the plain case
}

TEST_F(FlowRun, DataFilesRunOncePerRow) {
    SessionServer server;
    QTemporaryDir dir;
    const QString suite = dir.path();
    // No column is called seq and the test sets no such value, so the run has to supply it.
    writeCase(suite, "row", "<V n=\"${seq}\">${v}</V>", "<V n=\"${seq}\">${v}</V>", "expect //V=${v}\n");
    // The name column labels the results. The second row leaves it empty and falls back to its
    // number, giving row[2]; its quoted field reads as: two, "quoted". The line ends are CRLF on
    // purpose, to be accepted like plain ones.
    writeFile(suite + "/row.data.csv", "name,v\r\nfirst,1\r\n,\"two, \"\"quoted\"\"\"\r\nthird,3\r\n");
    writeCase(suite, "none", "<V>${v}</V>", "<V/>");
    writeFile(suite + "/none.data.csv", "v\n");
    writeCase(suite, "broken", "<V>${v}</V>", "<V>${v}</V>");
    writeFile(suite + "/broken.data.csv", "v\n1\n2,3\n4\n");
    // A flow runs whole for each row of its data.csv.
    writeCase(suite, "flow/1-open", "<Open/>", "<Opened><Id/></Opened>", "ignore //Id\nset id //Id\n");
    writeCase(suite, "flow/2-use", "<Use><Id>${id}</Id><C>${c}</C></Use>",
              "<Use><Id>${id}</Id><C>${c}</C></Use>");
    writeFile(suite + "/flow/data.csv", "c\nx\ny\n");

    RunSetup setup;
    setup.address = server.url();
    setup.parallel = 3;
    const RunResults outcome = run(suite, setup);
    const std::map<QString, Verdict> expected = {
        {"row[first]", Verdict::Pass},     {"row[2]", Verdict::Pass},
        {"row[third]", Verdict::Pass},     {"none", Verdict::Skipped},
        {"broken[1]", Verdict::Pass},      {"broken", Verdict::Error},
        {"flow[1]/1-open", Verdict::Pass}, {"flow[1]/2-use", Verdict::Pass},
        {"flow[2]/1-open", Verdict::Pass}, {"flow[2]/2-use", Verdict::Pass},
    };
    ASSERT_EQ(outcome.results.size(), expected.size());
    for (const auto& [name, verdict] : expected) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(outcome.results.contains(name));
        EXPECT_EQ(outcome.results.at(name).verdict, verdict)
            << describe(outcome.results.at(name)).toStdString();
    }
    EXPECT_EQ(outcome.results.at("none").error,
              "The data file " + suite + "/none.data.csv holds no rows: nothing was run");
    EXPECT_EQ(outcome.results.at("broken").error,
              suite + "/broken.data.csv, line 3: the row has 2 fields, the header 1");
    // The row is part of the name only; the path still leads to the one file that the rows share.
    EXPECT_EQ(outcome.results.at("row[first]").testCase.requestPath(), suite + "/row.request.xml");
    EXPECT_EQ(outcome.results.at("flow[2]/2-use").testCase.requestPath(), suite + "/flow/2-use.request.xml");
    EXPECT_EQ(outcome.totals.skipped, 1);
    EXPECT_EQ(outcome.totals.errors, 1);

    // --data: the file given for the run replaces every case's own.
    writeFile(dir.filePath("given.csv"), "v,c\n7,z\n");
    setup.dataFile = dir.filePath("given.csv");
    const RunResults given = run(suite, setup);
    const std::map<QString, Verdict> withGiven = {
        {"row[1]", Verdict::Pass},
        {"none[1]", Verdict::Fail}, // <V>7</V> is not the <V/> it expects
        {"broken[1]", Verdict::Pass},
        {"flow[1]/1-open", Verdict::Pass},
        {"flow[1]/2-use", Verdict::Pass}};
    ASSERT_EQ(given.results.size(), withGiven.size());
    for (const auto& [name, verdict] : withGiven) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(given.results.contains(name));
        EXPECT_EQ(given.results.at(name).verdict, verdict) << describe(given.results.at(name)).toStdString();
    }
}

TEST_F(FlowRun, SecretsAreMaskedInWhatARunReports) {
    SessionServer server;
    QTemporaryDir dir;
    const QString suite = dir.path();
    // The answer echoes the secret; the expected document does not hold it, so the difference shows it.
    writeCase(suite, "echo", "<T>${token}</T>", "<T>other</T>");
    // The documents agree here, so the failure comes from the expect line alone and tests the
    // masking of a check's message.
    writeCase(suite, "expect", "<T>${token}</T>", "<T>${token}</T>", "expect //T=wrong ${token}\n");
    RunSetup setup;
    setup.address = server.url();
    auto environment =
        std::make_shared<variables::VariableLayer>(variables::ValueOrigin::Environment, "ci.env");
    // The last argument marks the value as secret. The ampersand makes its escaped form differ
    // from the plain one.
    environment->set("token", "s3cr&t", true);
    setup.variables.setLayer(environment);
    const RunResults outcome = run(suite, setup);
    ASSERT_EQ(outcome.results.size(), 2u);
    // Sent as it is.
    bool sent = false;
    // Escaped twice on the way out: s3cr&t is s3cr&amp;t within the document, and the document is
    // itself text in the envelope, giving s3cr&amp;amp;t.
    for (const RecordedRequest& request : server.requests())
        sent = sent || request.body.find("s3cr&amp;amp;t") != std::string::npos;
    EXPECT_TRUE(sent);
    const CaseResult& echo = outcome.results.at("echo");
    ASSERT_EQ(echo.verdict, Verdict::Fail) << describe(echo).toStdString();
    ASSERT_EQ(echo.differences.size(), 1u);
    EXPECT_EQ(echo.differences[0].second, QString::fromUtf16(u"••••"));
    // Looks for the part before the ampersand, so a leak is found whether the answer holds the
    // value escaped or plain.
    EXPECT_FALSE(echo.answer.contains("s3cr")) << echo.answer.toStdString();
    const CaseResult& expect = outcome.results.at("expect");
    ASSERT_EQ(expect.verdict, Verdict::Fail) << describe(expect).toStdString();
    for (const QString& line : failureLines(expect)) {
        EXPECT_FALSE(line.contains("s3cr")) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf16(u"••••"))) << line.toStdString();
    }
}

TEST_F(FlowRun, ShardsKeepAFlowTogether) {
    QTemporaryDir dir;
    // Six cases but four units, since the steps of f belong together: a, f, g and z.
    for (const char* name : {"a", "f/1", "f/2", "f/3", "g/1", "z"})
        writeCase(dir.path(), name, "<X/>", "<X/>");
    std::vector<QString> all;
    for (int k = 1; k <= 2; ++k) {
        QStringList names;
        for (const SuiteCase& c : shardCases(listSuite(dir.path()), k, 2))
            names << c.name;
        all.insert(all.end(), names.begin(), names.end());
        // The units alternate between the shards, a and g to the first, f and z to the second.
        // Dealing out single cases instead would split f, and its later steps would lack the
        // values taken earlier.
        EXPECT_EQ(names, k == 1 ? QStringList({"a", "g/1"}) : QStringList({"f/1", "f/2", "f/3", "z"}));
    }
    // With the exact lists above, six names in total mean that no case is lost or run by both
    // shards.
    EXPECT_EQ(all.size(), 6u);
}

} // namespace
