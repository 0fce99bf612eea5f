// The record of a call, over both transports against servers started here: each way a call ends,
// with what went out and came back as the servers saw it and as "tmp.xml" holds it.
#include "service/CallSession.h"
#include "service/ErrorDocument.h"
#include "service/QevPortalIntf.h"
#include "support/StallingServers.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace qev;
using namespace qev::service;
using namespace qev::test;

namespace {

const QString kRequest = QStringLiteral("<Q>Pošlji čez žico</Q>");
const std::string kAnswer = TestHttpServer::soapAnswer("<Response><Status>accepted</Status></Response>");
const std::string kFault =
    "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
    "<faultcode>S:Server</faultcode><faultstring>not served</faultstring></S:Fault>"
    "</S:Body></S:Envelope>";

class CallSessionTest : public testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        registerQevPortalIntf();
        SendCall::initialiseLibraries();
    }
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        writeFile(folder.filePath(QStringLiteral("page.xslt")), markingStylesheet("V1"));
    }

    bool ssl() const { return GetParam(); }
    QString page() const { return ssl() ? QStringLiteral("Order") : freeTextPageName(); }
    CallSession::Setup setup(const QString& address) const {
        return {
            address, ssl(), page(), folder.filePath(QStringLiteral("page.xslt")), true, folder.path() + u'/'};
    }
    QByteArray tmpXml() const { return readFile(folder.filePath(QStringLiteral("tmp.xml"))); }

    // The call in place, as the command line makes it; the record when it finished. `running` holds
    // the session while it runs.
    CallRecord runCall(const QString& address, std::atomic<CallSession*>* running = nullptr) {
        CallSession session(setup(address), {});
        bool finished = false;
        QObject::connect(&session, &CallSession::finished, [&] { finished = true; });
        if (running)
            *running = &session;
        session.run([] { return kRequest; });
        if (running)
            *running = nullptr;
        EXPECT_TRUE(finished);
        return session.record();
    }

    // What every record holds whatever its end.
    void expectCommonParts(const CallRecord& record, const QString& address, const QDateTime& before) {
        EXPECT_EQ(record.address, address);
        EXPECT_EQ(record.ssl, ssl());
        EXPECT_EQ(record.page, page());
        EXPECT_EQ(record.requestText, kRequest);
        EXPECT_EQ(record.started.timeSpec(), Qt::UTC);
        EXPECT_GE(record.started, before);
        EXPECT_LE(record.started.addMSecs(record.durationMs), QDateTime::currentDateTimeUtc());
        EXPECT_EQ(record.responseDocument, tmpXml()) << "as \"tmp.xml\" holds it";
        EXPECT_EQ(record.bytesSent, record.requestEnvelope.size());
    }

    QTemporaryDir folder;
};

std::string bytesOf(const SharedBytes& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

TEST_P(CallSessionTest, AnswerAndFaultRecordBothEnvelopesAsTheServerSawThem) {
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
        TestHttpServer server([&c](const RecordedRequest&) { return c.response; });
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const CallRecord record = runCall(server.url());

        expectCommonParts(record, server.url(), before);
        EXPECT_EQ(record.end, c.end);
        EXPECT_EQ(record.message, c.message);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(bytesOf(record.requestEnvelope), server.requests()[0].body);
        if (c.end == CallEnd::Answer) {
            EXPECT_EQ(bytesOf(record.responseEnvelope), c.response.body);
            EXPECT_EQ(record.bytesReceived, static_cast<qint64>(c.response.body.size()));
            EXPECT_EQ(elementText(folder.filePath(QStringLiteral("tmp.xml")), "Status"),
                      QStringLiteral("accepted"));
        } else {
            EXPECT_EQ(elementText(folder.filePath(QStringLiteral("tmp.xml")), "ErrorMessage"), c.message);
        }
        if (c.end == CallEnd::Fault) {
            EXPECT_EQ(bytesOf(record.responseEnvelope), c.response.body);
        }
    }
}

TEST_P(CallSessionTest, FailureAndCancelRecordWhatWentOut) {
    // Nothing listens: the envelope was made, nothing came back.
    const int closed = TestHttpServer().port();
    const QString refused = QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(closed);
    QDateTime before = QDateTime::currentDateTimeUtc();
    const CallRecord failed = runCall(refused);
    expectCommonParts(failed, refused, before);
    EXPECT_EQ(failed.end, CallEnd::Failure);
    EXPECT_FALSE(failed.message.isEmpty());
    EXPECT_EQ(elementText(folder.filePath(QStringLiteral("tmp.xml")), "ErrorMessage"), failed.message);
    EXPECT_TRUE(bytesOf(failed.requestEnvelope).find("&lt;Q&gt;Pošlji čez žico&lt;/Q&gt;") !=
                std::string::npos);
    EXPECT_TRUE(failed.responseEnvelope.isEmpty());
    EXPECT_EQ(failed.bytesReceived, 0);

    // Given up from another thread while the server holds its answer.
    StallingHttpServer held(StallingHttpServer::Mode::Hold, kAnswer);
    std::atomic<CallSession*> running{nullptr};
    CallRecord cancelled;
    before = QDateTime::currentDateTimeUtc();
    std::thread caller([&] { cancelled = runCall(held.url(), &running); });
    for (int i = 0; i < 6000 && (held.requests() == 0 || !running.load()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(running.load(), nullptr);
    running.load()->abort();
    caller.join();
    expectCommonParts(cancelled, held.url(), before);
    EXPECT_EQ(cancelled.end, CallEnd::Cancelled);
    EXPECT_EQ(cancelled.message, QStringLiteral("The call was cancelled"));
    EXPECT_EQ(elementText(folder.filePath(QStringLiteral("tmp.xml")), "ErrorMessage"), cancelled.message);
    EXPECT_TRUE(bytesOf(cancelled.requestEnvelope).find("&lt;Q&gt;Pošlji čez žico&lt;/Q&gt;") !=
                std::string::npos);
    EXPECT_TRUE(cancelled.responseEnvelope.isEmpty());
    EXPECT_EQ(cancelled.bytesReceived, 0);
}

INSTANTIATE_TEST_SUITE_P(BothTransports, CallSessionTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("SslPodpora") : std::string("Default");
                         });
