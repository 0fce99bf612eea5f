// The demo over HTTPS: the certificates run.sh makes, served by the demo and checked the way the
// encrypted transport checks them (trusted root file, chain depth 1, the address's host).
#include "DemoExchange.h"
#include "DemoServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/ssl.h>

namespace qev::test {
namespace {

// An unreadable file and an empty one give the same result, so callers test for emptiness before
// comparing contents.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the demo's certificate script into the folder, as run.sh does.
bool makeDemoCertificates(const QString& folder) {
    // Only standard output is discarded, so the script's error messages still reach the test log.
    // Both paths are given in a single arg call, which keeps a %2 within the first path from being
    // replaced.
    const QString command = QStringLiteral("bash '%1' '%2' >/dev/null")
                                .arg(demoSourcePath(QStringLiteral("make-demo-certificates.sh")), folder);
    return std::system(command.toLocal8Bit().constData()) == 0;
}

class DemoTlsTest : public ::testing::Test {
protected:
    // The certificates are made once for the whole suite, and the tests share them. They must
    // leave these files as they are.
    static void SetUpTestSuite() {
        folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder->isValid());
        ASSERT_TRUE(makeDemoCertificates(folder->filePath(QStringLiteral("tls"))));
    }
    // Deletes the folder when the suite ends instead of waiting for the destruction of static
    // objects.
    static void TearDownTestSuite() { folder.reset(); }
    static QString tlsFile(const char* name) {
        return folder->filePath(QStringLiteral("tls/") + QLatin1String(name));
    }

    // A client that trusts only the given roots, verifies like the encrypted transport.
    static std::unique_ptr<httplib::SSLClient> clientFor(const std::string& host, int port,
                                                         const QString& roots) {
        auto client = std::make_unique<httplib::SSLClient>(host, port);
        client->set_ca_cert_path(roots.toStdString().c_str());
        client->enable_server_certificate_verification(true);
        // A connection takes its settings from the context when it is created, so the depth has to
        // be set before the first request.
        SSL_CTX_set_verify_depth(client->ssl_context(), 1);
        return client;
    }

    // Null outside the span between SetUpTestSuite and TearDownTestSuite; tlsFile dereferences it
    // unchecked.
    static inline std::unique_ptr<QTemporaryDir> folder;
};

TEST_F(DemoTlsTest, CertificatesAreMadeOnceAndKept) {
    for (const char* name : {"ca.crt", "server.crt", "server.key"})
        EXPECT_FALSE(fileBytes(tlsFile(name)).isEmpty()) << name;
    EXPECT_TRUE(fileBytes(tlsFile("ca.crt")).startsWith("-----BEGIN CERTIFICATE-----"));
    const QByteArray ca = fileBytes(tlsFile("ca.crt"));
    const QByteArray cert = fileBytes(tlsFile("server.crt"));
    // A second run into the same folder must succeed and keep the files. Newly made certificates
    // would have other bytes, so comparing contents detects a replacement.
    ASSERT_TRUE(makeDemoCertificates(folder->filePath(QStringLiteral("tls"))));
    EXPECT_EQ(fileBytes(tlsFile("ca.crt")), ca);
    EXPECT_EQ(fileBytes(tlsFile("server.crt")), cert);
    EXPECT_FALSE(QFile::exists(tlsFile("ca.key")));
}

TEST_F(DemoTlsTest, AnswersOverHttpsToAClientTrustingTheDemoCa) {
    // The temporary strings behind c_str() live until the end of the full expression, by which
    // time the server has been constructed.
    RunningDemo demo(std::make_unique<httplib::SSLServer>(tlsFile("server.crt").toStdString().c_str(),
                                                          tlsFile("server.key").toStdString().c_str()));
    // The client also checks the host, so one certificate has to cover both the numeric address
    // and the name.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto client = clientFor(host, demo.port(), tlsFile("ca.crt"));
        auto res =
            postToDemo(*client, requestEnvelope(sampleRequestText(QStringLiteral("CustomerQuery.xml"))));
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_NE(res->body.find("CustomerQueryResponse"), std::string::npos);
    }
}

TEST_F(DemoTlsTest, RefusedByAClientTrustingAnotherCa) {
    QTemporaryDir other;
    // Made by the same script, so the trusted root is what distinguishes this client from the
    // accepted one.
    ASSERT_TRUE(makeDemoCertificates(other.filePath(QStringLiteral("tls"))));
    RunningDemo demo(std::make_unique<httplib::SSLServer>(tlsFile("server.crt").toStdString().c_str(),
                                                          tlsFile("server.key").toStdString().c_str()));
    auto client = clientFor("127.0.0.1", demo.port(), other.filePath(QStringLiteral("tls/ca.crt")));
    auto res = postToDemo(*client, requestEnvelope(QStringLiteral("<a/>")));
    ASSERT_FALSE(res);
    // The kind of error matters: an unreachable server would also give no response, but with a
    // different error.
    EXPECT_EQ(res.error(), httplib::Error::SSLServerVerification);
}

} // namespace
} // namespace qev::test
