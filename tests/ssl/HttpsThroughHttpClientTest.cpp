// Whole encrypted exchanges: our HTTP client with the call's TLS handler in its slot posts to a
// TLS server started here, trusting the roots of "Zevora1.pfx" in the current folder.
#include "platform/http/HttpClient.h"
#include "ssl/CurrentFolder.h"
#include "ssl/HandshakeEdgeServer.h"
#include "ssl/TestPki.h"
#include "ssl/TextPrinter.h"
#include "ssl/TlsHttpServer.h"
#include "support/RecordingPrompter.h"
#include "support/TestHttpServer.h"
#include "transport/ssl/OpenSslErrors.h"
#include "transport/ssl/SslIOHandlerFactory.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace qev::transport;
using qev::test::CurrentFolder;
using qev::test::ServerCert;
using qev::test::TestPki;
using qev::test::TlsHttpServer;

// These are 73 bytes, so a server that got the whole body answers with 73 in its received element.
const QByteArray kRequest = "<?xml version=\"1.0\"?><Envelope><Body><PrepareResponse/></Body></Envelope>";

// The client as the encrypted call sets it up: the TLS handler in its slot, 14 s per read.
std::unique_ptr<qev::http::HttpClient> callClient() {
    auto client = std::make_unique<qev::http::HttpClient>();
    client->setIOHandler(makeCallSslIOHandler());
    client->onConnected = [](qev::http::HttpClient& sender) {
        sender.setReadTimeout(14000);
    };
    return client;
}

// Runs one exchange from memory to memory; whatever the client throws passes through to the test.
// The data is set before the buffer is opened, because QBuffer ignores setData while it is open.
QByteArray post(qev::http::HttpClient& client, const QString& url) {
    QBuffer request;
    request.setData(kRequest);
    request.open(QIODevice::ReadOnly);
    QBuffer response;
    response.open(QIODevice::WriteOnly);
    client.post(url, request, response);
    return response.data();
}

// Makes a fresh set of certificates for each test and a "client" folder holding the roots file. A
// test chooses whether the roots are found by making that folder or another one current. The
// temporary folder is declared first, so it is removed after the members that use it are gone.
class HttpsThroughHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        pki_ = std::make_unique<TestPki>(folder_.path());
        rootsFolder_ = folder_.path() + QStringLiteral("/client");
        QDir().mkpath(rootsFolder_);
        // The file holds PEM text despite its ending. The folder must exist by now, since
        // QFile::copy does not create it.
        QFile::copy(pki_->caPem(), rootsFolder_ + QStringLiteral("/Zevora1.pfx"));
    }

    QTemporaryDir folder_;
    std::unique_ptr<TestPki> pki_;
    QString rootsFolder_;
    qev::test::RecordingPrompter prompter_;
};

TEST_F(HttpsThroughHttpClientTest, PostGetsTheAnswerWithZevoraInTheCurrentFolder) {
    TlsHttpServer server(pki_->server(ServerCert::Good));
    const CurrentFolder here(rootsFolder_);
    const auto client = callClient();
    // The scheme decides encryption whatever its case.
    for (const QString& url : {QStringLiteral("https://127.0.0.1:%1/soap/DUVORuvozu"),
                               QStringLiteral("HTTPS://localhost:%1/soap/DUVORuvozu")}) {
        const QByteArray answer = post(*client, url.arg(server.port()));
        EXPECT_TRUE(answer.contains("<received>" + QByteArray::number(kRequest.size()) + "</received>"))
            << answer.constData();
        // The timeout is set only in onConnected, so this shows that the callback ran.
        EXPECT_EQ(client->readTimeout(), 14000);
    }
    // Stops the test here if a body is missing, as the next line reads the second one by index.
    ASSERT_EQ(server.postedBodies().size(), 2u);
    EXPECT_EQ(QByteArray::fromStdString(server.postedBodies()[1]), kRequest);
}

TEST_F(HttpsThroughHttpClientTest, FromAnotherCurrentFolderTheCallFailsWithTheRootMessage) {
    TlsHttpServer server(pki_->server(ServerCert::Good));
    QTemporaryDir elsewhere;
    // Declared after the temporary folder, so the previous current folder is restored before that
    // one is removed.
    const CurrentFolder here(elsewhere.path());
    const auto client = callClient();
    try {
        post(*client, QStringLiteral("https://127.0.0.1:%1/soap").arg(server.port()));
        FAIL() << "posted without roots";
    } catch (const ENxOSSLRootCertificateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not load root certificate."));
    }
    // The failure must come before anything is sent: the request may not reach a server that has
    // not been checked.
    EXPECT_TRUE(server.postedBodies().empty());
}

TEST_F(HttpsThroughHttpClientTest, ARefusedServerReachesTheCallerWithItsReason) {
    TlsHttpServer server(pki_->server(ServerCert::WrongHost));
    const CurrentFolder here(rootsFolder_);
    const auto client = callClient();
    try {
        // The roots are in place here, so the host name is the only ground for refusal, and the
        // message must name the host and port that were called.
        post(*client, QStringLiteral("https://localhost:%1/soap").arg(server.port()));
        FAIL() << "a server for another host was accepted";
    } catch (const ENxOSSLConnectionError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("The certificate of localhost:%1 was refused: hostname mismatch")
                      .arg(server.port()));
    }
    EXPECT_TRUE(server.postedBodies().empty());
}

TEST_F(HttpsThroughHttpClientTest, AnHttpAddressGoesPlainThroughTheSameHandler) {
    qev::test::TestHttpServer server;
    QTemporaryDir elsewhere;
    // The test above shows that an encrypted call fails from a folder without roots, so success
    // here means the plain path does not ask for them.
    const CurrentFolder here(elsewhere.path()); // no roots needed
    const auto client = callClient();
    const QByteArray answer = post(*client, server.url());
    EXPECT_FALSE(answer.isEmpty());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(QByteArray::fromStdString(server.requests()[0].body), kRequest);
}

struct CloseCase {
    const char* name;
    qev::test::HandshakeEdgeServer::Behaviour behaviour;
    bool whole; // the answer counts as complete
};

// Takes over the fixture's certificates and roots folder and adds the way the server ends its
// answer.
class BodyFramedByTheClose : public HttpsThroughHttpClientTest,
                             public ::testing::WithParamInterface<CloseCase> {};

// Only the server's TLS close ends such a body; a FIN or a reset on the way may have cut it.
TEST_P(BodyFramedByTheClose, EndsWholeOnlyAtTheTlsClose) {
    qev::test::HandshakeEdgeServer server(GetParam().behaviour, pki_->server(ServerCert::Good));
    const CurrentFolder here(rootsFolder_);
    const auto client = callClient();
    const QString url = QStringLiteral("https://localhost:%1/soap").arg(server.port());
    if (GetParam().whole) {
        // The answer stops inside an open element, yet it comes back as it is: the client judges
        // the end of the connection, not the XML.
        EXPECT_EQ(post(*client, url), QByteArray("<Response><Part>1</Part>"));
        return;
    }
    try {
        post(*client, url);
        FAIL() << "a cut answer was taken as whole";
    } catch (const ENxOSSLConnectionError& e) {
        // Only the start is compared, because the reason after it may differ between a FIN and a
        // reset.
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Could not receive from localhost:%1: ").arg(server.port())))
            << e.message().toStdString();
    }
}

// The server sends the same bytes in all three cases, so only the kind of close can change the
// outcome.
INSTANTIATE_TEST_SUITE_P(
    Ends, BodyFramedByTheClose,
    ::testing::Values(CloseCase{"tlsClose", qev::test::HandshakeEdgeServer::Behaviour::BodyThenTlsClose,
                                true},
                      CloseCase{"fin", qev::test::HandshakeEdgeServer::Behaviour::BodyThenFin, false},
                      CloseCase{"reset", qev::test::HandshakeEdgeServer::Behaviour::BodyThenReset, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
