// The default transport against real servers: the bytes on the wire, the answer checks and the
// messages a failed call carries.
#include "platform/soap/HttpRio.h"
#include "platform/core/SpillBuffer.h"
#include "service/QevPortalIntf.h"
#include "support/RawHttpServer.h"
#include "support/TestHttpServer.h"

#include <QBuffer>
#include <QPointer>
#include <gtest/gtest.h>
#include <sstream>

using namespace qev;
using namespace qev::soap;
using qev::test::CannedResponse;
using qev::test::RawHttpServer;
using qev::test::RecordedRequest;
using qev::test::TestHttpServer;

namespace {

// Shared fixture for the tests below. A test starts a local server, makes a transport with makeRio
// and drives it through call, or through failure when an exception message is what it checks.
class HttpRioTest : public ::testing::Test {
protected:
    // Runs before each test, so the same interface is registered again whenever several tests
    // share a process; registration has to tolerate that.
    void SetUp() override { service::registerQevPortalIntf(); }

    // Owned, as the window owns its transport: an object without owner frees itself at the last release.
    HttpRio& makeRio() { return *new HttpRio(&owner_); }
    // Destroyed with the fixture, after the test body has ended. The transports it owns therefore
    // outlive the body's server and the locals that event handlers capture by reference, so no
    // call may be made once the body is done.
    QObject owner_;

    // Binds the interface anew for each call and drops that reference on return. The count falls
    // back to zero, yet an owned transport survives, which is why a test can use call repeatedly
    // on one rio and change its settings in between.
    QString call(HttpRio& rio, const QString& url, const QString& request) {
        rio.setUrl(url);
        auto intf = rio.as<service::DUVORuvozu>();
        EXPECT_TRUE(intf);
        return intf->PrepareResponse(request);
    }

    // Turns a thrown Exception into its text so that tests can compare messages directly. Other
    // exception types pass through and fail the test.
    QString failure(HttpRio& rio, const QString& url, const QString& request = QStringLiteral("x")) {
        try {
            call(rio, url, request);
        } catch (const Exception& e) {
            return e.message();
        }
        // A visible marker, so a call that unexpectedly succeeds shows up as such in a message
        // comparison.
        return QStringLiteral("<no failure>");
    }
};

TEST_F(HttpRioTest, RequestOnTheWireIsExact) {
    // The handler supplies the complete response text, status line included, so Content-Length is
    // computed from the body here.
    RawHttpServer server([](const std::string&) {
        const std::string body = TestHttpServer::soapAnswer("done");
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    });
    HttpRio& rio = makeRio();
    EXPECT_EQ(call(rio, server.url(), QStringLiteral("abc")), QStringLiteral("done"));
    const std::string raw = server.rawRequests().at(0);
    // Adding 2 keeps the line break of the last header but drops the empty line. Every line in
    // head then ends in CRLF, which the searches and the line count below rely on; the body starts
    // 4 past the same position.
    const std::string head = raw.substr(0, raw.find("\r\n\r\n") + 2);
    const std::string body = raw.substr(raw.find("\r\n\r\n") + 4);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(head.rfind("POST /soap/DUvoRuvozu HTTP/1.1\r\n", 0), 0u) << head;
    // Ours: SOAPAction then Content-Type, the agent; libcurl's: Host and Content-Length. Nothing else.
    const std::string expectedRest = "SOAPAction: \"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\"\r\n"
                                     "Content-Type: text/xml\r\n";
    // Both headers are searched for as one string, which also pins their order and that nothing
    // stands between them.
    EXPECT_NE(head.find(expectedRest), std::string::npos) << head;
    EXPECT_NE(head.find("User-Agent: QEV SOAP 1.2\r\n"), std::string::npos);
    EXPECT_NE(head.find("Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
    EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    int lines = 0;
    // Stepping by 2 moves past the CRLF just found; without it the loop would find the same one
    // forever.
    for (std::size_t p = 0; (p = head.find("\r\n", p)) != std::string::npos; p += 2)
        ++lines;
    EXPECT_EQ(lines, 6) << head; // request line + five headers
    // The expected body comes from the converter itself, so this proves that the transport sends
    // the envelope unaltered, not that the envelope's XML is right.
    EXPECT_EQ(
        QByteArray::fromStdString(body),
        OPToSoapDomConvert().makeRequest(*InvokableRegistry::instance().find(service::DUVORuvozu::iid()), 0,
                                         {QStringLiteral("abc")}));
}

TEST_F(HttpRioTest, CharsetHeaderFollowsTheFlagAndEventsSeeTheExchange) {
    TestHttpServer server([](const RecordedRequest& r) {
        return CannedResponse{200, "text/xml", TestHttpServer::soapAnswer("echo:" + r.body.substr(0, 5)), {}};
    });
    HttpRio& rio = makeRio();
    QStringList events;
    rio.onBeforeExecute = [&](const QString& method, const QString& request) {
        events << method + QStringLiteral(" before ") + request.left(5);
    };
    rio.onAfterExecute = [&](const QString& method, QIODevice& response) {
        events << method + QStringLiteral(" after ") + QString::fromUtf8(response.readAll().left(5));
    };
    call(rio, server.url(), QStringLiteral("<a & b>"));
    // Changed between two calls on the same transport: the first request must lack the charset and
    // the second must carry it.
    rio.httpWebNode().setUseUtf8InHeader(true);
    call(rio, server.url(), QStringLiteral("second"));
    const auto requests = server.requests();
    // ASSERT rather than EXPECT, because the lines below index both entries.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Content-Type"), "text/xml");
    EXPECT_EQ(requests[1].header("Content-Type"), "text/xml; charset=\"utf-8\"");
    EXPECT_FALSE(requests[0].hasHeader("Accept"));
    EXPECT_FALSE(requests[0].hasHeader("Expect"));
    EXPECT_NE(requests[0].body.find("&lt;a &amp; b&gt;"), std::string::npos);
    EXPECT_EQ(events, (QStringList{"PrepareResponse before <?xml", "PrepareResponse after <?xml",
                                   "PrepareResponse before <?xml", "PrepareResponse after <?xml"}));
}

// A large answer goes to a file as it arrives; the after-execute event and the answer rules read the
// same bytes from it as from memory.
TEST_F(HttpRioTest, LargeAnswerIsHeldInAFileAndReadTheSame) {
    // Over six million characters, so the answer is large enough to spill. The tags and the bare
    // ampersand must survive escaping and unescaping, and the two bytes at the end are one UTF-8
    // character, so the tail of the file is checked for decoding too.
    const std::string text = "<Response>" + std::string(6 * 1024 * 1024, 'x') + " & \xc5\xa1</Response>";
    const std::string envelope = TestHttpServer::soapAnswer(text);
    TestHttpServer server([&](const RecordedRequest&) {
        return CannedResponse{200, "text/xml", envelope, {}};
    });
    HttpRio& rio = makeRio();
    bool spilled = false;
    QByteArray seen, shared;
    rio.onAfterExecute = [&](const QString&, QIODevice& response) {
        auto* held = qobject_cast<SpillBuffer*>(&response);
        // Leaves only the handler, not the test; spilled then stays false and the check after the
        // call fails as well.
        ASSERT_TRUE(held);
        spilled = held->isSpilled() && held->shared().isMapped();
        // Reads the device to its end on purpose. The shared view must still hold the whole
        // envelope, and the call must still return the full text, so neither may depend on the
        // read position.
        seen = response.readAll();
        shared = held->shared().view().toByteArray();
    };
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes on a mismatch.
    EXPECT_TRUE(call(rio, server.url(), QStringLiteral("x")) == QString::fromStdString(text));
    EXPECT_TRUE(spilled);
    EXPECT_TRUE(seen == QByteArray::fromStdString(envelope));
    EXPECT_TRUE(shared == QByteArray::fromStdString(envelope));
}

// A million open elements, as a hostile server sends them.
std::string nestedElements(int depth) {
    std::string open;
    // Three bytes per level, so a depth of 1000000 reserves 3000000 bytes. The cast comes before
    // the multiplication to keep it out of int range limits.
    open.reserve(static_cast<std::size_t>(depth) * 3);
    for (int i = 0; i < depth; ++i)
        open += "<a>";
    return open;
}

struct FailureCase {
    // Becomes the last part of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    CannedResponse answer;
    const char* message; // %1 stands for the address
    bool accepted;       // the HTTP layer accepts the answer, so the after-execute event sees it
    // Last and with a default, so that a case names a limit only when it is about the limit.
    qint64 maxAnswerSize = qev::http::kMaxAnswerBytes;
};

class HttpRioFailures : public HttpRioTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpRioFailures, CarryTheirMessage) {
    const auto& c = GetParam();
    TestHttpServer server([&](const RecordedRequest&) { return c.answer; });
    HttpRio& rio = makeRio();
    rio.httpWebNode().setMaxAnswerSize(c.maxAnswerSize);
    bool after = false;
    rio.onAfterExecute = [&](const QString&, QIODevice&) {
        after = true;
    };
    // Messages without %1 come through arg unchanged; Qt merely logs a warning. The call has to
    // run before the check of after, since the event fires during it.
    EXPECT_EQ(failure(rio, server.url()), QString::fromUtf8(c.message).arg(server.url()));
    EXPECT_EQ(after, c.accepted);
}

// The accepted flag separates two stages. A 404, a 302, a bare text/html or an answer past the
// limit is refused before the event; a 500 with text/xml passes, because SOAP sends faults that
// way, and fails only when its XML is read. Content types are matched without regard to case, but
// the message quotes them as received. In deep_fault the elements are never closed, so the depth
// limit must strike before the mismatched end tag is reached. In past_the_size_limit, 5000
// characters meet a limit of 1000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpRioFailures,
    ::testing::Values(
        FailureCase{"not_found", {404, "text/plain", "nothing here", {}}, "Not Found (404) - '%1'", false},
        FailureCase{"redirect_not_followed",
                    {302, "text/xml", "", {{"Location", "/elsewhere"}}},
                    "Found (302) - '%1'",
                    false},
        FailureCase{"fault_under_500",
                    {500,
                     "text/xml",
                     "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
                     "<faultcode>S:Client</faultcode><faultstring>bad &amp; "
                     "wrong</faultstring></S:Fault></S:Body></S:Envelope>",
                     {}},
                    "bad & wrong",
                    true},
        FailureCase{"text_html",
                    {200, "text/html", "<html/>", {}},
                    "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\"",
                    false},
        FailureCase{
            "text_plain_capitals",
            {200, "TEXT/PLAIN", "x", {}},
            "Received content of invalid Content-Type setting: TEXT/PLAIN - SOAP expects \"text/xml\"",
            false},
        FailureCase{"wrong_envelope_namespace",
                    {200, "text/xml", "<Envelope xmlns=\"urn:other\"><Body/></Envelope>", {}},
                    "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
                    "urn:other:Envelope found",
                    true},
        FailureCase{"deep_fault",
                    {500,
                     "text/xml",
                     "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
                     "<faultcode>S:Server</faultcode><faultstring>" +
                         nestedElements(1000000) + "</faultstring></S:Fault></S:Body></S:Envelope>",
                     {}},
                    "line 1: Elements are nested more than 256 levels deep",
                    true},
        FailureCase{"past_the_size_limit",
                    {200, "text/xml", TestHttpServer::soapAnswer(std::string(5000, 'x')), {}},
                    "The answer is larger than 1000 bytes, the most the client accepts; the call was ended - "
                    "URL:%1 - SOAPAction:urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse",
                    false,
                    1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpRioTest, TrailersDoNotChangeHowTheAnswerIsRead) {
    RawHttpServer server([](const std::string&) {
        const std::string body = TestHttpServer::soapAnswer("done");
        std::ostringstream chunk;
        // Chunk sizes are hexadecimal on the wire: a body of 300 bytes is announced as 12c.
        chunk << std::hex << body.size();
        // The header block has no Content-Type, which is accepted. The one in the trailer, after
        // the zero chunk, is bare text/html; were trailers merged into the headers, the call would
        // fail as the text_html case does.
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk.str() + "\r\n" + body +
               "\r\n0\r\nSet-Cookie: trailer=1\r\nContent-Type: text/html\r\n\r\n";
    });
    HttpRio& rio = makeRio();
    EXPECT_EQ(call(rio, server.url(), QStringLiteral("abc")), QStringLiteral("done"));
}

// Counterpart of the text_html case: only the bare value is refused, so parameters after it let
// the answer through to the XML reader.
TEST_F(HttpRioTest, HtmlWithParametersPasses) {
    TestHttpServer server([](const RecordedRequest&) {
        return CannedResponse{200, "text/html; charset=utf-8", TestHttpServer::soapAnswer("fine"), {}};
    });
    HttpRio& rio = makeRio();
    EXPECT_EQ(call(rio, server.url(), QStringLiteral("x")), QStringLiteral("fine"));
}

TEST_F(HttpRioTest, AddressFailures) {
    HttpRio& rio = makeRio();
    EXPECT_EQ(failure(rio, QStringLiteral("ftp://127.0.0.1/x")),
              QStringLiteral("Invalid url 'ftp://127.0.0.1/x' - only supports 'http' and 'https' schemes"));
    EXPECT_FALSE(failure(rio, QString()).isEmpty());

    // A port nobody listens on: the HTTP layer's message, the address and the action.
    const QString refused = failure(rio, QStringLiteral("http://127.0.0.1:1/soap"));
    // Only the tail is fixed, since the wording in front of it comes from the HTTP layer and can
    // differ between systems.
    EXPECT_TRUE(refused.endsWith(QStringLiteral(
        " - URL:http://127.0.0.1:1/soap - SOAPAction:urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse")))
        << refused.toStdString();
    EXPECT_FALSE(refused.startsWith(QLatin1String(" - ")));
}

TEST_F(HttpRioTest, BindsOnlyTheRegisteredInterface) {
    HttpRio& rio = makeRio();
    void* p = nullptr;
    EXPECT_EQ(rio.queryInterface(QUuid::createUuid(), &p), E_NOINTERFACE_RESULT);
    EXPECT_EQ(p, nullptr);
    {
        auto intf = rio.as<service::DUVORuvozu>();
        ASSERT_TRUE(intf);
        EXPECT_EQ(rio.boundInterface(), service::DUVORuvozu::iid());
        // Exactly one reference, held by intf. The refused query above must not have left one
        // behind, or the count would be 2 here and would not return to zero below.
        EXPECT_EQ(rio.refCount(), 1);
    }
    EXPECT_EQ(rio.refCount(), 0); // still alive: it has an owner
}

TEST_F(HttpRioTest, WithoutOwnerTheLastReleaseFreesTheObject) {
    // QPointer turns null when its object is destroyed, so it can be asked after the release. The
    // test must not delete the object itself.
    QPointer<HttpRio> rio = new HttpRio;
    {
        auto intf = rio->as<service::DUVORuvozu>();
        ASSERT_TRUE(intf);
        EXPECT_FALSE(rio.isNull());
    }
    // No event loop runs here, so this also requires the release to delete at once; a deferred
    // deletion would leave the pointer set.
    EXPECT_TRUE(rio.isNull());
}

} // namespace
