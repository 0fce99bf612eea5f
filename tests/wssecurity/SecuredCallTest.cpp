// A call with WS-Security on both transports to Python's http.server, which keeps the bodies it
// received: the envelope that arrived verifies with xmlsec1 and carries the password, while the
// envelope the call records and shows has it masked.
#include "credentials/CredentialServers.h"
#include "service/Call.h"
#include "service/QevPortalIntf.h"
#include "support/RecordingPrompter.h"
#include "wssecurity/SecurityHeader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace qev;

// Drives service::sendRequest against a Python server started inside each test, so the port and
// the saved bodies belong to that test alone. The credential files are made once for the suite and
// shared through the static files_. The bool parameter goes straight into setup.ssl, which runs
// both tests once per transport. One test follows a request to the body on disk and to the call's
// record; the other makes the header fail and checks that the server saw no request.
const QString kPassword = QStringLiteral("Wss-Call-Secret-7");

class SecuredCallTest : public ::testing::TestWithParam<bool> {
protected:
    // The directory has to exist before CredentialFiles, which is given its path.
    static void SetUpTestSuite() {
        service::registerQevPortalIntf();
        service::Call::initialiseLibraries();
        dir_ = new QTemporaryDir;
        files_ = new test::CredentialFiles(dir_->path());
    }
    // files_ goes first, because the QTemporaryDir destructor removes the directory from disk.
    static void TearDownTestSuite() {
        delete files_;
        delete dir_;
    }
    // Static because googletest makes a new fixture object for each test, while these live as long
    // as the suite.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline test::CredentialFiles* files_ = nullptr;
};

TEST_P(SecuredCallTest, TheEnvelopeArrivesSignedWithItsPasswordAndIsRecordedMasked) {
    test::RecordingPrompter prompter;
    QTemporaryDir bodies;
    // bodies is declared before the server and so outlives it: the directory is still there while
    // the server runs.
    test::PythonCredentialServer server({QStringLiteral("--save-bodies"), bodies.path()});
    service::CallSetup setup;
    setup.address = QStringLiteral("http://127.0.0.1:%1/soap").arg(server.port());
    setup.ssl = GetParam();
    setup.wsSecurity.user = QStringLiteral("alice");
    setup.wsSecurity.password = kPassword;
    setup.wsSecurity.timestampSeconds = 60;
    setup.wsSecurity.sign = true;
    setup.wsSecurity.certificateFile = files_->path("client.pem");
    setup.wsSecurity.keyFile = files_->path("client.key");
    const service::CallResult result =
        service::sendRequest(setup, QStringLiteral("<Requests><Q>1</Q></Requests>"));
    // The server's answer ("peer=-;user=-") is no XML document: that it answered is what counts here.
    EXPECT_EQ(result.record.end, service::CallEnd::Answer) << result.message().toStdString();

    const QString received = bodies.filePath(QStringLiteral("body-0.xml"));
    QFile body(received);
    // Fatal, as without the saved body the checks below have nothing to look at.
    ASSERT_TRUE(body.open(QIODevice::ReadOnly));
    const QByteArray sent = body.readAll();
    EXPECT_TRUE(sent.contains(kPassword.toUtf8()));
    QProcess xmlsec;
    // With both channels merged, the failure message below also shows what xmlsec1 wrote to its
    // error channel.
    xmlsec.setProcessChannelMode(QProcess::MergedChannels);
    xmlsec.start(QStringLiteral("xmlsec1"),
                 {QStringLiteral("--verify"), QStringLiteral("--pubkey-cert-pem"), files_->path("client.pem"),
                  QStringLiteral("--id-attr:Id"),
                  QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/:Body"),
                  QStringLiteral("--id-attr:Id"),
                  QStringLiteral("http://docs.oasis-open.org/wss/2004/01/"
                                 "oasis-200401-wss-wssecurity-utility-1.0.xsd:Timestamp"),
                  received});
    // Also false when xmlsec1 could not be started, so a missing program fails here instead of at
    // an exit code that means nothing.
    ASSERT_TRUE(xmlsec.waitForFinished(60000));
    EXPECT_EQ(xmlsec.exitCode(), 0) << xmlsec.readAll().toStdString();

    const QByteArray shown(result.record.requestEnvelope.constData(), result.record.requestEnvelope.size());
    EXPECT_FALSE(shown.contains(kPassword.toUtf8()));
    // The mask and the signature value together show that the record holds the secured envelope
    // with the password replaced, not the request as it was before the header was added.
    EXPECT_TRUE(shown.contains(wssecurity::kMaskedPassword));
    EXPECT_TRUE(shown.contains("SignatureValue"));
}

TEST_P(SecuredCallTest, AHeaderThatCannotBeMadeEndsTheCallBeforeAnythingIsSent) {
    QTemporaryDir bodies;
    test::PythonCredentialServer server({QStringLiteral("--save-bodies"), bodies.path()});
    service::CallSetup setup;
    setup.address = QStringLiteral("http://127.0.0.1:%1/soap").arg(server.port());
    setup.ssl = GetParam();
    setup.wsSecurity.sign = true;
    // The key file is a good one, which leaves the certificate as the reason for the refusal.
    setup.wsSecurity.certificateFile = files_->path("no-such.pem");
    setup.wsSecurity.keyFile = files_->path("client.key");
    const service::CallResult result = service::sendRequest(setup, QStringLiteral("<Requests/>"));
    EXPECT_FALSE(result.answered());
    EXPECT_TRUE(result.message().contains(
        QStringLiteral("Could not load the signing certificate %1").arg(files_->path("no-such.pem"))))
        << result.message().toStdString();
    EXPECT_EQ(server.requests(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Transports, SecuredCallTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "SslTransport" : "DefaultTransport");
});

} // namespace
