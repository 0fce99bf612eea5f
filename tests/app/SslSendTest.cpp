// "Pošlji" with "SSL podpora" ticked: the per-call Nx transport to plain and encrypted addresses,
// the loading messages of the first encrypted call of a run, and the trusted roots in "Zevora1.pfx"
// of the current folder. Each test runs in a process of its own, so OpenSSL starts unloaded.
#include "WindowFixture.h"

#include "DemoServer.h"
#include "platform/soap/HttpRio.h"
#include "platform/ui/Memo.h"
#include "ssl/CurrentFolder.h"
#include "ssl/TestPki.h"
#include "support/StallingServers.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace qev;
using namespace qev::test;

namespace {

// Presses the window's send button with SSL ticked and judges each call by what the server got,
// what tmp.xml holds and what the prompter showed. The set-up fills in the request text, so a test
// has to add little more than an address. The encrypted tests switch the current folder first,
// then start a TLS server or place the root file, enter the address and send. Whether the folder
// given to startTlsDemo is also the current one decides if the client finds its trusted roots. The
// refused cases take the same path and vary just the certificate and the host name.
class SslSendTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        cbSSL(*window)->setChecked(true);
        mCustom(*window)->setText(QString::fromUtf8(readFile(demoSourcePath("requests/CustomerQuery.xml"))));
    }
    void send() { sendAndWait(); }
    QString answerText(const char* element) const { return elementText(path("tmp.xml"), element); }

    // The demo service over TLS with a certificate of the test's own CA; the CA is the trusted
    // root file of the folder `trusting`.
    std::unique_ptr<RunningDemo> startTlsDemo(ServerCert which, const QString& trusting) {
        const CertFiles files = pki.server(which);
        // The CA file is copied as it is; nothing converts it to suit the .pfx name. QFile::copy
        // does not replace an existing file, so a folder keeps the first root file it was given.
        QFile::copy(pki.caPem(), trusting + QStringLiteral("/Zevora1.pfx"));
        // The byte arrays from toUtf8() live until the end of this full expression, so the
        // pointers stay valid while the server's constructor reads the files.
        return std::make_unique<RunningDemo>(std::make_unique<httplib::SSLServer>(
            files.chain.toUtf8().constData(), files.key.toUtf8().constData()));
    }
    QString httpsUrl(int port, const char* host = "127.0.0.1") const {
        return QStringLiteral("HTTPS://%1:%2/soap/DUvoRuvozu").arg(QLatin1String(host)).arg(port);
    }

    QTemporaryDir pkiDir;
    // Built from the path of pkiDir, so it must stay declared after it: members are initialised in
    // the order of their declaration.
    TestPki pki{pkiDir.path()};
    QTemporaryDir workDir; // the current folder the client runs in
};

TEST_F(SslSendTest, PlainAddressGoesOverTheNxClientAndItsAnswerSwitchesTheDefaultTransport) {
    TestHttpServer server(answering("<Response><Status>accepted</Status></Response>"));
    eServer(*window)->setText(server.url());
    memoRequest(*window)->setText(QStringLiteral("kept"));
    send();

    // An assertion that ends the test, because the next line indexes the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest nx = server.requests()[0];
    EXPECT_EQ(nx.header("SOAPAction"), "\"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\"");
    EXPECT_EQ(nx.header("Content-Type"), "text/xml");
    EXPECT_EQ(nx.header("User-Agent"), "QEV SOAP 1.2");
    EXPECT_EQ(nx.header("Accept-Charset"), "utf-8");
    // The request document travels as escaped text inside the SOAP envelope, hence &lt; in place
    // of the bracket.
    EXPECT_NE(nx.body.find("&lt;CustomerId&gt;C-1001&lt;/CustomerId&gt;"), std::string::npos);
    EXPECT_EQ(answerText("Status"), QStringLiteral("accepted"));
    // This transport's own envelope, not the text left from before the click.
    EXPECT_TRUE(memoRequest(*window)->text().contains(
        QStringLiteral("&lt;CustomerId&gt;C-1001&lt;/CustomerId&gt;")));
    EXPECT_TRUE(memoResponse(*window)->text().contains(QStringLiteral("PrepareResponseResponse")));
    EXPECT_TRUE(prompter.messages.isEmpty()) << "no TLS, so no loading messages";
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'|').toStdString();

    // The same address is used again with SSL unticked. The Content-Type tells the two transports
    // apart: plain text/xml before, text/xml with a quoted charset now.
    cbSSL(*window)->setChecked(false);
    send();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].header("Content-Type"), "text/xml; charset=\"utf-8\"");
}

TEST_F(SslSendTest, FaultUnder500FailsWithTheStatusLine) {
    // The body is a well-formed SOAP fault whose text is "not this". The error message expected
    // below is the HTTP status line, so a client that took the faultstring instead would fail
    // here.
    TestHttpServer server([](const RecordedRequest&) {
        return CannedResponse{
            500, "text/xml",
            "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
            "<faultcode>S:Server</faultcode><faultstring>not this</faultstring></S:Fault>"
            "</S:Body></S:Envelope>"};
    });
    eServer(*window)->setText(server.url());
    send();
    EXPECT_EQ(answerText("ErrorCode"), QStringLiteral("2000"));
    EXPECT_EQ(answerText("ErrorMessage"), QStringLiteral("HTTP/1.1 500 Internal Server Error"));
}

TEST_F(SslSendTest, FirstEncryptedCallShowsTheLoadingMessagesAndGetsTheAnswer) {
    CurrentFolder current(workDir.path());
    const auto demo = startTlsDemo(ServerCert::Good, workDir.path());
    eServer(*window)->setText(httpsUrl(demo->port()));
    send();
    // The count is asserted before first() and last(), which need a list that is not empty.
    ASSERT_EQ(prompter.messages.size(), 21) << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(prompter.messages.first(), QStringLiteral("#002 - LoadSSLOpenHeaders"));
    EXPECT_EQ(prompter.messages.last(), QStringLiteral("@NxSSLCtxSetClientCAList =-1"));
    EXPECT_EQ(answerText("RequestType"), QStringLiteral("CustomerQuery"));
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'|').toStdString();

    // The libraries stay loaded for the rest of the run: the next encrypted call shows nothing.
    QFile::remove(path("tmp.xml"));
    // With the first answer's file removed, the RequestType read below can only come from this
    // second call. The prompter's list is not cleared, so a count still at 21 means no new
    // message.
    send();
    EXPECT_EQ(prompter.messages.size(), 21);
    EXPECT_EQ(answerText("RequestType"), QStringLiteral("CustomerQuery"));
}

TEST_F(SslSendTest, EscDuringTheHandshakeGivesTheCallUp) {
    CurrentFolder current(workDir.path());
    QFile::copy(pki.caPem(), workDir.path() + QStringLiteral("/Zevora1.pfx"));
    StallingHttpServer silent(StallingHttpServer::Mode::Silent, {});
    eServer(*window)->setText(silent.url("https"));
    // A bare click, not send(), which would wait for a call that cannot end by itself while the
    // server stays silent.
    click(btnRequest(*window));
    // The loading messages come first, then the connection waits for the server's hello.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections() == 1; }, 30000));
    // All the messages are already there when the connection is counted, so the libraries load
    // before the client connects.
    EXPECT_EQ(prompter.messages.size(), 21);
    // Escape has something to give up only while the call still runs, so the test stops here if it
    // has ended.
    ASSERT_TRUE(window->callRunning());
    QTest::keyClick(window, Qt::Key_Escape);
    waitForCallEnd();
    EXPECT_EQ(answerText("ErrorCode"), QStringLiteral("2000"));
    EXPECT_EQ(answerText("ErrorMessage"), QStringLiteral("The call was cancelled"));
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'|').toStdString();
}

TEST_F(SslSendTest, FromAnotherFolderTheTrustedRootsAreMissing) {
    QTemporaryDir elsewhere;
    CurrentFolder current(elsewhere.path());
    // The root file goes to workDir while the client runs in the other folder. The file exists,
    // but not where the client looks for it.
    const auto demo = startTlsDemo(ServerCert::Good, workDir.path());
    eServer(*window)->setText(httpsUrl(demo->port()));
    send();
    EXPECT_EQ(answerText("ErrorMessage"), QStringLiteral("Could not load root certificate."));
    // The demo's log stays empty: the call fails before the service handles a request.
    EXPECT_TRUE(demo->log().isEmpty());
}

struct RefusedCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    ServerCert cert;
    const char* host;
};

class RefusedServer : public SslSendTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedServer, IsRefusedAndNothingIsShownAsAnAnswer) {
    CurrentFolder current(workDir.path());
    // The CA is in the current folder in each case, so a refusal here cannot come from missing
    // roots.
    const auto demo = startTlsDemo(GetParam().cert, workDir.path());
    eServer(*window)->setText(httpsUrl(demo->port(), GetParam().host));
    send();
    EXPECT_EQ(answerText("ErrorCode"), QStringLiteral("2000"));
    EXPECT_TRUE(answerText("ErrorMessage").contains(QStringLiteral("refused")))
        << answerText("ErrorMessage").toStdString();
    // A successful call gives CustomerQuery here, as in the tests above, so this value shows that
    // no answer of the service was written.
    EXPECT_EQ(answerText("RequestType"), QStringLiteral("<none>"));
}

// The generator at the end names each test after its case, for example
// Cases/RefusedServer.IsRefusedAndNothingIsShownAsAnAnswer/WrongHost. That case connects through
// localhost, the others through 127.0.0.1.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedServer,
                         testing::Values(RefusedCase{"Untrusted", ServerCert::Untrusted, "127.0.0.1"},
                                         RefusedCase{"WrongHost", ServerCert::WrongHost, "localhost"},
                                         RefusedCase{"Expired", ServerCert::Expired, "127.0.0.1"},
                                         RefusedCase{"SelfSigned", ServerCert::SelfSigned, "127.0.0.1"},
                                         RefusedCase{"DeeperThanVerifyDepth", ServerCert::DeepChain,
                                                     "127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
