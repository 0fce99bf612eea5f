// Client certificates and extra certificate authorities on both transports, against TLS servers
// that require a client certificate: Python's ssl module and "openssl s_server -Verify 1", with
// PEM and PKCS#12 files made by openssl. Every fault of the files is told naming the file, before
// anything is sent.
#include "credentials/CredentialServers.h"
#include "platform/core/Exception.h"
#include "platform/soap/HttpReqResp.h"
#include "service/CallTransport.h"
#include "service/NxTransportSetup.h"
#include "ssl/CurrentFolder.h"
#include "support/RecordingPrompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace qev;
using test::CredentialFiles;
using test::OpenSslServer;
using test::PythonCredentialServer;

enum class Via { Default, Ssl };

// Used as the suffix of the test names, where GoogleTest takes only letters, digits and
// underscores.
std::string viaName(Via via) {
    return via == Via::Default ? "DefaultTransport" : "SslTransport";
}

struct Outcome {
    QString answer;
    QString error;
};

// The certificates, the current folder and the prompter are made once and shared by all tests of
// the suite, for both transports. The tests only read the files; each starts the servers it needs
// itself.
class ClientCertificateTest : public ::testing::TestWithParam<Via> {
protected:
    static void SetUpTestSuite() {
        service::registerQevPortalIntf();
        soap::HttpReqResp::initialiseLibrary();
        // The steps build on each other: the files are written into the temporary folder, the
        // authority is copied under the name the second transport looks for, and only then does
        // that folder become the current one.
        dir_ = new QTemporaryDir;
        files_ = new CredentialFiles(dir_->path());
        // The second transport trusts the roots of "Zevora1.pfx" in the current folder.
        QFile::copy(files_->path("ca.pem"), dir_->path() + QStringLiteral("/Zevora1.pfx"));
        folder_ = new test::CurrentFolder(dir_->path());
        prompter_ = new test::RecordingPrompter;
    }
    static void TearDownTestSuite() {
        // Taken down in the reverse order, so that the temporary folder, which QTemporaryDir
        // deletes with its content, goes last.
        delete prompter_;
        delete folder_;
        delete files_;
        delete dir_;
    }

    static QString file(const char* name) { return files_->path(name); }

    // The default transport trusts the test authority through the extra authorities; the second
    // one through "Zevora1.pfx".
    static http::CallCredentials trusting(http::ClientCertificate certificate = {}) {
        // Without an argument the certificate stays empty, which is how the tests make a call that
        // offers none.
        http::CallCredentials credentials;
        credentials.certificate = std::move(certificate);
        credentials.caFile = file("ca.pem");
        return credentials;
    }

    // One PrepareResponse through the transport, on a thread of its own as calls run.
    static Outcome call(Via via, const QString& url, const http::CallCredentials& credentials) {
        // get() waits for the thread, so the references captured by the lambda stay valid. The
        // caller is blocked meanwhile, and a test that has to play the server's part must
        // therefore run call() itself on another thread.
        return std::async(
                   std::launch::async,
                   [&] {
                       QObject owner;
                       std::unique_ptr<service::CallTransport> transport;
                       if (via == Via::Default)
                           transport = std::make_unique<service::RioTransport<soap::HttpRio>>(
                               *service::createDefaultTransport(&owner, {}));
                       else
                           transport = service::makeSslCallTransport(&owner, {});
                       // setCredentials() stands inside the try as well, so a fault ends up in
                       // Outcome::error whether it is told when the credentials are set or when
                       // the call is made.
                       try {
                           transport->setCredentials(credentials);
                           transport->setUrl(url);
                           return Outcome{transport->service()->PrepareResponse(QStringLiteral("<x/>")), {}};
                       } catch (const Exception& e) {
                           return Outcome{{}, e.message()};
                       }
                   })
            .get();
    }

    // The server shows server.pem and checks client certificates against ca.pem. The object is
    // built directly in the caller's variable, so returning it by value copies no running process.
    static PythonCredentialServer pythonServer() {
        return PythonCredentialServer({QStringLiteral("--cert"), file("server.pem"), QStringLiteral("--key"),
                                       file("server.key"), QStringLiteral("--client-ca"), file("ca.pem")});
    }

    static QString url(int port) { return QStringLiteral("https://127.0.0.1:%1/soap").arg(port); }

    // Null until SetUpTestSuite has run, so file() and what builds on it can be used only inside
    // the tests, not in tables set up at program start. That is why the tables hold bare file
    // names.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline CredentialFiles* files_ = nullptr;
    static inline test::CurrentFolder* folder_ = nullptr;
    static inline test::RecordingPrompter* prompter_ = nullptr;
};

// An empty key means that no key file is named, because the certificate's file holds the key too.
// The password opens whichever of the two is encrypted.
struct Accepted {
    const char* name;
    const char* certificate;
    const char* key;
    const char* password;
};

const Accepted kAccepted[] = {
    {"PemWithKeyFile", "client.pem", "client.key", ""},
    {"PemWithEncryptedKey", "client.pem", "client-encrypted.key", "pem-pass"},
    {"Pkcs12WithPassword", "client.p12", "", "p12-pass"},
};

// The answer repeats what the server saw: the common name proves that the certificate arrived, and
// "user=-" that no user name was sent with it.
TEST_P(ClientCertificateTest, ThePythonServerSeesTheCertificateOfEachForm) {
    for (const Accepted& accepted : kAccepted) {
        SCOPED_TRACE(accepted.name);
        auto server = pythonServer();
        // The first character is tested, so an empty key name gives an empty QString instead of
        // going through file() and coming out as a path.
        const http::ClientCertificate certificate{file(accepted.certificate),
                                                  *accepted.key ? file(accepted.key) : QString(),
                                                  QString::fromUtf8(accepted.password)};
        const Outcome outcome = call(GetParam(), url(server.port()), trusting(certificate));
        EXPECT_EQ(outcome.error, QString());
        EXPECT_EQ(outcome.answer, QStringLiteral("peer=commonName=qev client;user=-"));
    }
}

TEST_P(ClientCertificateTest, OpenSslServerVerifiesPemAndPkcs12Certificates) {
    const http::ClientCertificate forms[] = {{file("client.pem"), file("client.key"), {}},
                                             {file("client.p12"), {}, QStringLiteral("p12-pass")}};
    for (const http::ClientCertificate& certificate : forms) {
        SCOPED_TRACE(certificate.file.toStdString());
        // A new server for each form, since it takes a single connection and then ends.
        OpenSslServer server(*files_);
        // The call waits for its answer and this thread has to supply it, so the two must run side
        // by side. Calling answer.get() before answerOneRequest() would wait for an answer that
        // nobody writes.
        auto answer = std::async(std::launch::async,
                                 [&] { return call(GetParam(), url(server.port()), trusting(certificate)); });
        EXPECT_TRUE(server.answerOneRequest()) << server.output().toStdString();
        const Outcome outcome = answer.get();
        EXPECT_EQ(outcome.error, QString());
        EXPECT_EQ(outcome.answer, QStringLiteral("answered by s_server"));
        // Read after the call is over, when the server has printed all it will. Depth 0 is the
        // client's own certificate, and "verify return:1" reports that it was accepted.
        const QString printed = server.output();
        EXPECT_TRUE(printed.contains(QLatin1String("depth=0 CN = qev client\nverify return:1")))
            << printed.toStdString();
    }
}

// The two servers word their refusal on their own, yet the message must be the same and name host
// and port. No answerOneRequest() is needed for the second, since the call has to end in an error.
TEST_P(ClientCertificateTest, BothServersAskingForACertificateNoneWasGivenForAreToldSo) {
    {
        auto server = pythonServer();
        const Outcome outcome = call(GetParam(), url(server.port()), trusting());
        EXPECT_TRUE(outcome.error.startsWith(
            QStringLiteral("The server 127.0.0.1:%1 asks for a client certificate, and none was given")
                .arg(server.port())))
            << outcome.error.toStdString();
    }
    OpenSslServer server(*files_);
    const Outcome outcome = call(GetParam(), url(server.port()), trusting());
    EXPECT_TRUE(outcome.error.startsWith(
        QStringLiteral("The server 127.0.0.1:%1 asks for a client certificate, and none was given")
            .arg(server.port())))
        << outcome.error.toStdString();
}

// The stranger's certificate comes with its own key, so nothing is wrong with the files
// themselves. The refusal comes from the server, which accepts only certificates of ca.pem.
TEST_P(ClientCertificateTest, ACertificateOfAnotherAuthorityIsToldAsRefusedByTheServer) {
    auto server = pythonServer();
    const Outcome outcome =
        call(GetParam(), url(server.port()), trusting({file("stranger.pem"), file("stranger.key"), {}}));
    EXPECT_TRUE(
        outcome.error.startsWith(QStringLiteral("The server 127.0.0.1:%1 refused the client certificate %2")
                                     .arg(server.port())
                                     .arg(file("stranger.pem"))))
        << outcome.error.toStdString();
}

// The password is the one given to the call, whether right, wrong or empty; message is the
// beginning expected of the error.
struct Refused {
    const char* name;
    const char* certificate;
    const char* key;
    const char* password;
    const char* message; // %1 the certificate, %2 the key
};

// The expired and the future certificate are given client.key and must be told for their dates,
// not for their key. The text for MissingFile stops after the path, leaving the reason that
// follows open.
const Refused kRefused[] = {
    {"Pkcs12WrongPassword", "client.p12", "", "wrong",
     "Could not load the certificate %1. Its password is wrong."},
    {"Pkcs12NoPassword", "client.p12", "", "",
     "Could not load the certificate %1. It is protected by a password, and none was given."},
    {"EncryptedKeyWrongPassword", "client.pem", "client-encrypted.key", "wrong",
     "Could not load the private key %2. Its password is wrong."},
    {"EncryptedKeyNoPassword", "client.pem", "client-encrypted.key", "",
     "Could not load the private key %2. It is protected by a password, and none was given."},
    {"KeyOfAnotherCertificate", "client.pem", "stranger.key", "",
     "Could not load the private key %2. It does not belong to the certificate %1."},
    {"Expired", "expired.pem", "client.key", "",
     "The client certificate %1 is no longer valid: it expired on 2020-02-01 00:00:00 UTC."},
    {"NotYetValid", "future.pem", "client.key", "",
     "The client certificate %1 is not valid yet: it is valid from 2099-01-01 00:00:00 UTC."},
    {"NoKeyAtAll", "client.pem", "", "",
     "Could not load the private key of the certificate %1. The file holds no private key; name the key's "
     "file as well."},
    {"NotACertificate", "server.ext", "", "",
     "Could not load the certificate %1. It holds no certificate in PEM or PKCS#12 form."},
    {"MissingFile", "no-such.pem", "", "", "Could not load the certificate %1. "},
};

TEST_P(ClientCertificateTest, FaultsOfTheFilesAreToldNamingTheFileBeforeAnythingIsSent) {
    auto server = pythonServer();
    for (const Refused& refused : kRefused) {
        SCOPED_TRACE(refused.name);
        const QString key = *refused.key ? file(refused.key) : QString();
        const Outcome outcome =
            call(GetParam(), url(server.port()),
                 trusting({file(refused.certificate), key, QString::fromUtf8(refused.password)}));
        // The markers are replaced by name because arg() fills the lowest one present: in a
        // message that has only %2, a first arg() with the certificate would put it where the key
        // belongs.
        const QString expected = QString::fromUtf8(refused.message)
                                     .replace(QLatin1String("%1"), file(refused.certificate))
                                     .replace(QLatin1String("%2"), key);
        EXPECT_TRUE(outcome.error.startsWith(expected)) << outcome.error.toStdString();
        EXPECT_FALSE(outcome.error.contains(QLatin1String("p12-pass")));
        EXPECT_FALSE(outcome.error.contains(QLatin1String("pem-pass")));
    }
    // One server stands behind all the rows, so its empty log covers every one of them: no fault
    // may be found only after a request went out.
    EXPECT_EQ(server.requests(), QStringList());
}

TEST_P(ClientCertificateTest, TheExtraAuthorityIsTrustedAndAnotherOneIsNot) {
    auto server = pythonServer();
    http::CallCredentials credentials = trusting({file("client.pem"), file("client.key"), {}});
    // The working case comes first, so that the failures below can be put down to the changed
    // authority file alone.
    EXPECT_EQ(call(GetParam(), url(server.port()), credentials).error, QString());
    // Left out for the second transport, which trusts "Zevora1.pfx" too and would still accept the
    // server with another file here.
    if (GetParam() == Via::Default) {
        // The default transport trusts the system's store and the file, nothing else.
        credentials.caFile = file("other-ca.pem");
        const Outcome outcome = call(GetParam(), url(server.port()), credentials);
        EXPECT_TRUE(outcome.error.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
            << outcome.error.toStdString();
        EXPECT_TRUE(outcome.answer.isEmpty());
    }
    // This file holds a private key and no certificate. Such an authority file must make the call
    // fail on both transports, even on the one that trusts the server by other means.
    credentials.caFile = file("client.key");
    EXPECT_FALSE(call(GetParam(), url(server.port()), credentials).error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Transports, ClientCertificateTest, ::testing::Values(Via::Default, Via::Ssl),
                         [](const auto& info) { return viaName(info.param); });

} // namespace
