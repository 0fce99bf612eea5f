// The call object over both transports against servers started here: each way a call ends, with what
// went out and came back as the servers saw it and as "tmp.xml" holds it; the failures of every step
// of the call as its error document; calls on plain threads at once; a stop from another thread.
#include "service/Call.h"
#include "platform/work/BackgroundWork.h"
#include "service/ErrorDocument.h"
#include "service/QevPortalIntf.h"
#include "support/RawHttpServer.h"
#include "support/StallingServers.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

using namespace qev;
using namespace qev::service;
using namespace qev::test;

namespace {

// Holds markup and letters outside ASCII, so a mistake in escaping or in the UTF-8 encoding shows
// up in the envelope that the tests compare.
const QString kRequest = QStringLiteral("<Q>Pošlji čez žico</Q>");
const std::string kAnswer = TestHttpServer::soapAnswer("<Response><Status>accepted</Status></Response>");
// The fault string is what the call has to report as its message when the transport reads the
// fault.
const std::string kFault =
    "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
    "<faultcode>S:Server</faultcode><faultstring>not served</faultstring></S:Fault>"
    "</S:Body></S:Envelope>";

// Runs each test once for either transport, chosen by the bool parameter. Every test gets a fresh
// temporary folder with a stylesheet, which the calls are set up to use and in which they leave
// "tmp.xml".
class CallTest : public testing::TestWithParam<bool> {
protected:
    // Runs once before the first test of the suite, so the service interface and the libraries are
    // ready before any call is made.
    static void SetUpTestSuite() {
        registerQevPortalIntf();
        Call::initialiseLibraries();
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps gtest from running the test body, which could do nothing
        // useful without a folder.
        ASSERT_TRUE(folder.isValid());
        writeFile(folder.filePath(QStringLiteral("page.xslt")), markingStylesheet("V1"));
    }

    bool ssl() const { return GetParam(); }
    QString page() const { return ssl() ? QStringLiteral("Order") : freeTextPageName(); }
    // The values are matched to the members of CallSetup by position, so their order has to follow
    // that type. The folder is passed with a trailing slash, and it is the one in which tmpXml
    // looks for the result.
    CallSetup setup(const QString& address) const {
        return {
            address, ssl(), page(), folder.filePath(QStringLiteral("page.xslt")), true, folder.path() + u'/'};
    }
    // Reads the file anew on each use, so it shows the latest call only. A record has to be
    // compared before the next call in the same folder replaces the file.
    QByteArray tmpXml() const { return readFile(folder.filePath(QStringLiteral("tmp.xml"))); }

    // The call in place, as the command line makes it, until it ends or `stop` is asked; the record.
    CallRecord runCall(const QString& address, std::stop_token stop = {}) {
        // The default stop token belongs to no stop source, so such a call can only end by itself.
        Call call(setup(address));
        return call.run(kRequest, std::move(stop)).record;
    }

    // What every record holds whatever its end.
    void expectCommonParts(const CallRecord& record, const QString& address, const QDateTime& before) {
        EXPECT_EQ(record.address, address);
        EXPECT_EQ(record.ssl, ssl());
        EXPECT_EQ(record.page, page());
        EXPECT_EQ(record.requestText, kRequest);
        EXPECT_EQ(record.started.timeSpec(), Qt::UTC);
        // The caller takes "before" immediately ahead of the call, which gives the start time a
        // lower limit.
        EXPECT_GE(record.started, before);
        // Start plus duration may not lie in the future. This limits the duration from above
        // without fixing a value that would depend on the machine.
        EXPECT_LE(record.started.addMSecs(record.durationMs), QDateTime::currentDateTimeUtc());
        EXPECT_EQ(record.responseDocument, tmpXml()) << "as \"tmp.xml\" holds it";
        // Counts the envelope alone, without the HTTP headers that went out with it.
        EXPECT_EQ(record.bytesSent, record.requestEnvelope.size());
    }

    // A member of the fixture, of which gtest makes a new one for each test, so tests do not see
    // each other's "tmp.xml".
    QTemporaryDir folder;
};

// The length is passed explicitly, so a zero byte in the envelope would not cut the copy short.
std::string bytesOf(const SharedBytes& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

// Sends one request to a server that replies with a prepared response, once with an answer and
// once with a fault, and compares the record with what the server received and sent.
TEST_P(CallTest, AnswerAndFaultRecordBothEnvelopesAsTheServerSawThem) {
    struct Case {
        const char* what;
        CannedResponse response;
        CallEnd end;
        QString message;
    };
    // The Nx client ends a call answered under status 500 with its status line, never reading it.
    const std::vector<Case> cases = {
        {"answer", {200, "text/xml", kAnswer}, CallEnd::Answer, {}},
        {"fault",
         {500, "text/xml", kFault},
         ssl() ? CallEnd::Failure : CallEnd::Fault,
         ssl() ? QStringLiteral("HTTP/1.1 500 Internal Server Error") : QStringLiteral("not served")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case, so its list of requests starts empty. The handler refers to
        // c, which lives until the end of this pass of the loop, as the server does.
        TestHttpServer server([&c](const RecordedRequest&) { return c.response; });
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const CallRecord record = runCall(server.url());

        expectCommonParts(record, server.url(), before);
        EXPECT_EQ(record.end, c.end);
        EXPECT_EQ(record.message, c.message);
        // Exactly one request shows that nothing was sent twice, and has to hold before the first
        // entry is read.
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(bytesOf(record.requestEnvelope), server.requests()[0].body);
        if (c.end == CallEnd::Answer) {
            EXPECT_EQ(bytesOf(record.responseEnvelope), c.response.body);
            // Like bytesSent, this counts the body of the response and not its headers.
            EXPECT_EQ(record.bytesReceived, static_cast<qint64>(c.response.body.size()));
            EXPECT_EQ(elementText(folder.filePath(QStringLiteral("tmp.xml")), "Status"),
                      QStringLiteral("accepted"));
        } else {
            // For both other ends the document in "tmp.xml" is an error document, and its message
            // is the one in the record.
            EXPECT_EQ(elementText(folder.filePath(QStringLiteral("tmp.xml")), "ErrorMessage"), c.message);
        }
        // Narrower than the branch above: over the SSL transport the same response ends as a
        // Failure, for which no response envelope is expected.
        if (c.end == CallEnd::Fault) {
            EXPECT_EQ(bytesOf(record.responseEnvelope), c.response.body);
        }
    }
}

// Two ways to end without a response: no connection at all, and a stop while waiting. In both the
// record still has to hold the request envelope, as it was made before the call ended.
TEST_P(CallTest, FailureAndCancelRecordWhatWentOut) {
    // Nothing listens: the envelope was made, nothing came back.
    const int closed = TestHttpServer().port();
    // The server that supplied the port was a temporary and is already gone, so a connection to
    // this address is refused.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(closed);
    QDateTime before = QDateTime::currentDateTimeUtc();
    const CallRecord failed = runCall(refused);
    expectCommonParts(failed, refused, before);
    EXPECT_EQ(failed.end, CallEnd::Failure);
    EXPECT_FALSE(failed.message.isEmpty());
    EXPECT_EQ(elementText(folder.filePath(QStringLiteral("tmp.xml")), "ErrorMessage"), failed.message);
    // The request travels as text inside the envelope, so its angle brackets arrive escaped, while
    // the accented letters stay as plain UTF-8.
    EXPECT_TRUE(bytesOf(failed.requestEnvelope).find("&lt;Q&gt;Pošlji čez žico&lt;/Q&gt;") !=
                std::string::npos);
    EXPECT_TRUE(failed.responseEnvelope.isEmpty());
    EXPECT_EQ(failed.bytesReceived, 0);

    // Given up from another thread while the server holds its answer.
    StallingHttpServer held(StallingHttpServer::Mode::Hold, kAnswer);
    std::stop_source stop;
    CallRecord cancelled;
    before = QDateTime::currentDateTimeUtc();
    // The call blocks its thread, so it runs on one of its own and leaves this one free to ask for
    // the stop. "cancelled" is written there and read here only after the join.
    std::thread caller([&] { cancelled = runCall(held.url(), stop.get_token()); });
    // Waits up to 6000 times 10 ms, one minute, for the request to reach the server. Stopping
    // earlier could end the call before anything was sent, which is a different case.
    for (int i = 0; i < 6000 && held.requests() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(held.requests(), 0);
    stop.request_stop();
    caller.join();
    expectCommonParts(cancelled, held.url(), before);
    EXPECT_EQ(cancelled.end, CallEnd::Cancelled);
    EXPECT_EQ(cancelled.message, QStringLiteral("The call was cancelled"));
    EXPECT_EQ(elementText(folder.filePath(QStringLiteral("tmp.xml")), "ErrorMessage"), cancelled.message);
    EXPECT_TRUE(bytesOf(cancelled.requestEnvelope).find("&lt;Q&gt;Pošlji čez žico&lt;/Q&gt;") !=
                std::string::npos);
    // The server took the request but held back its answer, so not a byte of a response may be
    // recorded.
    EXPECT_TRUE(cancelled.responseEnvelope.isEmpty());
    EXPECT_EQ(cancelled.bytesReceived, 0);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, CallTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             // The names replace the default index in the test name, so a failure
                             // tells which transport it belongs to. gtest accepts only letters,
                             // digits and underscores here.
                             return info.param ? std::string("SslPodpora") : std::string("Default");
                         });

// --- Without files, as the command line and the suites call ---------------------------------------

namespace {

// Calls set up with little more than an address, so results are read from the record in memory
// instead of from a folder.
class CallWithoutFilesTest : public testing::Test {
protected:
    // Repeats the set-up of the other suite, since a test filter may run either suite alone.
    static void SetUpTestSuite() {
        registerQevPortalIntf();
        Call::initialiseLibraries();
    }
    // Over a default transport of its own, no files; the error document's message.
    static QString errorMessageOf(const CallResult& result) {
        return elementIn(result.record.responseDocument, "ErrorMessage");
    }
    // Finds the first element of that name without attributes or child elements and undoes the
    // escaping. An absent element and an empty one both come back as an empty string. "&amp;" is
    // replaced last: otherwise "&amp;lt;" would turn into "&lt;" and then wrongly into "<".
    static QString elementIn(const QByteArray& document, const char* name) {
        const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
        const auto match = element.match(QString::fromUtf8(document));
        return match.hasMatch() ? match.captured(1)
                                      .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                                      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                                      .replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                                : QString();
    }
};

// A transport that fails to hand out the service.
class NoServiceTransport : public CallTransport {
public:
    void setUrl(const QString&) override {}
    // The message holds markup characters on purpose, so the test also shows that they survive the
    // way into the error document and back.
    IntfPtr<DUVORuvozu> service() override { throw Exception(QStringLiteral("no <service> & no call")); }
};

} // namespace

// Eight threads make five calls each to one server. Every request carries the number of its thread
// and the server echoes it, so an answer that reached the wrong caller would be noticed.
TEST_F(CallWithoutFilesTest, CallsOnPlainThreadsAtOnceAreIndependent) {
    TestHttpServer server([](const RecordedRequest& request) {
        std::smatch id;
        std::regex_search(request.body, id, std::regex("caller-[0-9]+"));
        return CannedResponse{200, "text/xml",
                              TestHttpServer::soapAnswer("<Response><Id>" + id.str() + "</Id></Response>")};
    });
    constexpr int kCallers = 8;
    constexpr int kCallsEach = 5;
    // Sized in advance and never resized while the threads run. Each thread appends only to its
    // own inner list, so no lock is needed.
    std::vector<std::vector<QByteArray>> answers(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        // i is captured by value because the loop changes it while the threads are running; the
        // rest is shared by reference.
        callers.emplace_back([&, i] {
            for (int n = 0; n < kCallsEach; ++n)
                answers[static_cast<std::size_t>(i)].push_back(
                    sendRequest({server.url()}, QStringLiteral("caller-%1").arg(i)).responseDocument());
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    for (int i = 0; i < kCallers; ++i) {
        ASSERT_EQ(answers[static_cast<std::size_t>(i)].size(), static_cast<std::size_t>(kCallsEach));
        for (const QByteArray& answer : answers[static_cast<std::size_t>(i)])
            EXPECT_TRUE(
                answer.contains(QStringLiteral("<Response><Id>caller-%1</Id></Response>").arg(i).toUtf8()))
                << answer.toStdString();
    }
    // Eight times five calls make 40 requests, so none was lost or repeated.
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kCallers * kCallsEach));
}

TEST_F(CallWithoutFilesTest, AStopWhileTheAnswerTricklesGivesTheCancelDocument) {
    StallingHttpServer server(StallingHttpServer::Mode::Trickle, "<never/>", 60000);
    std::stop_source stop;
    CallResult result;
    // Made here and not inside the thread, so that this thread can read bytesReceived while the
    // other one runs the call.
    Call call({server.url()});
    std::thread caller([&] { result = call.run(QStringLiteral("x"), stop.get_token()); });
    // Given up once the first bytes of the body have come, read while the call runs.
    for (int i = 0; i < 3000 && call.bytesReceived() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Shows that part of the body had arrived, so the stop falls in the middle of reading an
    // answer and not before it.
    ASSERT_GT(call.bytesReceived(), 0);
    stop.request_stop();
    caller.join();
    EXPECT_EQ(result.record.end, CallEnd::Cancelled);
    // A cancelled call is not a failure in this sense: it has a record and an error document like
    // other calls that ended.
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(errorMessageOf(result), QStringLiteral("The call was cancelled"));
    EXPECT_EQ(result.message(), QStringLiteral("The call was cancelled"));
}

TEST_F(CallWithoutFilesTest, OffTheThreadThatWaitsTheWaitIsBoundedAndEndsOnceTheCallIsGivenUp) {
    // QCoreApplication keeps references to argc and argv, so they have to live as long as it does.
    // All of them are static and last until the program ends.
    static int argc = 1;
    static char name[] = "test_call";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    StallingHttpServer server(StallingHttpServer::Mode::Hold, TestHttpServer::soapAnswer("<late/>"));
    QObject receiver;
    std::optional<CallResult> delivered;
    {
        // The inner block limits the life of the background work, while "receiver" and
        // "delivered", which it refers to, are declared outside and outlive it.
        work::BackgroundWork work(&receiver);
        EXPECT_TRUE(work.waitUntilIdle(std::chrono::milliseconds(0))) << "nothing started yet";
        // Shared with the job that runs on the other thread, which keeps the call alive for as
        // long as the job holds it.
        auto call = std::make_shared<Call>(CallSetup{server.url()});
        // The request text is supplied on this thread before the job starts; the job then only
        // sends.
        call->prepare([] { return QStringLiteral("x"); });
        work.run<CallResult>([call](std::stop_token stop) { return call->send(stop); },
                             [&](CallResult result) { delivered = std::move(result); });
        // The server holds the answer: the wait gives up at its limit while the call goes on.
        EXPECT_FALSE(work.waitUntilIdle(std::chrono::milliseconds(50)));
        work.stop();
        // Five minutes is an upper limit, not a delay: the wait returns as soon as the stopped
        // call has ended.
        EXPECT_TRUE(work.waitUntilIdle(std::chrono::minutes(5)));
        // Being idle does not mean that the result has been handed over. It arrives through the
        // event loop of this thread, so events have to be processed before "delivered" is filled.
        for (int i = 0; i < 5 && !delivered; ++i)
            QCoreApplication::processEvents();
    }
    ASSERT_TRUE(delivered.has_value());
    EXPECT_EQ(delivered->record.end, CallEnd::Cancelled);
    EXPECT_EQ(errorMessageOf(*delivered), QStringLiteral("The call was cancelled"));
}

// Each row breaks the call at a different step: connecting, the address, the server's fault,
// making the request text, checking it, reading the response, and the HTTP status. The outcome has
// the same form each time, an error document with code 2000 and the message of that step.
TEST_F(CallWithoutFilesTest, FailuresOfEveryCallStepBecomeTheErrorDocument) {
    struct Case {
        QString address;
        // May be empty, as in the row whose address is refused, or may throw, as in the row where
        // making the text fails.
        std::function<QString()> requestText;
        QString message;
    };
    TestHttpServer fault([](const RecordedRequest&) {
        return CannedResponse{
            500, "text/xml",
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
            "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>a &lt;b&gt; &amp; "
            "c</faultstring>"
            "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>"};
    });
    // A million opening tags that are never closed. The reader has to give up at its depth limit
    // of 256 with a message, instead of following the nesting down until the stack is exhausted.
    TestHttpServer deepFault([](const RecordedRequest&) {
        std::string deep;
        for (int i = 0; i < 1000000; ++i)
            deep += "<a>";
        return CannedResponse{
            500, "text/xml",
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
            "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" +
                deep};
    });
    RawHttpServer controlCharacter([](const std::string&) {
        // The literal is split after \x01 because F is a hexadecimal digit: written in one piece,
        // the escape would swallow it. The expected message shows the byte as the visible text
        // \x01.
        return std::string("HTTP/1.1 404 Not\x01"
                           "Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    const std::vector<Case> cases{
        {QStringLiteral("http://127.0.0.1:1/soap/DUvoRuvozu"), [] { return QStringLiteral("abc"); },
         QStringLiteral("Connection refused - URL:http://127.0.0.1:1/soap/DUvoRuvozu - "
                        "SOAPAction:urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse")},
        {QStringLiteral("ftp://host/x"),
         {},
         QStringLiteral("Invalid url 'ftp://host/x' - only supports 'http' and 'https' schemes")},
        {fault.url(), [] { return QStringLiteral("abc"); }, QStringLiteral("a <b> & c")},
        {fault.url(), []() -> QString { throw Exception(QStringLiteral("no field <x> & y")); },
         QStringLiteral("no field <x> & y")},
        // Refused before anything is sent.
        {fault.url(), [] { return QStringLiteral("<a>x</a>\r\n\u001A"); },
         QStringLiteral(
             "The request holds the character U+001A at line 2, column 1, which XML does not allow; it "
             "was not sent")},
        {deepFault.url(), [] { return QStringLiteral("abc"); },
         QStringLiteral("line 1: Elements are nested more than 256 levels deep")},
        {controlCharacter.url(), [] { return QStringLiteral("abc"); },
         QStringLiteral("Not\\x01Found (404) - '%1'").arg(controlCharacter.url())},
    };
    for (const auto& c : cases) {
        Call call({c.address});
        call.prepare(c.requestText);
        const CallResult result = call.send({});
        EXPECT_EQ(elementIn(result.record.responseDocument, "ErrorCode"), QStringLiteral("2000"));
        // The refused connection's message starts with the system's words.
        if (c.address.contains(QStringLiteral("127.0.0.1:1/"))) {
            // Compares only from " - URL:" onwards, because the words before it differ between
            // systems.
            const QString suffix = c.message.mid(c.message.indexOf(QStringLiteral(" - URL:")));
            EXPECT_TRUE(errorMessageOf(result).endsWith(suffix)) << errorMessageOf(result).toStdString();
        } else {
            EXPECT_EQ(errorMessageOf(result), c.message) << c.address.toStdString();
        }
        EXPECT_EQ(result.message(), result.record.message);
        EXPECT_FALSE(result.answered());
    }
    // Three rows use this server, but only the one with a valid request text may reach it.
    EXPECT_EQ(fault.requests().size(), 1u); // the request assembly failed before anything was sent
}

// Contrasts two faults of a transport: one that exists but cannot supply its service still makes a
// call with a record, while a missing one means there was no call to record.
TEST_F(CallWithoutFilesTest, ATransportWithoutTheServiceBecomesTheErrorDocumentAndASetUpFailureIsNoCall) {
    CallTransports transports;
    transports.makeSsl = [] {
        return std::make_unique<NoServiceTransport>();
    };
    CallSetup setup{QStringLiteral("http://127.0.0.1:1/")};
    // Selects the SSL transport, so the factory set above is the one that is asked.
    setup.ssl = true;
    const CallResult result = sendRequest(setup, {}, {}, transports);
    EXPECT_EQ(errorMessageOf(result), QStringLiteral("no <service> & no call"));
    EXPECT_EQ(result.record.end, CallEnd::Failure);

    // No transport at all: nothing is sent, no record, the failure says why.
    transports.makeSsl = [] {
        return std::unique_ptr<CallTransport>();
    };
    const CallResult none = sendRequest(setup, {}, {}, transports);
    ASSERT_TRUE(none.failure);
    EXPECT_EQ(none.message(), QStringLiteral("The SSL transport is not available in this build"));
    // The record is still in its default state, which tells this outcome from a call that was made
    // and failed.
    EXPECT_TRUE(none.record.address.isEmpty());
    EXPECT_TRUE(none.responseDocument().isEmpty());
}

TEST_F(CallWithoutFilesTest, AKeptTransportsServiceReferenceIsReleasedAlsoWhenTheAnswerIsNoXml) {
    // The envelope is well formed and only the text inside it is not XML, so the transport
    // succeeds and the trouble starts when the answer is used.
    TestHttpServer server([](const RecordedRequest&) {
        return CannedResponse{200, "text/xml", TestHttpServer::soapAnswer("not xml")};
    });
    QObject owner;
    auto* rio = new soap::HttpRio(&owner);
    // The count before any call is the measure: a reference that a call failed to give back would
    // leave it higher afterwards.
    const int before = rio->refCount();
    CallTransports kept;
    kept.kept = rio;
    const CallResult notXml = sendRequest({server.url()}, QString(), {}, kept);
    EXPECT_TRUE(notXml.failure) << "an answer that is no XML is a failure outside the call";
    // The exchange with the server did end with an answer, and the record says so even though the
    // result as a whole is a failure.
    EXPECT_EQ(notXml.record.end, CallEnd::Answer);
    EXPECT_TRUE(notXml.responseDocument().isEmpty());
    EXPECT_EQ(rio->refCount(), before);
    // The same check for a call that ends with a refused connection, where the reference has to be
    // released on the error path.
    sendRequest({QStringLiteral("http://127.0.0.1:1/")}, QString(), {}, kept);
    EXPECT_EQ(rio->refCount(), before);
}
