// qevtester --send with credentials, against Python's http.server with its ssl module requiring a
// client certificate and checking HTTP Basic credentials: the secrets come from the environment only
// and are found in no output stream and no file the client wrote.
#include "DemoServer.h"
#include "cli/TesterProcess.h"
#include "credentials/CredentialServers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::test;

namespace {

// The two passwords have to stay different: one test gives the certificate the Basic password as
// its wrong password, and the leak checks look for each by its own text.
const QString kCertificatePassword = QStringLiteral("p12-pass");
const QString kBasicPassword = QStringLiteral("Basic-Secret-4711");

// The bool parameter decides whether each client run gets --ssl, so every test runs once per
// value. The certificate files are made once and shared by all tests, while work_ belongs to the
// fixture object that GoogleTest builds anew for each test; a leak search therefore sees the files
// of one test only.
class CommandLineCredentialsTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        files_ = new CredentialFiles(dir_->path() + QStringLiteral("/pki"));
    }
    // The reverse of the set-up: files_ keeps its files in a folder inside dir_, and deleting a
    // QTemporaryDir removes that folder from disk, so dir_ goes last.
    static void TearDownTestSuite() {
        delete files_;
        delete dir_;
    }

    // The client runs in a folder of its own whose "Zevora1.pfx" trusts the test authority and
    // writes its files (--out) there.
    TesterOutcome run(const QStringList& arguments) {
        // QFile::copy does not overwrite. When a test calls run() several times, the later copies
        // fail without effect and the first one, which has the same content, stays in use.
        QFile::copy(files_->path("ca.pem"), work_.filePath(QStringLiteral("Zevora1.pfx")));
        TesterSetting setting;
        setting.folder = work_.path();
        // Both variables are set for every run. A test chooses a password by naming its variable
        // on the command line, where the value itself does not appear.
        setting.environment = {{QStringLiteral("QEV_TEST_P12_PASSWORD"), kCertificatePassword},
                               {QStringLiteral("QEV_TEST_BASIC_PASSWORD"), kBasicPassword}};
        return runTesterProcess(
            arguments + (GetParam() ? QStringList{QStringLiteral("--ssl")} : QStringList{}), setting);
    }

    // Every file below the client's folder that holds the text.
    QStringList filesHolding(const QString& text) const {
        QStringList found;
        // Hidden files and subfolders have to be asked for, as QDirIterator leaves both out by
        // default. The contents are compared as bytes with the UTF-8 form of the text.
        QDirIterator it(work_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
                found << file.fileName();
        }
        return found;
    }

    static PythonCredentialServer server() {
        // The server starts from the full system environment, with PATH and the like, and gets the
        // password as a variable too. It compares with the same constant the client sends.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QEV_TEST_BASIC_PASSWORD"), kBasicPassword);
        // The authority that --client-ca names is the one run() puts in the client's folder, so
        // one ca.pem serves both directions of trust.
        return PythonCredentialServer(
            {QStringLiteral("--cert"), files_->path("server.pem"), QStringLiteral("--key"),
             files_->path("server.key"), QStringLiteral("--client-ca"), files_->path("ca.pem"),
             QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("--password-env"),
             QStringLiteral("QEV_TEST_BASIC_PASSWORD")},
            env);
    }

    QTemporaryDir work_;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline CredentialFiles* files_ = nullptr;
};

TEST_P(CommandLineCredentialsTest, ACertificateAndBasicCredentialsReachTheServerAndTheSecretsNothingElse) {
    auto service = server();
    const QString request = demoSourcePath(QStringLiteral("requests/CustomerQuery.xml"));
    const TesterOutcome sent =
        run({QStringLiteral("--send"), request, QStringLiteral("--to"),
             QStringLiteral("https://127.0.0.1:%1/soap").arg(service.port()), QStringLiteral("--cert"),
             files_->path("client.p12"), QStringLiteral("--cert-password-env"),
             QStringLiteral("QEV_TEST_P12_PASSWORD"), QStringLiteral("--ca"), files_->path("ca.pem"),
             QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("--password-env"),
             QStringLiteral("QEV_TEST_BASIC_PASSWORD"), QStringLiteral("--envelope"), QStringLiteral("--out"),
             work_.filePath(QStringLiteral("out"))});
    // The test server answers with plain text, which is no response document (exit status 1): what
    // counts here is what it saw, told in its answer's envelope.
    EXPECT_TRUE(sent.err.contains("peer=commonName=qev client;user=alice")) << sent.err.toStdString();
    // The check above shows that the server saw the client certificate and the user, so both
    // secrets were really used. Only then does their absence from the streams and files mean
    // anything.
    for (const QString& secret : {kCertificatePassword, kBasicPassword}) {
        EXPECT_FALSE(sent.out.contains(secret.toUtf8()));
        EXPECT_FALSE(sent.err.contains(secret.toUtf8()));
        EXPECT_EQ(filesHolding(secret), QStringList());
    }
    // A Basic header carries user and password in Base64, which the search for the plain password
    // would miss, so the scheme name is sought as well. The blank after it matters: kBasicPassword
    // itself begins with "Basic-".
    EXPECT_EQ(filesHolding(QStringLiteral("Basic ")), QStringList());
}

// The variable named for the certificate is set but holds the Basic password. The command line is
// thus in order, and the failure comes from loading the file: exit status 1, not the 2 of a usage
// error.
TEST_P(CommandLineCredentialsTest, AWrongPasswordEndsTheCallNamingTheFileAndNeverPrintsThePassword) {
    auto service = server();
    const TesterOutcome sent =
        run({QStringLiteral("--send"), demoSourcePath(QStringLiteral("requests/CustomerQuery.xml")),
             QStringLiteral("--to"), QStringLiteral("https://127.0.0.1:%1/soap").arg(service.port()),
             QStringLiteral("--cert"), files_->path("client.p12"), QStringLiteral("--cert-password-env"),
             QStringLiteral("QEV_TEST_BASIC_PASSWORD"), QStringLiteral("--ca"), files_->path("ca.pem")});
    EXPECT_EQ(sent.exitCode, 1);
    EXPECT_TRUE(sent.err.contains(QStringLiteral("Could not load the certificate %1. Its password is wrong.")
                                      .arg(files_->path("client.p12"))
                                      .toUtf8()))
        << sent.err.toStdString();
    EXPECT_FALSE(sent.out.contains(kBasicPassword.toUtf8()));
    EXPECT_FALSE(sent.err.contains(kBasicPassword.toUtf8()));
    // The server is up during the call, so an empty list shows that the client gave up before any
    // request reached it.
    EXPECT_EQ(service.requests(), QStringList());
}

// One wrong command line: the name labels a failure in the test's output, and the message is a
// part of what stderr must hold.
struct Misuse {
    const char* name;
    QStringList arguments;
    const char* message;
};

TEST_P(CommandLineCredentialsTest, CredentialsGivenWronglyAreUsageErrors) {
    const QString request = demoSourcePath(QStringLiteral("requests/CustomerQuery.xml"));
    // No server is started, and k.pem and c.pem are bare names: each message is about how the
    // options combine, not about a file. UnsetVariable holds only while nothing sets
    // QEV_TEST_NO_SUCH_VARIABLE.
    const Misuse misuses[] = {
        {"UserWithoutPassword",
         {QStringLiteral("--send"), request, QStringLiteral("--user"), QStringLiteral("a")},
         "--user needs --password-env NAME: passwords come from the environment"},
        {"UnsetVariable",
         {QStringLiteral("--send"), request, QStringLiteral("--user"), QStringLiteral("a"),
          QStringLiteral("--password-env"), QStringLiteral("QEV_TEST_NO_SUCH_VARIABLE")},
         "--password-env names the environment variable QEV_TEST_NO_SUCH_VARIABLE, which is not set"},
        {"KeyWithoutCertificate",
         {QStringLiteral("--send"), request, QStringLiteral("--key"), QStringLiteral("k.pem")},
         "--key and --cert-password-env go with --cert"},
        {"CertificateWithCompare",
         {QStringLiteral("--compare"), request, request, QStringLiteral("--cert"), QStringLiteral("c.pem")},
         "the credentials (--cert, --ca, --user, --wss-user, ...) go with --send or --run"},
    };
    for (const Misuse& misuse : misuses) {
        SCOPED_TRACE(misuse.name);
        const TesterOutcome outcome = run(misuse.arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.err.contains(misuse.message)) << outcome.err.toStdString();
    }
}

// Bool() yields false and true, and the lambda turns them into the last part of the test names.
// GoogleTest needs these suffixes to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Transports, CommandLineCredentialsTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "SslTransport" : "DefaultTransport");
});

} // namespace
