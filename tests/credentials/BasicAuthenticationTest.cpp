// HTTP Basic authentication on both transports against Python's http.server checking the
// Authorization header: the right password answers, a wrong or missing one is told as
// "401 Unauthorized", and the credentials never reach another host through a redirect.
#include "credentials/CredentialServers.h"
#include "platform/core/Exception.h"
#include "platform/http/HttpClient.h"
#include "platform/soap/HttpReqResp.h"
#include "service/CallTransport.h"
#include "service/NxTransportSetup.h"

#include <QBuffer>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace qev;
using test::PythonCredentialServer;

// Picks the transport a test runs over: Default stands for the one from createDefaultTransport
// wrapped in a RioTransport, Ssl for the one from makeSslCallTransport. It is the parameter of the
// suite, so each TEST_P body runs once for either value.
enum class Via { Default, Ssl };

const QString kPassword = QStringLiteral("s3cr3t-Basic-pw");

// call() fills one side: error stays empty when an answer came, and answer stays empty when an
// Exception was thrown.
struct Outcome {
    QString answer;
    QString error;
};

// Makes one PrepareResponse call on a new thread and waits for it through get(), so calls follow
// one another and the captured references stay valid. An Exception is turned into Outcome::error;
// anything else thrown comes out of get() and fails the test.
Outcome call(Via via, const QString& url, const QString& user, const QString& password) {
    return std::async(
               std::launch::async,
               [&] {
                   // Declared before the transport, so it is destroyed after it. Both are made and
                   // destroyed on the thread that makes the call.
                   QObject owner;
                   std::unique_ptr<service::CallTransport> transport;
                   if (via == Via::Default)
                       transport = std::make_unique<service::RioTransport<soap::HttpRio>>(
                           *service::createDefaultTransport(&owner, {}));
                   else
                       transport = service::makeSslCallTransport(&owner, {});
                   http::CallCredentials credentials;
                   credentials.user = user;
                   credentials.password = password;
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

// The password travels in an environment variable and only the variable's name stands among the
// arguments. The variable is added to a copy of this process's environment, because an environment
// set on a QProcess replaces the inherited one altogether.
PythonCredentialServer checkingServer() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QEV_TEST_BASIC_PASSWORD"), kPassword);
    return PythonCredentialServer({QStringLiteral("--user"), QStringLiteral("alice"),
                                   QStringLiteral("--password-env"),
                                   QStringLiteral("QEV_TEST_BASIC_PASSWORD")},
                                  environment);
}

// The registration and the library setup run once, before the first test and so before any call
// starts its thread.
class BasicAuthenticationTest : public ::testing::TestWithParam<Via> {
protected:
    static void SetUpTestSuite() {
        service::registerQevPortalIntf();
        soap::HttpReqResp::initialiseLibrary();
    }
};

// One row of the table below. When answer is set, the test expects no error and does not look at
// told.
struct Attempt {
    const char* name;
    const char* user;
    const char* password; // null: the right one
    const char* answer;   // null: refused
    const char* told;
};

// The order counts: the test reads the server's log by position, with RightPassword first and
// NoCredentials last. A null password becomes kPassword, so WrongUser sends the right password
// under another name, while the empty one of NoCredentials is passed on as empty.
const Attempt kAttempts[] = {
    {"RightPassword", "alice", nullptr, "peer=-;user=alice", ""},
    {"WrongPassword", "alice", "guess", nullptr, "refused the user name alice and its password"},
    {"WrongUser", "mallory", nullptr, nullptr, "refused the user name mallory and its password"},
    {"NoCredentials", "", "", nullptr, "asks for a user name and password, and none was given"},
};

TEST_P(BasicAuthenticationTest, TheServerChecksTheHeaderAndA401IsToldAsSuch) {
    auto server = checkingServer();
    const QString url = QStringLiteral("http://127.0.0.1:%1/soap").arg(server.port());
    for (const Attempt& attempt : kAttempts) {
        SCOPED_TRACE(attempt.name);
        const Outcome outcome = call(GetParam(), url, QString::fromUtf8(attempt.user),
                                     attempt.password ? QString::fromUtf8(attempt.password) : kPassword);
        if (attempt.answer) {
            EXPECT_EQ(outcome.error, QString());
            EXPECT_EQ(outcome.answer, QString::fromUtf8(attempt.answer));
            continue;
        }
        // A refusal has to name the status, the reason and the address called. The password must
        // not be repeated in it, which matters for WrongUser, where kPassword itself was sent.
        EXPECT_TRUE(outcome.error.contains(QLatin1String("401 Unauthorized"))) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(attempt.told))) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(url)) << outcome.error.toStdString();
        EXPECT_FALSE(outcome.error.contains(kPassword));
    }
    // Four attempts must leave four lines, so no call is repeated after a 401. Each line holds the
    // path and the Authorization header, with "-" where no header came; the last one shows that
    // empty credentials send no header at all.
    const QStringList requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0],
              QStringLiteral("/soap Basic ") + QStringLiteral("alice:%1").arg(kPassword).toUtf8().toBase64());
    EXPECT_EQ(requests[3], QStringLiteral("/soap -"));
}

TEST_P(BasicAuthenticationTest, ARedirectIsNotFollowedSoNoCredentialsReachTheOtherHost) {
    PythonCredentialServer other({});
    PythonCredentialServer first(
        {QStringLiteral("--redirect-to"), QStringLiteral("http://localhost:%1/soap").arg(other.port())});
    const Outcome outcome =
        call(GetParam(), QStringLiteral("http://127.0.0.1:%1/elsewhere").arg(first.port()),
             QStringLiteral("alice"), kPassword);
    // Neither transport follows a redirect: the call ends without an answer.
    EXPECT_FALSE(outcome.error.isEmpty());
    EXPECT_TRUE(outcome.answer.isEmpty());
    EXPECT_EQ(first.requests().size(), 1);
    // An empty log means that the second server got no request, not merely one without
    // credentials.
    EXPECT_EQ(other.requests(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Transports, BasicAuthenticationTest, ::testing::Values(Via::Default, Via::Ssl),
                         [](const auto& info) {
                             // GoogleTest puts this at the end of the test's name and accepts only
                             // letters, digits and underscores there.
                             return std::string(info.param == Via::Default ? "DefaultTransport"
                                                                           : "SslTransport");
                         });

// Unlike the transports above, HttpClient is told here to follow redirects. The second request
// must therefore arrive, but without the header that the first one carried.
TEST(BasicAuthenticationRedirects, OurClientFollowingRedirectsSendsThemOnlyToTheSameHost) {
    PythonCredentialServer other({});
    PythonCredentialServer first(
        {QStringLiteral("--redirect-to"), QStringLiteral("http://localhost:%1/soap").arg(other.port())});
    http::HttpClient client;
    client.setHandleRedirects(true);
    client.request().username = QStringLiteral("alice");
    client.request().password = kPassword;
    QByteArray body("<x/>");
    QBuffer request(&body);
    request.open(QIODevice::ReadOnly);
    QBuffer response;
    response.open(QIODevice::ReadWrite);
    client.post(QStringLiteral("http://127.0.0.1:%1/elsewhere").arg(first.port()), request, response);
    // The body comes from the second server, which saw no user. This shows that the redirect was
    // followed to its end.
    EXPECT_TRUE(response.data().contains("user=-"));
    ASSERT_EQ(first.requests().size(), 1);
    // The paths tell the two requests apart: /elsewhere was asked for by the test, /soap is the
    // target of the redirect.
    EXPECT_TRUE(first.requests()[0].startsWith(QLatin1String("/elsewhere Basic ")));
    EXPECT_EQ(other.requests(), QStringList{QStringLiteral("/soap -")});
}

} // namespace
