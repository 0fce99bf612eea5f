// Our HTTP client against loopback servers that record the raw request and answer raw bytes.
#include "platform/http/HttpClient.h"
#include "http/ScriptedSocketServer.h"
#include "platform/http/HttpException.h"
#include "platform/http/SocketIOHandler.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using qev::http::HttpClient;
using qev::http::HttpException;
using qev::http::HttpProtocolException;
using qev::http::HttpVersion;
using qev::test::ScriptedSocketServer;
using qev::test::WireStep;

namespace {

// Everything after the request line and before the blank line.
std::string headPart(const std::string& raw) {
    // The result starts with the request line and, through the + 4, ends with the blank line. The
    // last header line thus keeps its own \r\n, and a search for "\r\nName: value\r\n" finds it
    // wherever it stands. The request must contain a blank line.
    return raw.substr(0, raw.find("\r\n\r\n") + 4);
}

// The outcome of one call as plain values. An empty error means success; status and errorBody are
// filled only when the server's answer itself was raised as an error.
struct Exchange {
    QByteArray body;
    std::string error;
    int status = 0;
    QByteArray errorBody;
};

// Runs one POST and turns the client's exceptions into values, so that a test can compare them.
// The buffers are new for each call, while cookies and settings stay in the client; tests that
// post twice build on that.
Exchange post(HttpClient& client, const QString& url, const QByteArray& payload = "<x/>") {
    Exchange e;
    QBuffer request;
    request.setData(payload);
    request.open(QIODevice::ReadOnly);
    QBuffer response;
    response.open(QIODevice::ReadWrite);
    try {
        client.post(url, request, response);
    } catch (const HttpProtocolException& ex) {
        // Only this exception carries a status and a body. For the other HttpExceptions, such as a
        // time-out, status stays 0 and errorBody empty.
        e.error = ex.message().toStdString();
        e.status = ex.statusCode();
        e.errorBody = ex.body();
    } catch (const HttpException& ex) {
        e.error = ex.message().toStdString();
    }
    // Read after a failure as well, so that a test can see whether anything of a failed answer got
    // into the response stream.
    e.body = response.data();
    return e;
}

// Compares the raw request as a whole, which fixes the order of the header lines as well as their
// text. A new or moved line in the client breaks this test.
TEST(HttpClient, PostSendsSettingsAsHeaderLines) {
    ScriptedSocketServer server(
        ScriptedSocketServer::always(ScriptedSocketServer::answer(200, "OK", "text/xml", "<ok/>")));
    HttpClient client;
    client.request().contentType = QStringLiteral("text/xml");
    client.request().acceptCharSet = QStringLiteral("utf-8");
    client.request().userAgent = QStringLiteral("QEV SOAP 1.2");
    client.request().accept = QStringLiteral("text/xml, */*");
    client.request().customHeaders << QStringLiteral("SOAPAction: \"a#b\"");
    client.request().username = QStringLiteral("user");
    // The colon is deliberate: Basic credentials are split at the first one, so a password may
    // contain more.
    client.request().password = QStringLiteral("pa:ss");
    const Exchange e = post(client, server.url(QStringLiteral("/soap/x?y=1")), "<request/>");
    ASSERT_EQ(e.error, "");
    EXPECT_EQ(e.body, QByteArray("<ok/>"));
    ASSERT_EQ(server.rawRequests().size(), 1u);
    // The length is that of "<request/>", 10 bytes. Host names the port because it is not the
    // default one, and the custom header comes after the content lines and before Accept.
    const std::string expected = "POST /soap/x?y=1 HTTP/1.1\r\n"
                                 "Host: 127.0.0.1:" +
                                 std::to_string(server.port()) +
                                 "\r\n"
                                 "Content-Type: text/xml\r\n"
                                 "Content-Length: 10\r\n"
                                 "SOAPAction: \"a#b\"\r\n"
                                 "Accept: text/xml, */*\r\n"
                                 "Accept-Charset: utf-8\r\n"
                                 "User-Agent: QEV SOAP 1.2\r\n"
                                 "Authorization: Basic dXNlcjpwYTpzcw==\r\n"
                                 "Connection: close\r\n"
                                 "\r\n"
                                 "<request/>";
    EXPECT_EQ(server.rawRequests()[0], expected);
    EXPECT_EQ(client.response().statusLine(), QStringLiteral("HTTP/1.1 200 OK"));
    EXPECT_EQ(client.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client.uriPort(), QString::number(server.port()));
}

TEST(HttpClient, ProtocolVersionOnePointZeroAndGet) {
    // The answer has no Content-Length and no chunks, so its body ends where the server closes the
    // connection.
    ScriptedSocketServer server(ScriptedSocketServer::always("HTTP/1.0 200 OK\r\n\r\nclose-delimited"));
    HttpClient client;
    client.setProtocolVersion(HttpVersion::V1_0);
    QBuffer response;
    response.open(QIODevice::ReadWrite);
    client.get(server.url(QStringLiteral("/wsdl")), response);
    EXPECT_EQ(response.data(), QByteArray("close-delimited"));
    const std::string raw = server.rawRequests().at(0);
    // rfind with position 0 looks only at the start of the string, so a result of 0 means "begins
    // with". The other tests here use it in the same way.
    EXPECT_EQ(raw.rfind("GET /wsdl HTTP/1.0\r\n", 0), 0u) << raw;
    // A GET has no body to announce, and under HTTP/1.0 closing is the default and needs no
    // Connection line.
    EXPECT_EQ(raw.find("Content-Length"), std::string::npos);
    EXPECT_EQ(raw.find("Connection:"), std::string::npos);
}

// One raw answer and what must become of it. The status is checked for success and error alike.
struct StatusCase {
    const char* name;
    std::string wire;
    std::string error; // empty: success
    int status;
    std::string body; // in the response stream (success) or in the exception
};

class HttpClientStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(HttpClientStatus, ErrorStatusesRaiseWithTheirBody) {
    const StatusCase& c = GetParam();
    ScriptedSocketServer server(ScriptedSocketServer::always(c.wire));
    HttpClient client;
    const Exchange e = post(client, server.url());
    EXPECT_EQ(e.error, c.error);
    if (c.error.empty()) {
        EXPECT_EQ(e.body.toStdString(), c.body);
    } else {
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.errorBody.toStdString(), c.body);
        // The body of an error answer goes into the exception alone; a caller's stream must not
        // receive an error page as if it were the result.
        EXPECT_TRUE(e.body.isEmpty());
    }
    // The response keeps its status even when post() has thrown.
    EXPECT_EQ(client.response().statusCode, c.status);
}

// Sent with status 500, as SOAP faults are, and expected back unchanged in the exception, where a
// caller can read the fault from it.
const std::string kFault =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>x</faultcode><faultstring>bad</faultstring>"
    "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";

// The line between success and error runs after the 3xx codes here: with redirects not followed,
// 302 is a plain success with its body. 204 must end without a Content-Length or a wait for a
// body. The chunked 401 shows that an error body is unframed too: "3", "who", "0" gives "who". A
// status line without a reason phrase gives an error text without a trailing space, and 600,
// outside the usual classes, still raises.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpClientStatus,
    ::testing::Values(
        StatusCase{"Ok", ScriptedSocketServer::answer(200, "OK", "text/xml", "b"), "", 200, "b"},
        StatusCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", "", 204, ""},
        StatusCase{
            "RedirectNotFollowed",
            ScriptedSocketServer::answer(302, "Found", "text/html", "moved", "Location: /elsewhere\r\n"), "",
            302, "moved"},
        StatusCase{"Fault500", ScriptedSocketServer::answer(500, "Internal Server Error", "text/xml", kFault),
                   "HTTP/1.1 500 Internal Server Error", 500, kFault},
        StatusCase{"NotFound", ScriptedSocketServer::answer(404, "Not Found", "text/plain", "nothing"),
                   "HTTP/1.1 404 Not Found", 404, "nothing"},
        StatusCase{"Chunked401",
                   "HTTP/1.1 401 Unauthorized\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nwho\r\n0\r\n\r\n",
                   "HTTP/1.1 401 Unauthorized", 401, "who"},
        StatusCase{"NoReasonPhrase", "HTTP/1.1 502\r\nContent-Length: 1\r\n\r\nx", "HTTP/1.1 502", 502, "x"},
        StatusCase{"Status600", ScriptedSocketServer::answer(600, "Odd", "", "odd"), "HTTP/1.1 600 Odd", 600,
                   "odd"}),
    [](const auto& info) { return std::string(info.param.name); });

// A script of what the server does on the wire. With no steps it closes without answering. The
// size limit comes last and has a default, so only the cases about size name it.
struct BrokenCase {
    const char* name;
    std::vector<WireStep> steps;
    int maxLineLength;
    std::string error;
    qint64 maxAnswerSize = qev::http::kMaxAnswerBytes;
};

class HttpClientBroken : public ::testing::TestWithParam<BrokenCase> {};

// Each ends in a clear exception within the read time-out.
TEST_P(HttpClientBroken, EndsInAClearException) {
    const BrokenCase& c = GetParam();
    ScriptedSocketServer server(ScriptedSocketServer::always(c.steps));
    HttpClient client;
    // Short, so that the cases in which the server holds the connection open end quickly. The
    // expected messages quote the number, so the two must change together.
    client.setReadTimeout(300);
    client.setMaxLineLength(c.maxLineLength);
    client.setMaxAnswerSize(c.maxAnswerSize);
    const Exchange e = post(client, server.url());
    // Compared as a beginning only: the message may go on after the expected text.
    EXPECT_EQ(e.error.rfind(c.error, 0), 0u) << e.error;
}

// Chunk sizes are hexadecimal: "258" is 2*256 + 5*16 + 8 = 600 bytes. The first chunk fits into
// the limit of 1000 and the second makes 1200, so the call ends there, although the server would
// hold on. An error body is bound by the same limit: 5000 against 1000. The overflowing chunk size
// has more digits than the 16 that 64 bits can hold and must be refused, not wrapped round. The
// 20000 characters of X-Big pass the line limit of 16384.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpClientBroken,
    ::testing::Values(
        BrokenCase{"BodyNeverEnds",
                   {WireStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"),
                    WireStep::holdOpen()},
                   16384,
                   "Read timed out after 300 ms"},
        BrokenCase{"NoAnswerAtAll", {WireStep::holdOpen()}, 16384, "Read timed out after 300 ms"},
        BrokenCase{"ChunksNeverEnd",
                   {WireStep::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"),
                    WireStep::holdOpen()},
                   16384,
                   "Read timed out after 300 ms"},
        BrokenCase{"ClosesMidAnswer",
                   {WireStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")},
                   16384,
                   "The server closed the connection before the whole answer had arrived"},
        BrokenCase{"ClosesWithoutAnswer", {}, 16384, "The server closed the connection without answering"},
        BrokenCase{"NotHttp",
                   {WireStep::send("220 smtp.example ESMTP ready\r\n")},
                   16384,
                   "The answer is not HTTP: it does not begin with an HTTP status line"},
        BrokenCase{
            "HeaderLineTooLong",
            {WireStep::send("HTTP/1.1 200 OK\r\nX-Big: " + std::string(20000, 'y') + "\r\n\r\n")},
            16384,
            "A header line of the answer is longer than the limit of 16384 characters (MaxLineLength)"},
        BrokenCase{"ChunkSizeOverflows",
                   {WireStep::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "1000000000000000000000000\r\n")},
                   16384,
                   "Malformed HTTP answer: invalid chunk size"},
        // Past the answer size limit (small here; 1 GiB in use), however the body is framed.
        BrokenCase{"EndlessChunksPastTheSizeLimit",
                   {WireStep::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
                    WireStep::send("258\r\n" + std::string(600, 'a') + "\r\n"),
                    WireStep::send("258\r\n" + std::string(600, 'b') + "\r\n"), WireStep::holdOpen()},
                   16384,
                   "The answer is larger than 1000 bytes, the most the client accepts; the call was ended",
                   1000},
        BrokenCase{"ErrorBodyPastTheSizeLimit",
                   {WireStep::send("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5000\r\n\r\n"),
                    WireStep::filler(5000)},
                   16384,
                   "The answer is larger than 1000 bytes, the most the client accepts; the call was ended",
                   1000}),
    [](const auto& info) { return std::string(info.param.name); });

// Trailer fields come after the last chunk, when the head has already been acted on. They must not
// pass for headers, or the end of a body could set cookies and change the content type.
TEST(HttpClient, TrailersNeitherSetCookiesNorTheContentType) {
    ScriptedSocketServer server(ScriptedSocketServer::always(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n<ok/>\r\n0\r\n"
        "Set-Cookie: trailer=1; Path=/\r\nContent-Type: text/html\r\n\r\n"));
    HttpClient client;
    EXPECT_EQ(post(client, server.url()).body, QByteArray("<ok/>"));
    EXPECT_EQ(client.response().header(QStringLiteral("Content-Type")), QString());
    EXPECT_EQ(client.response().headerValues(QStringLiteral("Set-Cookie")), QStringList());
    // Cookies are allowed by default and the path / covers this address, so a cookie taken from
    // the trailer would be sent with this second request.
    post(client, server.url());
    EXPECT_EQ(server.rawRequests().back().find("Cookie:"), std::string::npos) << server.rawRequests().back();
}

TEST(HttpClient, CredentialsFollowARedirectOnlyToTheSameServer) {
    // Captured by reference, because the handler needs the port in its Location lines and the port
    // is known only once the server exists.
    int port = 0;
    ScriptedSocketServer server([&port](const std::string& raw) {
        const std::string back = "http://127.0.0.1:" + std::to_string(port);
        // The same machine and port under another name. The client goes by the host as written, so
        // this counts as another server.
        const std::string other = "http://localhost:" + std::to_string(port);
        // Each redirect is a 307, which keeps the method, so every hop arrives as a POST and can
        // be told by its path.
        if (raw.rfind("POST /first", 0) == 0)
            return std::vector<WireStep>{
                WireStep::send(ScriptedSocketServer::answer(307, "Moved", "", "", "Location: /same\r\n"))};
        if (raw.rfind("POST /same", 0) == 0)
            return std::vector<WireStep>{WireStep::send(
                ScriptedSocketServer::answer(307, "Moved", "", "", "Location: " + other + "/other\r\n"))};
        if (raw.rfind("POST /other", 0) == 0)
            return std::vector<WireStep>{WireStep::send(
                ScriptedSocketServer::answer(307, "Moved", "", "", "Location: " + back + "/last\r\n"))};
        return std::vector<WireStep>{
            WireStep::send(ScriptedSocketServer::answer(200, "OK", "text/xml", "<done/>"))};
    });
    // Must come before the first post, since the handler builds its redirect addresses from it.
    port = server.port();
    HttpClient client;
    client.setHandleRedirects(true);
    client.request().username = QStringLiteral("u");
    client.request().password = QStringLiteral("p");
    EXPECT_EQ(post(client, server.url(QStringLiteral("/first"))).body, QByteArray("<done/>"));
    const auto raw = server.rawRequests();
    ASSERT_EQ(raw.size(), 4u);
    // The line breaks on both sides make the search match a whole header line and not a part of a
    // longer one.
    const std::string credentials = "\r\nAuthorization: Basic dTpw\r\n";
    EXPECT_NE(headPart(raw[0]).find(credentials), std::string::npos) << raw[0];
    EXPECT_NE(headPart(raw[1]).find(credentials), std::string::npos) << raw[1];
    // Another host, and after that not even back on the first one.
    EXPECT_EQ(headPart(raw[2]).find("Authorization:"), std::string::npos) << raw[2];
    EXPECT_EQ(headPart(raw[3]).find("Authorization:"), std::string::npos) << raw[3];
}

// The server announces 4 bytes and sends more. The announced length wins: the body is "<ok/", and
// neither the ">" nor the text after it is delivered.
TEST(HttpClient, ContentLengthShortLieGivesTheAnnouncedBody) {
    ScriptedSocketServer server(
        ScriptedSocketServer::always("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n<ok/>trailing junk"));
    HttpClient client;
    const Exchange e = post(client, server.url());
    EXPECT_EQ(e.error, "");
    EXPECT_EQ(e.body, QByteArray("<ok/>").left(4));
}

TEST(HttpClient, HugeBodyStreamsIntoTheResponseStream) {
    // 104857600 bytes, well within the default size limit.
    constexpr long long kSize = 100LL * 1024 * 1024;
    ScriptedSocketServer server(ScriptedSocketServer::always(
        {WireStep::send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n"),
         WireStep::filler(kSize)}));
    HttpClient client;
    // A file takes the place of the buffer that the post() helper uses, so the test itself does
    // not hold the body in memory.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QBuffer request;
    request.setData("<x/>");
    request.open(QIODevice::ReadOnly);
    // Called without the helper, so an exception is not caught here; it ends the test as a
    // failure.
    client.post(server.url(), request, file);
    EXPECT_EQ(file.size(), kSize);
}

TEST(HttpClient, OnConnectedRunsBeforeTheRequestAndItsReadTimeoutApplies) {
    ScriptedSocketServer server(ScriptedSocketServer::always({WireStep::holdOpen()}));
    HttpClient client;
    int calls = 0;
    // The callback runs once the connection stands and before the answer is awaited. It gets the
    // client itself, and a setting changed in it counts for the call already under way.
    client.onConnected = [&](HttpClient& sender) {
        ++calls;
        EXPECT_EQ(&sender, &client);
        EXPECT_TRUE(sender.ioHandler()->connected());
        // The message at the end must name these 200 ms. The server never answers, so the time-out
        // set here is what ends the call.
        sender.setReadTimeout(200);
    };
    const Exchange e = post(client, server.url());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e.error, "Read timed out after 200 ms");
}

// A 302 turns the POST into a GET, unlike the 307 used in other tests, and the cookie set by the
// redirecting answer must already go with the next request.
TEST(HttpClient, FollowsRedirectsWithCookiesWhenAsked) {
    // Filled in after the server is built, as the handler needs the port for an absolute Location.
    int port = 0;
    ScriptedSocketServer server([&port](const std::string& raw) {
        if (raw.rfind("POST /first", 0) == 0)
            return std::vector<WireStep>{WireStep::send(
                ScriptedSocketServer::answer(302, "Found", "text/plain", "x",
                                             "Location: http://127.0.0.1:" + std::to_string(port) +
                                                 "/second\r\nSet-Cookie: s=42; Path=/\r\n"))};
        return std::vector<WireStep>{
            WireStep::send(ScriptedSocketServer::answer(200, "OK", "text/xml", "<done/>"))};
    });
    port = server.port();
    HttpClient client;
    client.setHandleRedirects(true);
    const Exchange e = post(client, server.url(QStringLiteral("/first")));
    EXPECT_EQ(e.error, "");
    EXPECT_EQ(e.body, QByteArray("<done/>")); // the redirect's own body is dropped
    const auto raw = server.rawRequests();
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[1].rfind("GET /second HTTP/1.1\r\n", 0), 0u) << raw[1];
    EXPECT_NE(headPart(raw[1]).find("\r\nCookie: s=42\r\n"), std::string::npos) << raw[1];

    // Both steps are needed. Clearing removes the s=42 kept from the first exchange; switching
    // cookies off must stop the redirect, which sets it again, from having it sent to /second.
    client.setAllowCookies(false);
    client.cookies().clear();
    post(client, server.url(QStringLiteral("/first")));
    EXPECT_EQ(server.rawRequests().back().find("Cookie:"), std::string::npos);
}

// Each answer points to /again, so only the client's own limit ends the call. The first request
// and 15 followed redirects make 16 requests; the redirect in the 16th answer is one too many and
// raises.
TEST(HttpClient, EndlessRedirectsStop) {
    ScriptedSocketServer server(ScriptedSocketServer::always(
        ScriptedSocketServer::answer(307, "Temporary Redirect", "", "", "Location: /again\r\n")));
    HttpClient client;
    client.setHandleRedirects(true);
    const Exchange e = post(client, server.url());
    EXPECT_EQ(e.error.rfind("Too many redirects: more than 15", 0), 0u) << e.error;
    EXPECT_EQ(server.rawRequests().size(), 16u);
    EXPECT_EQ(server.rawRequests().back().rfind("POST /again", 0), 0u); // 307 keeps the method
}

// Names under .invalid never resolve, so an answer can come only if the client connects to the
// proxy and leaves the target's name to it. The request line then carries the whole address, and
// Host names the target and not the proxy.
TEST(HttpClient, ProxyGetsTheWholeAddressAndItsCredentials) {
    ScriptedSocketServer proxy(
        ScriptedSocketServer::always(ScriptedSocketServer::answer(200, "OK", "text/xml", "<via/>")));
    HttpClient client;
    client.proxyParams().server = QStringLiteral("127.0.0.1");
    client.proxyParams().port = static_cast<quint16>(proxy.port());
    client.proxyParams().username = QStringLiteral("p");
    client.proxyParams().password = QStringLiteral("q");
    const Exchange e = post(client, QStringLiteral("http://service.invalid:81/soap"));
    EXPECT_EQ(e.body, QByteArray("<via/>"));
    const std::string raw = proxy.rawRequests().at(0);
    EXPECT_EQ(raw.rfind("POST http://service.invalid:81/soap HTTP/1.1\r\nHost: service.invalid:81\r\n", 0),
              0u)
        << raw;
    EXPECT_NE(raw.find("\r\nProxy-Authorization: Basic cDpx\r\n"), std::string::npos);
}

// PORT in the address and in the expected text stands for the port of the running server, which is
// known only during the test.
struct RefusedCase {
    const char* name;
    QString url;
    std::string error;
};

class HttpClientRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Nothing is sent for an address that cannot be used or a header line that would split the request.
TEST_P(HttpClientRefuses, BeforeAnythingIsSent) {
    // Would answer any request with success. It is there to count connections, so that a refusal
    // can be told from a call that failed later on.
    ScriptedSocketServer server(
        ScriptedSocketServer::always(ScriptedSocketServer::answer(200, "OK", "text/xml", "<ok/>")));
    HttpClient client;
    QString url = GetParam().url;
    url.replace(QStringLiteral("PORT"), QString::number(server.port()));
    // The last part of the address picks the header field to spoil, so one test body serves for
    // all the cases. Each value holds a line break which, if written out, would begin a header
    // line of its own.
    if (url.contains(QStringLiteral("custom")))
        client.request().customHeaders << QStringLiteral("X-A: 1\r\nX-Injected: 2");
    if (url.contains(QStringLiteral("agent")))
        client.request().userAgent = QStringLiteral("QEV\r\nX-Injected: 2");
    if (url.contains(QStringLiteral("boundary")))
        client.request().contentType = QStringLiteral("multipart/related; boundary=b\r\nX-Injected: 2");
    // A bare \n, without the \r: it must be refused as well, since some servers take it for the
    // end of a line.
    if (url.contains(QStringLiteral("charset")))
        client.request().acceptCharSet = QStringLiteral("utf-8\nX-Injected: 2");
    const Exchange e = post(client, url);
    QString expected = QString::fromStdString(GetParam().error);
    expected.replace(QStringLiteral("PORT"), QString::number(server.port()));
    EXPECT_EQ(e.error, expected.toStdString());
    // Stronger than an empty list of requests: the client must not even have connected, so the
    // checks run before the socket is opened.
    EXPECT_EQ(server.connections(), 0);
}

// In "BadPort" the digits 99 follow the real port: 50000 becomes 5000099, above the highest port,
// 65535. The upper-case HTTPS gets the message about the missing SSL handler and not the one about
// other schemes, so the scheme is compared without regard to case. The last four expect the
// refused line quoted in full, name and value, with its line break.
INSTANTIATE_TEST_SUITE_P(
    Addresses, HttpClientRefuses,
    ::testing::Values(
        RefusedCase{"NoHost", "http://:PORT/x", "Invalid URL 'http://:PORT/x': it names no host"},
        RefusedCase{"BadPort", "http://127.0.0.1:PORT99/x",
                    "Invalid URL 'http://127.0.0.1:PORT99/x': bad port 'PORT99'"},
        RefusedCase{"OtherScheme", "ftp://127.0.0.1:PORT/x",
                    "Invalid URL 'ftp://127.0.0.1:PORT/x': only the http and https schemes are supported"},
        RefusedCase{
            "HttpsOverPlainHandler", "HTTPS://127.0.0.1:PORT/x",
            "Cannot open an encrypted connection to 127.0.0.1:PORT: the plain socket handler carries only "
            "http; https needs an SSL I/O handler"},
        RefusedCase{"HeaderInjection", "http://127.0.0.1:PORT/custom",
                    "Invalid request header line 'X-A: 1\r\nX-Injected: 2'"},
        RefusedCase{"UserAgentWithCrLf", "http://127.0.0.1:PORT/agent",
                    "Invalid request header line 'User-Agent: QEV\r\nX-Injected: 2'"},
        RefusedCase{
            "BoundaryWithCrLf", "http://127.0.0.1:PORT/boundary",
            "Invalid request header line 'Content-Type: multipart/related; boundary=b\r\nX-Injected: 2'"},
        RefusedCase{"AcceptCharsetWithLf", "http://127.0.0.1:PORT/charset",
                    "Invalid request header line 'Accept-Charset: utf-8\nX-Injected: 2'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The block is built from the settings alone, without a connection, so host and port are set by
// hand here; in a call they come from the address. It is meant for showing: a fixed text takes the
// place of the credentials, and the password must not appear in any part of it.
TEST(HttpClient, RequestHeaderBlockHidesCredentials) {
    HttpClient client;
    client.setHost(QStringLiteral("h"));
    client.setUriPort(QStringLiteral("81"));
    client.request().contentType = QStringLiteral("text/xml");
    client.request().customHeaders << QStringLiteral("SOAPAction: \"\"");
    client.request().username = QStringLiteral("u");
    client.request().password = QStringLiteral("secret");
    const QString block = client.requestHeaderBlock();
    EXPECT_EQ(block,
              QStringLiteral("Host: h:81\r\nContent-Type: text/xml\r\nSOAPAction: \"\"\r\nAccept: */*\r\n"
                             "Authorization: Basic (credentials not shown)\r\n"));
    EXPECT_FALSE(block.contains(QStringLiteral("secret")));
}

// Other tests build on these defaults: the status cases on redirects not being followed, the
// trailer test on cookies being allowed.
TEST(HttpClient, DefaultsAndOwnedHandler) {
    HttpClient client;
    EXPECT_TRUE(client.allowCookies());
    EXPECT_FALSE(client.handleRedirects());
    EXPECT_EQ(client.maxLineLength(), 16384);
    EXPECT_EQ(client.recvBufferSize(), 32768);
    EXPECT_EQ(client.protocolVersion(), HttpVersion::V1_1);
    // A new client has no handler. One appears when it is set, as below, or when a call needs it:
    // the onConnected test sets none and still finds one connected.
    EXPECT_EQ(client.ioHandler(), nullptr);
    // Moved in as a unique_ptr, so the client owns the handler from here on and the caller keeps
    // no claim to it.
    client.setIOHandler(std::make_unique<qev::http::SocketIOHandler>());
    EXPECT_NE(client.ioHandler(), nullptr);
}

} // namespace
