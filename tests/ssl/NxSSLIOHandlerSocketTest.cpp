// The TLS I/O handler against TLS servers started here: trusted roots from "Zevora1.pfx" in the
// current folder, every way a server certificate is refused, broken root files, the edges of
// the handshake, server name indication and the read time-out.
#include "platform/http/HttpException.h"
#include "ssl/CurrentFolder.h"
#include "ssl/HandshakeEdgeServer.h"
#include "ssl/TestPki.h"
#include "ssl/TextPrinter.h"
#include "ssl/TlsHttpServer.h"
#include "support/RecordingPrompter.h"
#include "support/TestHttpServer.h"
#include "transport/ssl/OpenSslErrors.h"
#include "transport/ssl/SslIOHandlerFactory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/x509_vfy.h>

namespace {

using namespace qev::transport;
using qev::test::CertFiles;
using qev::test::CurrentFolder;
using qev::test::HandshakeEdgeServer;
using qev::test::ServerCert;
using qev::test::TestPki;
using qev::test::TlsHttpServer;

// Limits in milliseconds for the tests that are not about time-outs. readAll applies kReadMs
// afresh to every read, so a long answer may take longer in total than this number.
constexpr int kConnectMs = 5000;
constexpr int kReadMs = 5000;

// Common ground for the suites in this file. The parameterised suites derive from it and so share
// its static pointers. GoogleTest runs the suites one after another and calls the set-up and
// tear-down around each, so the pointers are filled anew before the next suite uses them.
class NxSSLIOHandlerSocketTest : public ::testing::Test {
protected:
    // The order matters: TestPki is given the folder's path, so the folder has to exist first.
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        pki_ = new TestPki(folder_->path());
        // The first secure connection of the process loads the libraries and shows its boxes.
        prompter_ = new qev::test::RecordingPrompter;
    }
    // Reverse of the set-up: the folder goes last, because TestPki was built on its path.
    static void TearDownTestSuite() {
        delete prompter_;
        delete pki_;
        delete folder_;
    }

    // A folder whose "Zevora1.pfx" holds the test CA.
    static QString folderWithRoots() {
        const QString dir = folder_->path() + QStringLiteral("/with-roots");
        QDir().mkpath(dir);
        // QFile::copy refuses to overwrite an existing file, and several tests may ask for this
        // folder in one run, so an earlier copy is removed first.
        QFile::remove(dir + QStringLiteral("/Zevora1.pfx"));
        QFile::copy(pki_->caPem(), dir + QStringLiteral("/Zevora1.pfx"));
        return dir;
    }

    // A handler set up like the call's, trusting the test CA by full path.
    static std::unique_ptr<NxSSLIOHandlerSocket> trustingHandler() {
        // The call's own settings are kept and just the root file is replaced. With the full path
        // the result does not depend on the current folder, so these tests need no CurrentFolder.
        auto handler = makeCallSslIOHandler();
        handler->sslOptions().rootCertFile = pki_->caPem();
        return handler;
    }

    // GET / over the handler; the whole answer up to the server's close.
    static std::string get(NxSSLIOHandlerSocket& handler, const QString& host, int port, bool secure = true) {
        // Each call makes a new connection, so one handler can be passed in repeatedly. Exceptions
        // from connecting, writing and reading go through to the test, which is how the refusal
        // tests see them.
        handler.connect(host, static_cast<quint16>(port), secure, kConnectMs);
        // "Connection: close" makes the server end the connection after its answer. Without it
        // readAll would wait for more until the read time-out threw.
        const std::string request =
            "GET / HTTP/1.1\r\nHost: " + host.toStdString() + "\r\nConnection: close\r\n\r\n";
        handler.write(request.data(), request.size());
        return readAll(handler);
    }

    static std::string readAll(NxSSLIOHandlerSocket& handler) {
        std::string answer;
        char buffer[16384];
        // A read that returns 0 marks the end of the stream and ends the loop. A time-out is an
        // exception instead, so a partial answer is never returned as if it were whole.
        while (const std::size_t n = handler.read(buffer, sizeof buffer, kReadMs))
            answer.append(buffer, n);
        return answer;
    }

    // Inline static members are defined right here in the class, with no separate definition
    // needed. The derived fixtures see these same three objects.
    static inline QTemporaryDir* folder_ = nullptr;
    static inline TestPki* pki_ = nullptr;
    static inline qev::test::RecordingPrompter* prompter_ = nullptr;
};

TEST_F(NxSSLIOHandlerSocketTest, TheCallHandlerIsSetUpForZevoraRoots) {
    const auto handler = makeCallSslIOHandler();
    const SSLOptions& o = handler->sslOptions();
    // This pins the stored value only. Handlers from the same factory are expected below to
    // complete handshakes with TLS servers, so the field must not be read as the protocol actually
    // spoken.
    EXPECT_EQ(o.method, sslvSSLv2);
    // A bare file name, so which roots are trusted depends on the current folder. The next two
    // tests and BadRootFileTest rely on that.
    EXPECT_EQ(o.rootCertFile, QStringLiteral("Zevora1.pfx"));
    EXPECT_EQ(o.verifyMode, SslVerifyModes(sslvrfPeer) | sslvrfFailIfNoPeerCert | sslvrfClientOnce);
    EXPECT_EQ(o.verifyDepth, 1);
    EXPECT_EQ(o.mode, sslmUnassigned);
    EXPECT_TRUE(o.certFile.isEmpty());
    EXPECT_TRUE(o.keyFile.isEmpty());
    EXPECT_TRUE(o.verifyDirs.isEmpty());
    EXPECT_TRUE(o.cipherList.isEmpty());
    EXPECT_EQ(handler->readTimeout(), 14000);
}

// The good path with the factory's settings untouched. The current folder alone supplies the
// trusted roots.
TEST_F(NxSSLIOHandlerSocketTest, RootsFromZevoraInTheCurrentFolderLetTheGoodServerAnswer) {
    TlsHttpServer server(pki_->server(ServerCert::Good));
    const CurrentFolder here(folderWithRoots());
    // Both forms of the host are tried because a certificate matches an address and a name through
    // different entries; the good certificate has to carry both.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        const auto handler = makeCallSslIOHandler();
        const std::string answer = get(*handler, host, server.port());
        // rfind with start position 0 can match only at the very beginning, so this asks whether
        // the answer starts with the status line.
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
        EXPECT_NE(answer.find(TlsHttpServer::kGreeting), std::string::npos) << answer;
        handler->close();
        EXPECT_FALSE(handler->connected());
    }
}

TEST_F(NxSSLIOHandlerSocketTest, FromAnotherCurrentFolderTheRootsCannotBeLoaded) {
    TlsHttpServer server(pki_->server(ServerCert::Good));
    // A new, empty folder: the relative root file name leads nowhere. The server's certificate is
    // the good one, so the missing roots are the only reason left for the failure.
    QTemporaryDir elsewhere;
    const CurrentFolder here(elsewhere.path());
    const auto handler = makeCallSslIOHandler();
    try {
        get(*handler, QStringLiteral("127.0.0.1"), server.port());
        // FAIL returns from the test at once. An exception of another type is not caught below and
        // also fails the test, so the type is checked along with the message.
        FAIL() << "connected without roots";
    } catch (const ENxOSSLRootCertificateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not load root certificate."));
    }
    EXPECT_FALSE(handler->connected());
}

// One way to spoil the root file. make creates whatever should stand at path; it is a plain
// function pointer, so the lambdas in the table must not capture anything and get the test PKI as
// an argument.
struct BadRootCase {
    const char* name;
    void (*make)(const QString& path, const TestPki& pki);
};

const BadRootCase kBadRoots[] = {
    {"empty",
     [](const QString& p, const TestPki&) {
         // Opening for writing creates the file with no content, and the destructor closes it.
         QFile f(p);
         (void)f.open(QIODevice::WriteOnly);
     }},
    {"notPem",
     [](const QString& p, const TestPki&) {
         QFile f(p);
         (void)f.open(QIODevice::WriteOnly);
         f.write("these are not the certificates you are looking for\n");
     }},
    {"derCertificate",
     [](const QString& p, const TestPki& pki) {
         // The right CA certificate in the wrong encoding: being trustworthy in content is not
         // enough, the file has to be PEM despite its "pfx" name.
         QFile::copy(pki.caDer(), p);
     }},
    {"brokenPem",
     [](const QString& p, const TestPki&) {
         // The PEM markers are correct, but the text between them does not decode to a
         // certificate. This gets further into the parser than notPem does.
         QFile f(p);
         (void)f.open(QIODevice::WriteOnly);
         f.write("-----BEGIN CERTIFICATE-----\nAAAA====\n-----END CERTIFICATE-----\n");
     }},
    {"directory",
     [](const QString& p, const TestPki&) {
         // Here the path exists but is a folder, so a mere check for existence would not catch it.
         QDir().mkpath(p);
     }},
};

// WithParamInterface adds the parameter without a second ::testing::Test base. TestWithParam would
// bring one in next to the fixture's own.
class BadRootFileTest : public NxSSLIOHandlerSocketTest, public ::testing::WithParamInterface<BadRootCase> {};

TEST_P(BadRootFileTest, IsRefusedAsRootCertificate) {
    TlsHttpServer server(pki_->server(ServerCert::Good));
    QTemporaryDir here;
    GetParam().make(here.filePath(QStringLiteral("Zevora1.pfx")), *pki_);
    // Declared after the temporary folder and therefore destroyed before it, so the folder is not
    // deleted while this object still refers to it.
    const CurrentFolder inside(here.path());
    const auto handler = makeCallSslIOHandler();
    try {
        get(*handler, QStringLiteral("127.0.0.1"), server.port());
        FAIL() << "connected with a bad root file";
    } catch (const ENxOSSLRootCertificateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not load root certificate."));
    }
    EXPECT_FALSE(handler->connected());
}

// The generator puts the case name into the test name, as in
// "Files/BadRootFileTest.IsRefusedAsRootCertificate/empty". GoogleTest demands unique names of
// letters, digits and underscores, so new cases must keep to that.
INSTANTIATE_TEST_SUITE_P(Files, BadRootFileTest, ::testing::ValuesIn(kBadRoots),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    ServerCert cert;
    const char* host;
    // Kept as a code and turned into text by OpenSSL when the test runs, so the table does not
    // depend on the library's wording.
    long verifyError; // what OpenSSL says is wrong
};

// The same WrongHost certificate appears twice because a name and an address fail with different
// codes. The host column therefore decides which check is exercised.
const RefusedCase kRefused[] = {
    {"untrusted", ServerCert::Untrusted, "127.0.0.1", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
    {"expired", ServerCert::Expired, "127.0.0.1", X509_V_ERR_CERT_HAS_EXPIRED},
    {"notYetValid", ServerCert::NotYetValid, "localhost", X509_V_ERR_CERT_NOT_YET_VALID},
    {"wrongHostName", ServerCert::WrongHost, "localhost", X509_V_ERR_HOSTNAME_MISMATCH},
    {"wrongAddress", ServerCert::WrongHost, "127.0.0.1", X509_V_ERR_IP_ADDRESS_MISMATCH},
    {"selfSigned", ServerCert::SelfSigned, "127.0.0.1", X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
    {"deeperThanVerifyDepth", ServerCert::DeepChain, "localhost", X509_V_ERR_CERT_CHAIN_TOO_LONG},
};

class RefusedCertificateTest : public NxSSLIOHandlerSocketTest,
                               public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCertificateTest, EndsTheConnectionSayingWhy) {
    const RefusedCase& c = GetParam();
    TlsHttpServer server(pki_->server(c.cert));
    const auto handler = trustingHandler();
    const QString host = QString::fromLatin1(c.host);
    try {
        get(*handler, host, server.port());
        FAIL() << "the certificate was accepted";
    } catch (const ENxOSSLConnectionError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The certificate of %1:%2 was refused: %3")
                                   .arg(host)
                                   .arg(server.port())
                                   .arg(QString::fromLatin1(X509_verify_cert_error_string(c.verifyError))));
    }
    EXPECT_FALSE(handler->connected());
    EXPECT_TRUE(server.postedBodies().empty());
}

INSTANTIATE_TEST_SUITE_P(Certificates, RefusedCertificateTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NxSSLIOHandlerSocketTest, TheChainThatIsTooDeepForOneLevelPassesWithTwo) {
    TlsHttpServer server(pki_->server(ServerCert::DeepChain));
    const auto handler = trustingHandler();
    // Counterpart of the deeperThanVerifyDepth case: same certificate, same host, refused at depth
    // 1 and accepted at 2. Together they show that the limit is what refuses it.
    handler->sslOptions().verifyDepth = 2;
    EXPECT_NE(get(*handler, QStringLiteral("localhost"), server.port()).find(TlsHttpServer::kGreeting),
              std::string::npos);
}

TEST_F(NxSSLIOHandlerSocketTest, WithoutPeerVerificationTheOptionsAreHonoured) {
    TlsHttpServer server(pki_->server(ServerCert::Untrusted));
    const auto handler = trustingHandler();
    // An empty flag set turns the check of the server's certificate off. The same Untrusted
    // certificate is refused in the table above, where the factory's flags stay in force.
    handler->sslOptions().verifyMode = {};
    EXPECT_NE(get(*handler, QStringLiteral("127.0.0.1"), server.port()).find(TlsHttpServer::kGreeting),
              std::string::npos);
}

struct EdgeCase {
    const char* name;
    HandshakeEdgeServer::Behaviour behaviour;
    // "failed: " leaves the reason after it open, since that text differs from server to server.
    // The time-out case also fixes the number of milliseconds.
    const char* expected; // part of the message
};

const EdgeCase kEdges[] = {
    {"plainHttp", HandshakeEdgeServer::Behaviour::PlainHttp, "failed: "},
    {"closeDuringHandshake", HandshakeEdgeServer::Behaviour::CloseInHello, "failed: "},
    {"tls10Only", HandshakeEdgeServer::Behaviour::Tls10Only, "failed: "},
    {"silent", HandshakeEdgeServer::Behaviour::Silent, "timed out after 400 ms"},
};

class HandshakeEdgeTest : public NxSSLIOHandlerSocketTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(HandshakeEdgeTest, FailsClearlyWithinTheReadTimeOut) {
    const EdgeCase& c = GetParam();
    HandshakeEdgeServer server(c.behaviour, pki_->server(ServerCert::Good));
    const auto handler = trustingHandler();
    // The handshake is bounded by the read time-out, not by the connect time-out of 5000 ms. The
    // silent case tells them apart, because its message must name 400 ms.
    handler->setReadTimeout(400);
    try {
        // connect is called directly instead of through get, so the failure has to come from the
        // handshake and not from a later write or read.
        handler->connect(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.port()), true, kConnectMs);
        FAIL() << "the handshake succeeded";
    } catch (const ENxOSSLConnectionError& e) {
        const QString prefix = QStringLiteral("The TLS handshake with 127.0.0.1:%1 ").arg(server.port());
        EXPECT_TRUE(e.message().startsWith(prefix)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String(c.expected))) << e.message().toStdString();
    }
    EXPECT_FALSE(handler->connected());
    EXPECT_EQ(server.handshakes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, HandshakeEdgeTest, ::testing::ValuesIn(kEdges),
                         [](const auto& info) { return std::string(info.param.name); });

// The server name extension is defined for DNS names, not for literal addresses, so connecting to
// an address must leave it out.
TEST_F(NxSSLIOHandlerSocketTest, ServerNameIsSentForNamesAndNotForAddresses) {
    HandshakeEdgeServer server(HandshakeEdgeServer::Behaviour::Tls, pki_->server(ServerCert::Good));
    const auto handler = trustingHandler();
    EXPECT_NE(get(*handler, QStringLiteral("localhost"), server.port()).find("hello"), std::string::npos);
    EXPECT_EQ(server.serverName(), "localhost");
    // The same handler is used again on purpose: the empty name after the second connection shows
    // that "localhost" was not carried over from the first.
    handler->close();
    EXPECT_NE(get(*handler, QStringLiteral("127.0.0.1"), server.port()).find("hello"), std::string::npos);
    EXPECT_EQ(server.serverName(), "");
    EXPECT_EQ(server.handshakes(), 2);
}

TEST_F(NxSSLIOHandlerSocketTest, AReadWaitsNoLongerThanItsTimeOut) {
    HandshakeEdgeServer server(HandshakeEdgeServer::Behaviour::TlsThenSilent, pki_->server(ServerCert::Good));
    const auto handler = trustingHandler();
    handler->connect(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.port()), true, kConnectMs);
    EXPECT_TRUE(handler->secure());
    char buffer[64];
    try {
        // The 300 ms given here must win over the handler's own read time-out, which the factory
        // sets to 14000. The message names the limit that was applied.
        handler->read(buffer, sizeof buffer, 300);
        FAIL() << "read returned";
    } catch (const qev::http::HttpException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Read timed out after 300 ms"));
    }
}

TEST_F(NxSSLIOHandlerSocketTest, ALargeBodyGoesThroughWhole) {
    TlsHttpServer server(pki_->server(ServerCert::Good));
    const auto handler = trustingHandler();
    handler->connect(QStringLiteral("localhost"), static_cast<quint16>(server.port()), true, kConnectMs);
    // 3 MiB is 3145728 bytes. A TLS record carries at most 16384, so the body needs at least 192
    // records and cannot pass in one piece.
    std::string body(3 * 1024 * 1024, 'x');
    // Every 97th byte gets a letter that depends on its position: 0 gives 'a', 97 gives 't', 194
    // gives 'm'. Lost, repeated or swapped pieces then show up in the final comparison, which a
    // uniform body would hide.
    for (std::size_t i = 0; i < body.size(); i += 97)
        body[i] = static_cast<char>('a' + i % 26);
    const std::string head =
        "POST /soap HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    // Head and body go out in two writes but form one request, so the handler must add nothing
    // between them.
    handler->write(head.data(), head.size());
    handler->write(body.data(), body.size());
    const std::string answer = readAll(*handler);
    EXPECT_NE(answer.find("<received>" + std::to_string(body.size()) + "</received>"), std::string::npos)
        << answer;
    // ASSERT stops the test here if the count is wrong, so the index in the next check stays in
    // range.
    ASSERT_EQ(server.postedBodies().size(), 1u);
    EXPECT_EQ(server.postedBodies()[0], body);
}

TEST_F(NxSSLIOHandlerSocketTest, APlainAddressGoesUnencryptedWithoutTheCertificateSettings) {
    qev::test::TestHttpServer server;
    auto handler = makeCallSslIOHandler();
    // On a secure connection an unreadable root file is an error. The request succeeding here
    // shows that with secure set to false the certificate settings are not consulted.
    handler->sslOptions().rootCertFile = QStringLiteral("/no/such/roots.pem");
    const std::string answer = get(*handler, QStringLiteral("127.0.0.1"), server.port(), false);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_FALSE(handler->secure());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(NxSSLIOHandlerSocketTest, OneHandlerReconnectsAfterARefusal) {
    TlsHttpServer bad(pki_->server(ServerCert::Expired));
    TlsHttpServer good(pki_->server(ServerCert::Good));
    const auto handler = trustingHandler();
    // No close() is called between the two attempts: the handler itself has to clean up after a
    // refusal so that its next connect starts afresh.
    EXPECT_THROW(get(*handler, QStringLiteral("127.0.0.1"), bad.port()), ENxOSSLConnectionError);
    EXPECT_NE(get(*handler, QStringLiteral("127.0.0.1"), good.port()).find(TlsHttpServer::kGreeting),
              std::string::npos);
}

// Writing to a closed socket raises SIGPIPE on POSIX systems, which ends the process by default.
// The handler has to turn this into an exception instead.
TEST_F(NxSSLIOHandlerSocketTest, WritingToAPeerThatHasGoneFailsWithoutEndingTheProcess) {
    HandshakeEdgeServer server(HandshakeEdgeServer::Behaviour::TlsThenClose, pki_->server(ServerCert::Good));
    const auto handler = trustingHandler();
    handler->connect(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.port()), true, kConnectMs);
    // Far more than the socket buffers hold: the writes reach the closed peer.
    const std::string body(8 * 1024 * 1024, 'x');
    try {
        handler->write(body.data(), body.size());
        FAIL() << "the whole body went to a closed peer";
    } catch (const ENxOSSLConnectionError& e) {
        // Only the start is compared, since the system's reason after it may vary with the moment
        // at which the peer's close is noticed.
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Could not send to 127.0.0.1:%1: ").arg(server.port())))
            << e.message().toStdString();
    }
    // Closing after a failed write must work without throwing and leave the handler disconnected.
    handler->close();
    EXPECT_FALSE(handler->connected());
}

TEST_F(NxSSLIOHandlerSocketTest, AClientCertificateIsPresentedWhenTheServerAsksForOne) {
    TlsHttpServer server(pki_->server(ServerCert::Good), pki_->caPem());
    const auto without = trustingHandler();
    // The whole exchange is expected to throw, not connect alone: in TLS 1.3 the client can finish
    // its side of the handshake before the server rejects the missing certificate, so the error
    // may come with the write or the read.
    EXPECT_THROW(get(*without, QStringLiteral("localhost"), server.port()), ENxOSSLConnectionError);
    const auto with = trustingHandler();
    with->sslOptions().certFile = pki_->client().chain;
    with->sslOptions().keyFile = pki_->client().key;
    EXPECT_NE(get(*with, QStringLiteral("localhost"), server.port()).find(TlsHttpServer::kGreeting),
              std::string::npos);
}

TEST_F(NxSSLIOHandlerSocketTest, RootsFromAVerifyFolderAreTrustedToo) {
    TlsHttpServer server(pki_->server(ServerCert::Good));
    const auto handler = trustingHandler();
    // trustingHandler has set the root file, so it is cleared to leave the folder as the only
    // source of trust.
    handler->sslOptions().rootCertFile.clear();
    // OpenSSL finds certificates in such a folder by file names made from a hash of the subject,
    // so an ordinary folder with the CA file in it would not do.
    handler->sslOptions().verifyDirs = pki_->hashedCaFolder();
    EXPECT_NE(get(*handler, QStringLiteral("localhost"), server.port()).find(TlsHttpServer::kGreeting),
              std::string::npos);
}

struct OptionErrorCase {
    const char* name;
    void (*set)(SSLOptions& o, const TestPki& pki);
    const char* message; // %1: the client certificate, %2: the server key
};

const OptionErrorCase kOptionErrors[] = {
    {"cipherList", [](SSLOptions& o, const TestPki&) { o.cipherList = QStringLiteral("NO-SUCH-CIPHER"); },
     "The cipher list NO-SUCH-CIPHER was refused."},
    {"missingCertificate",
     [](SSLOptions& o, const TestPki&) { o.certFile = QStringLiteral("/no/such/cert.pem"); },
     "Could not load the certificate /no/such/cert.pem."},
    {"keyOfAnotherCertificate",
     [](SSLOptions& o, const TestPki& pki) {
         // Both files are valid by themselves, but the key belongs to another certificate. The
         // error names the key file, hence %2 in the message.
         o.certFile = pki.client().chain;
         o.keyFile = pki.server(ServerCert::Good).key;
     },
     "Could not load the private key %2."},
};

class OptionErrorTest : public NxSSLIOHandlerSocketTest,
                        public ::testing::WithParamInterface<OptionErrorCase> {};

TEST_P(OptionErrorTest, FailsBeforeConnectingWithTheSettingNamed) {
    TlsHttpServer server(pki_->server(ServerCert::Good));
    const auto handler = trustingHandler();
    GetParam().set(handler->sslOptions(), *pki_);
    try {
        // Server and host are good, so the refused setting is the only cause of failure. The error
        // type is the context's, not the connection's.
        handler->connect(QStringLiteral("localhost"), static_cast<quint16>(server.port()), true, kConnectMs);
        FAIL() << "connected with a refused setting";
    } catch (const ENxOSSLContextError& e) {
        // replace is used because a message may hold just one marker or none. arg() fills the
        // lowest marker present, so a first arg() with the client certificate would put that path
        // into a message that has only %2.
        const QString expected = QString::fromLatin1(GetParam().message)
                                     .replace(QStringLiteral("%1"), pki_->client().chain)
                                     .replace(QStringLiteral("%2"), pki_->server(ServerCert::Good).key);
        EXPECT_TRUE(e.message().startsWith(expected)) << e.message().toStdString();
    }
    EXPECT_FALSE(handler->connected());
}

INSTANTIATE_TEST_SUITE_P(Settings, OptionErrorTest, ::testing::ValuesIn(kOptionErrors),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
