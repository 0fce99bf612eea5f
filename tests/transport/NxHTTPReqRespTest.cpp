// The Nx request/response node against loopback servers that record the raw request bytes.
#include "transport/NxHTTPReqResp.h"
#include "http/ScriptedSocketServer.h"
#include "platform/http/HttpException.h"
#include "platform/soap/WsdlDocument.h"
#include "platform/soap/WsdlView.h"
#include "service/QevPortalIntf.h"
#include "support/TestFiles.h"
#include "transport/TransportTestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using qev::test::LogRecord;
using qev::test::ScriptedSocketServer;
using qev::test::WireStep;
using transport::NxHTTPReqResp;
using transport::NxSOAPHTTPException;
using transport::NxSOAPInvokeOption;

namespace {

const std::string kOk = ScriptedSocketServer::answer(200, "OK", "text/xml; charset=\"utf-8\"", "<ok/>");

// Cuts after the first line break of the blank line, so the last header keeps its ending and can
// be matched like the others. For "A\r\nB: 1\r\n\r\nx" the blank line is found at 7, and the first
// 9 characters are kept. The text must contain a blank line.
std::string headOf(const std::string& raw) {
    return raw.substr(0, raw.find("\r\n\r\n") + 2);
}
// Wants a line break on both sides, so only a complete header line matches, with its exact case
// and spacing. The request line has no break before it and cannot match, nor can text in the body.
bool hasLine(const std::string& raw, const std::string& line) {
    return headOf(raw).find("\r\n" + line + "\r\n") != std::string::npos;
}

struct Outcome {
    std::string error;
    QByteArray response;
    // Stays at -1 until post() has read the real position, so 0 means that the stream was rewound.
    qint64 responsePos = -1;
};

// Sends one body through the node and gathers what the tests compare. An exception becomes text,
// and the response is read after the try block, so an answer that arrived only in part and the
// final stream position can be seen for failed posts too.
Outcome post(NxHTTPReqResp& node, const QByteArray& body = "<request/>") {
    Outcome o;
    QBuffer request;
    request.setData(body);
    request.open(QIODevice::ReadOnly);
    QBuffer response;
    response.open(QIODevice::ReadWrite);
    try {
        node.postStream(request, response);
    } catch (const std::exception& e) {
        o.error = messageOf(e).toStdString();
    }
    o.response = response.data();
    o.responsePos = response.pos();
    return o;
}

class NxNode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service::registerQevPortalIntf(); }
    // The lookup result is dereferenced directly, which relies on the registration done in
    // SetUpTestSuite.
    const soap::InterfaceInfo& portal() const {
        return *soap::InvokableRegistry::instance().find(service::DUVORuvozu::iid());
    }
};

// ---- construction, interfaces and lifetime ----

TEST_F(NxNode, Defaults) {
    // The node lives on the stack and has no owner, so a test must not take and drop an interface
    // pointer to it: the last release would delete it.
    NxHTTPReqResp node;
    EXPECT_EQ(node.httpClient().request().acceptCharSet, QStringLiteral("utf-8"));
    EXPECT_EQ(node.httpClient().request().userAgent, QStringLiteral("QEV SOAP 1.2"));
    EXPECT_EQ(node.httpClient().parent(), &node);
    EXPECT_EQ(node.invokeOptions(), transport::NxSOAPInvokeOptions(NxSOAPInvokeOption::soIgnoreInvalidCerts));
    EXPECT_FALSE(node.useUTF8InHeader());
    EXPECT_FALSE(node.userSetUrl());
    EXPECT_EQ(node.url(), QString());
    EXPECT_EQ(node.wsdlView(), nullptr);
    EXPECT_EQ(node.mimeBoundary(), QString());
    EXPECT_EQ(node.refCount(), 0);
    EXPECT_FALSE(node.hasOwner());
}

// The mark follows the text and not the mere call: an empty address clears it again, which puts
// the node back under the WSDL view.
TEST_F(NxNode, UrlSetterMarksUserSetUrl) {
    NxHTTPReqResp node;
    node.setUrl(QStringLiteral("http://h/x"));
    EXPECT_TRUE(node.userSetUrl());
    node.setUrl(QString());
    EXPECT_FALSE(node.userSetUrl());
}

TEST_F(NxNode, QueryInterfaceAnswersItsThreeInterfaces) {
    QObject owner;
    // The owner keeps the node alive when release() brings the count back to zero at the end of
    // each round.
    auto* node = new NxHTTPReqResp(&owner);
    for (const QUuid& iid :
         {NxHTTPReqResp::iidWebNode(), transport::IHTTPReqResp::iid(), NxHTTPReqResp::iidUnknown()}) {
        void* out = nullptr;
        EXPECT_EQ(node->queryInterface(iid, &out), 0);
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(node->refCount(), 1);
        node->release();
    }
    void* out = nullptr;
    transport::IHTTPReqResp* reqResp = nullptr;
    node->queryInterface(transport::IHTTPReqResp::iid(), &out);
    // The pointer has to be cast back to exactly the interface that was asked for. The node has
    // several base classes, and each has its own address inside the object.
    reqResp = static_cast<transport::IHTTPReqResp*>(out);
    EXPECT_EQ(reqResp->getReqResp(), node);
    reqResp->release();
    EXPECT_NE(node->queryInterface(QUuid::createUuid(), &out), 0);
    // The variable still held the pointer from the earlier query, so null here shows that a
    // refused query clears it.
    EXPECT_EQ(out, nullptr);
}

TEST_F(NxNode, WithoutOwnerGoesWithTheLastReference) {
    QPointer<NxHTTPReqResp> node = new NxHTTPReqResp();
    {
        IntfPtr<soap::IWebNode> a(static_cast<soap::IWebNode*>(node.data()));
        // Copying the pointer takes a second reference; the node must survive the first release
        // and go with the second.
        IntfPtr<soap::IWebNode> b = a;
        EXPECT_EQ(node->refCount(), 2);
    }
    EXPECT_TRUE(node.isNull());
}

TEST_F(NxNode, WithOwnerSurvivesItsReferences) {
    QObject owner;
    QPointer<NxHTTPReqResp> node = new NxHTTPReqResp(&owner);
    EXPECT_TRUE(node->hasOwner());
    { IntfPtr<soap::IWebNode> a(static_cast<soap::IWebNode*>(node.data())); }
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(node->refCount(), 0);
}

// ---- SOAPAction ----

struct ActionCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of characters
    // GoogleTest accepts there.
    const char* name;
    QString stored;
    bool noValueForEmpty;
    // The whole header line without its line break; the same text is compared with the node's own
    // result and searched for in the raw request.
    std::string headerLine;
};

class NxNodeAction : public NxNode, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(NxNodeAction, HeaderLineOnTheWire) {
    const ActionCase& c = GetParam();
    ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    node.setSoapAction(c.stored);
    if (c.noValueForEmpty)
        node.setInvokeOptions(node.invokeOptions() | NxSOAPInvokeOption::soNoValueForEmptySOAPAction);
    EXPECT_EQ(node.soapActionHeader().toStdString(), c.headerLine);
    EXPECT_EQ(post(node).error, "");
    EXPECT_TRUE(hasLine(server.rawRequests().at(0), c.headerLine)) << server.rawRequests().at(0);
}

// The no-value option matters only for an empty action: it gives "SOAPAction:" without quotes and
// without a space at the end. Other text is put in quotes as it stands, even when it already has
// some, so "urn:a" stored with its quotes goes out with two on each side.
INSTANTIATE_TEST_SUITE_P(
    Forms, NxNodeAction,
    ::testing::Values(ActionCase{"EmptyGivesTwoQuotes", {}, false, "SOAPAction: \"\""},
                      ActionCase{"EmptyWithNoValueOption", {}, true, "SOAPAction:"},
                      ActionCase{"TextIsQuoted", "urn:a#b", false, "SOAPAction: \"urn:a#b\""},
                      ActionCase{"TextWithOptionStillQuoted", "urn:a#b", true, "SOAPAction: \"urn:a#b\""},
                      ActionCase{"QuotedTextQuotedAgain", "\"urn:a\"", false, "SOAPAction: \"\"urn:a\"\""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the request on the wire ----

TEST_F(NxNode, PlainPostHeadersAndBody) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    node.setUseUTF8InHeader(true); // only the SOAP part of a multipart message would change
    // Preparing the call takes the action from the registry and, without an attachment handler,
    // makes it a plain message.
    node.prepareCall(portal(), portal().methods[0], 0, nullptr);
    // A header left over from earlier use; it must be missing from the expected bytes below,
    // because the node builds its custom headers anew for each post.
    node.httpClient().request().customHeaders << QStringLiteral("X-Stale: 1");
    const Outcome o = post(node, "<env/>");
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.response, QByteArray("<ok/>"));
    // The request is compared byte for byte, which also fixes the order of the headers.
    // Content-Length is 6 for the body "<env/>", and Host carries the server's port because it is
    // not the default one.
    const std::string expected = "POST /soap/DUvoRuvozu HTTP/1.1\r\n"
                                 "Host: 127.0.0.1:" +
                                 std::to_string(server.port()) +
                                 "\r\n"
                                 "Content-Type: text/xml\r\n"
                                 "Content-Length: 6\r\n"
                                 "SOAPAction: \"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\"\r\n"
                                 "Accept: */*\r\n"
                                 "Accept-Charset: utf-8\r\n"
                                 "User-Agent: QEV SOAP 1.2\r\n"
                                 "Connection: close\r\n"
                                 "\r\n"
                                 "<env/>";
    EXPECT_EQ(server.rawRequests().at(0), expected);
}

// Stands in for the attachment handler: it gives a fixed boundary, which must turn up in the
// request's content type, and keeps the header lines the node adds for the SOAP part.
class RecordingAttachments : public soap::MimeAttachmentHandler {
public:
    QString boundary() const override { return QStringLiteral("MIME_boundary_42"); }
    void addSoapHeader(const QString& line) override { lines << line; }
    QStringList lines;
};

TEST_F(NxNode, MultipartPostHeadersAndSoapPartLines) {
    // Both settings of the UTF-8 switch are run. It changes only the content type of the SOAP
    // part, while the outer headers stay the same.
    for (const bool utf8 : {false, true}) {
        ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
        NxHTTPReqResp node;
        node.setUrl(server.url());
        node.setUseUTF8InHeader(utf8);
        RecordingAttachments attachments;
        node.prepareCall(portal(), portal().methods[0], 0, &attachments);
        EXPECT_EQ(node.bindingType(), transport::WebServiceBindingType::Multipart);
        // These lines are handed over during prepareCall, before anything is sent, so they can be
        // compared ahead of the post.
        EXPECT_EQ(
            attachments.lines,
            (QStringList{utf8 ? QStringLiteral("Content-Type: text/xml; charset=\"utf-8\"")
                              : QStringLiteral("Content-Type: text/xml"),
                         QStringLiteral("SOAPAction: \"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\"")}));
        ASSERT_EQ(post(node).error, "");
        const std::string raw = server.rawRequests().at(0);
        EXPECT_TRUE(hasLine(raw, "Content-Type: multipart/related; boundary=MIME_boundary_42")) << raw;
        EXPECT_TRUE(hasLine(raw, "MIME-Version: 1.0"));
        // In a multipart message the action belongs to the SOAP part and not to the HTTP headers.
        // The body posted here is a plain text without that word, so the whole request can be
        // searched.
        EXPECT_EQ(raw.find("SOAPAction"), std::string::npos);
        // the next plain call is plain again
        node.prepareCall(portal(), portal().methods[0], 0, nullptr);
        EXPECT_EQ(node.bindingType(), transport::WebServiceBindingType::Plain);
    }
}

// The address's parts reach the client before the post: a written port, and the host or, when
// there is none, the text after "http://" up to ":" and the port.
TEST_F(NxNode, HostRule) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    ASSERT_EQ(post(node).error, "");
    EXPECT_EQ(node.httpClient().host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(node.httpClient().uriPort(), QString::number(server.port()));

    node.setUrl(QStringLiteral("http://user@:8080/soap"));
    const Outcome o = post(node);
    EXPECT_EQ(o.error, "Invalid URL 'http://user@:8080/soap': it names no host");
    EXPECT_EQ(node.httpClient().host(), QStringLiteral("user@"));
    EXPECT_EQ(node.httpClient().uriPort(), QStringLiteral("8080"));
    // Still the single connection of the first post, so the second address was refused before
    // connecting.
    EXPECT_EQ(server.connections(), 1);
}

// ---- the answer ----

struct AnswerCase {
    const char* name;
    std::string wire;
    std::string error; // empty: accepted
    // The boundary the node must hold afterwards. For failures that come before the content type
    // is looked at, this is the "before" that the test puts in.
    QString boundary;
    // Only the case about the size limit sets its own value; the others run with the client's
    // default.
    qint64 maxAnswerSize = http::kMaxAnswerBytes;
};

class NxNodeAnswer : public NxNode, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(NxNodeAnswer, ContentTypeAndLengthChecks) {
    const AnswerCase& c = GetParam();
    ScriptedSocketServer server(ScriptedSocketServer::always(c.wire));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    // A marker that shows how far the node got. Once the content type is examined it is replaced
    // by the new boundary or by nothing; if the post fails earlier it is still there.
    node.setMimeBoundary(QStringLiteral("before"));
    node.httpClient().setMaxAnswerSize(c.maxAnswerSize);
    const Outcome o = post(node);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(node.mimeBoundary(), c.boundary);
    // The response is at its start after failures as well as after accepted answers.
    EXPECT_EQ(o.responsePos, 0);
}

// The refusal compares the whole header value without regard to case: "TEXT/HTML" and "text/plain"
// fail, but "text/html; charset=utf-8" passes because of its parameter. A missing or unknown type
// is accepted. A boundary runs to the next semicolon or the end and keeps its quotes. The content
// type is handled before the length, so an empty multipart answer fails and still leaves its
// boundary "zz". In the last case 5000 bytes meet a limit of 1000.
INSTANTIATE_TEST_SUITE_P(
    ContentTypes, NxNodeAnswer,
    ::testing::Values(
        AnswerCase{"TextXml", kOk, "", {}},
        AnswerCase{"TextHtmlInCapitals",
                   ScriptedSocketServer::answer(200, "OK", "TEXT/HTML", "<html/>"),
                   "Received content of invalid Content-Type setting: TEXT/HTML - SOAP expects \"text/xml\"",
                   {}},
        AnswerCase{"TextPlain",
                   ScriptedSocketServer::answer(200, "OK", "text/plain", "hi"),
                   "Received content of invalid Content-Type setting: text/plain - SOAP expects \"text/xml\"",
                   {}},
        AnswerCase{"TextHtmlWithParameters",
                   ScriptedSocketServer::answer(200, "OK", "text/html; charset=utf-8", "<x/>"),
                   "",
                   {}},
        AnswerCase{"Missing", ScriptedSocketServer::answer(200, "OK", "", "<x/>"), "", {}},
        AnswerCase{
            "OtherType", ScriptedSocketServer::answer(200, "OK", "application/soap+xml", "<x/>"), "", {}},
        AnswerCase{"Multipart",
                   ScriptedSocketServer::answer(200, "OK",
                                                "Multipart/Related; boundary=abc; type=\"text/xml\"", "--"),
                   "", QStringLiteral("abc")},
        AnswerCase{
            "MultipartQuotedBoundaryLast",
            ScriptedSocketServer::answer(200, "OK", "multipart/related; type=x; boundary=\"q r\"", "--"), "",
            QStringLiteral("\"q r\"")},
        AnswerCase{"MultipartWithoutBoundary",
                   ScriptedSocketServer::answer(200, "OK", "multipart/related", "--"),
                   "",
                   {}},
        AnswerCase{"EmptyBody",
                   ScriptedSocketServer::answer(200, "OK", "text/xml", ""),
                   "Invalid HTTP Response: Length is 0",
                   {}},
        AnswerCase{"EmptyMultipartKeepsItsBoundary",
                   ScriptedSocketServer::answer(200, "OK", "multipart/related; boundary=zz", ""),
                   "Invalid HTTP Response: Length is 0", QStringLiteral("zz")},
        AnswerCase{"RedirectIsNotFollowed",
                   ScriptedSocketServer::answer(302, "Found", "text/xml", "<moved/>", "Location: /other\r\n"),
                   "",
                   {}},
        AnswerCase{
            "Fault500",
            ScriptedSocketServer::answer(500, "Internal Server Error", "text/xml", test::soapFault("boom")),
            "HTTP/1.1 500 Internal Server Error", QStringLiteral("before")},
        AnswerCase{"ClosedMidAnswer", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<partial",
                   "The server closed the connection before the whole answer had arrived",
                   QStringLiteral("before")},
        // Trailers never add a content type or a cookie.
        AnswerCase{"TrailerWithSetCookieAndContentType",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n<ok/>\r\n0\r\n"
                   "Set-Cookie: trailer=1\r\nContent-Type: text/html\r\n\r\n",
                   "",
                   {}},
        AnswerCase{"ControlCharacterInTheReasonPhrase",
                   ScriptedSocketServer::answer(404,
                                                "Not\x01"
                                                "Found",
                                                "text/plain", "gone"),
                   "HTTP/1.1 404 Not\x01"
                   "Found",
                   QStringLiteral("before")},
        AnswerCase{"PastTheSizeLimit",
                   ScriptedSocketServer::answer(200, "OK", "text/xml", std::string(5000, 'x')),
                   "The answer is larger than 1000 bytes, the most the client accepts; the call was ended",
                   QStringLiteral("before"), 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NxNode, FaultUnder500CarriesTheBodyInTheClientsException) {
    const std::string fault = test::soapFault("boom");
    ScriptedSocketServer server(ScriptedSocketServer::always(
        ScriptedSocketServer::answer(500, "Internal Server Error", "text/xml", fault)));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    QBuffer request;
    request.setData("<r/>");
    request.open(QIODevice::ReadOnly);
    QBuffer response;
    response.open(QIODevice::ReadWrite);
    // The stream is posted directly here, since post() would reduce the exception to its text and
    // lose the status code and the body.
    try {
        node.postStream(request, response);
        FAIL() << "no exception";
    } catch (const http::HttpProtocolException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("HTTP/1.1 500 Internal Server Error"));
        EXPECT_EQ(e.statusCode(), 500);
        EXPECT_EQ(e.body().toStdString(), fault);
    }
    // The fault's body travels in the exception only; the response stream stays empty.
    EXPECT_EQ(response.size(), 0);
    // One request on the server shows that the failed post was not tried again.
    EXPECT_EQ(server.rawRequests().size(), 1u);
}

TEST_F(NxNode, ReadTimeOutEndsThePost) {
    // The head announces 100 bytes but only 3 are sent, and the connection stays open, so the
    // client is left waiting until its read time-out ends the call.
    ScriptedSocketServer server(ScriptedSocketServer::always(
        {WireStep::send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<a>"), WireStep::holdOpen()}));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    node.httpClient().setReadTimeout(300);
    std::vector<LogRecord> log;
    test::recordLog(node, log);
    const Outcome o = post(node);
    EXPECT_EQ(o.error, "Read timed out after 300 ms");
    ASSERT_EQ(log.size(), 7u); // the three request records, the failure, and the part of the body read
    EXPECT_EQ(log[3].data, QByteArray("Read timed out after 300 ms\r\n"));
    // What arrived before the time-out is still logged, after the records for the answer's status
    // line and headers.
    EXPECT_EQ(log[6].data, QByteArray("<a>"));
}

// ---- logging ----

// [name @ system short date hh:mm:ss.zzz]
void expectStamped(const QByteArray& record, const std::string& prefix, const QString& name) {
    // Takes a log record apart as prefix, bracket, name, " @ " and time stamp, and checks each
    // piece. The assertions leave only this helper when they fail; the calling test goes on.
    const QString text = QString::fromUtf8(record);
    ASSERT_TRUE(text.startsWith(QString::fromStdString(prefix))) << text.toStdString();
    ASSERT_TRUE(text.endsWith(QStringLiteral("]\r\n"))) << text.toStdString();
    // Drops the prefix in front and the three characters "]\r\n" at the end. The prefix length is
    // counted in bytes, so the prefix has to be plain ASCII.
    const QString inner = text.mid(prefix.size(), text.size() - prefix.size() - 3);
    ASSERT_TRUE(inner.startsWith(QLatin1Char('[') + name + QStringLiteral(" @ "))) << inner.toStdString();
    // Skips the opening bracket and " @ ", four characters together with the name between them:
    // for the name "N" the stamp begins at position 5.
    const QString stamp = inner.mid(name.size() + 4);
    // The date part follows the system's locale, so the format is built at run time and the test
    // does not depend on one machine's settings.
    const QString format =
        QLocale::system().dateFormat(QLocale::ShortFormat) + QStringLiteral(" hh:mm:ss.zzz");
    EXPECT_TRUE(QDateTime::fromString(stamp, format).isValid()) << stamp.toStdString();
    // Pins the time to two digits each and three for the milliseconds, separately from the parse
    // above, so that a shorter form would not pass.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(" \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$")).match(stamp).hasMatch())
        << stamp.toStdString();
}

TEST_F(NxNode, LogRecordsOfAGoodPost) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
    NxHTTPReqResp node;
    node.setObjectName(QStringLiteral("HTTPWebNode1"));
    node.setUrl(server.url());
    std::vector<LogRecord> log;
    test::recordLog(node, log);
    const Outcome o = post(node, "<body/>");
    ASSERT_EQ(o.error, "");
    ASSERT_EQ(log.size(), 6u);
    // Pairs of outbound and header, in the order of the records: request line, request headers,
    // request body, then status line, answer headers and answer body. The outbound flag is false
    // for the request and true for the answer, so it has to be read from the server's side.
    const std::vector<std::pair<bool, bool>> flags{{false, true}, {false, true}, {false, false},
                                                   {true, true},  {true, true},  {true, false}};
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(std::make_pair(log[i].outbound, log[i].header), flags[i]) << i;
    expectStamped(log[0].data, "POST " + server.url().toStdString() + " HTTP/1.1 ",
                  QStringLiteral("HTTPWebNode1"));
    // No call was prepared and no action set, so the header is logged with two quotes, just as it
    // is sent.
    EXPECT_TRUE(log[1].data.contains("Content-Type: text/xml\r\nSOAPAction: \"\"\r\n")) << log[1].data.data();
    EXPECT_TRUE(log[1].data.contains("User-Agent: QEV SOAP 1.2\r\n"));
    EXPECT_EQ(log[2].data, QByteArray("<body/>"));
    expectStamped(log[3].data, "HTTP/1.1 200 OK ", QStringLiteral("HTTPWebNode1"));
    EXPECT_TRUE(log[4].data.contains("Content-Type: text/xml; charset=\"utf-8\"\r\n"));
    EXPECT_EQ(log[5].data, QByteArray("<ok/>"));
    EXPECT_EQ(o.responsePos, 0);
}

// Without a handler nothing is reported, yet the request goes out from its start and the answer
// comes back rewound.
TEST_F(NxNode, WithoutHandlerStreamsAreStillRewound) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    QBuffer request;
    request.setData("<whole/>");
    request.open(QIODevice::ReadOnly);
    // Moves to the end of the request on purpose. A node that sent from the current position would
    // send an empty body, while the check below wants all 8 bytes of "<whole/>".
    request.seek(request.size());
    QBuffer response;
    response.open(QIODevice::ReadWrite);
    node.postStream(request, response);
    EXPECT_EQ(response.pos(), 0);
    EXPECT_EQ(response.readAll(), QByteArray("<ok/>"));
    EXPECT_TRUE(
        server.rawRequests().at(0).ends_with("Content-Length: 8\r\nSOAPAction: \"\"\r\n"
                                             "Accept: */*\r\nAccept-Charset: utf-8\r\n"
                                             "User-Agent: QEV SOAP 1.2\r\nConnection: close\r\n\r\n<whole/>"))
        << server.rawRequests().at(0);
}

TEST_F(NxNode, LogOfAFaultShowsRequestAndFailureOnly) {
    ScriptedSocketServer server(ScriptedSocketServer::always(
        ScriptedSocketServer::answer(500, "Internal Server Error", "text/xml", test::soapFault("boom"))));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    std::vector<LogRecord> log;
    test::recordLog(node, log);
    EXPECT_EQ(post(node).error, "HTTP/1.1 500 Internal Server Error");
    // Three records for the request and one for the failure. The fault's body is not in the
    // response stream, so there is nothing to log for the answer, unlike a post that breaks off
    // with part of the body read.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_FALSE(log[2].outbound);
    EXPECT_TRUE(log[3].outbound);
    EXPECT_TRUE(log[3].header);
    // The failure record holds just the message and a line break, without a name or a time stamp.
    EXPECT_EQ(log[3].data, QByteArray("HTTP/1.1 500 Internal Server Error\r\n"));
}

TEST_F(NxNode, NodeWithoutNameLogsAnEmptyName) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    std::vector<LogRecord> log;
    test::recordLog(node, log);
    post(node);
    ASSERT_FALSE(log.empty());
    // With an empty name the bracket starts with "[ @ ", so the parts of the record stay in the
    // same places.
    expectStamped(log[0].data, "POST " + server.url().toStdString() + " HTTP/1.1 ", QString());
    // The logged request line takes its version from the client's setting and is not a fixed text;
    // the log is cleared so that the first record belongs to the second post.
    node.httpClient().setProtocolVersion(http::HttpVersion::V1_0);
    log.clear();
    post(node);
    EXPECT_TRUE(log.at(0).data.contains(" HTTP/1.0 [ @ "));
}

struct RaisingCase {
    const char* name;
    int raiseOnRecord; // 0-based index of the record whose handler call raises; -1: every call
    // The indexes of the handler calls that were made, the raising one included, because the call
    // is noted before it raises.
    std::vector<int> recordsSeen;
};

class NxNodeRaisingLog : public NxNode, public ::testing::WithParamInterface<RaisingCase> {};

// A raising handler ends only the logging step it is in; the exchange goes on.
TEST_P(NxNodeRaisingLog, PostGoesOn) {
    const RaisingCase& c = GetParam();
    ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    int call = 0;
    std::vector<int> seen;
    // Counts the calls itself, as the handler is told only the two flags and the stream. The index
    // is stored before the throw, so a raising call shows up in the list.
    node.onLog = [&](NxHTTPReqResp&, bool, bool, QIODevice&) {
        const int index = call++;
        seen.push_back(index);
        if (c.raiseOnRecord < 0 || index == c.raiseOnRecord)
            throw std::runtime_error("log handler failed");
    };
    const Outcome o = post(node);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.response, QByteArray("<ok/>"));
    EXPECT_EQ(o.responsePos, 0);
    EXPECT_EQ(seen, c.recordsSeen);
    // The request reached the server exactly once, so a failing log neither stops the post nor
    // repeats it.
    EXPECT_EQ(server.rawRequests().size(), 1u);
}

// Request and answer are two logging steps of three records each. Raising on record 0 ends the
// first step, and the answer's three records follow as calls 1 to 3. Raising on record 2 loses
// nothing, as the step was at its end, so six calls are made. Raising on record 3 ends the second
// step at once. A handler that raises every time is called once in each step, which gives 0 and 1.
INSTANTIATE_TEST_SUITE_P(Handlers, NxNodeRaisingLog,
                         ::testing::Values(RaisingCase{"OnRequestLine", 0, {0, 1, 2, 3}},
                                           RaisingCase{"OnRequestBody", 2, {0, 1, 2, 3, 4, 5}},
                                           RaisingCase{"OnResponseStatus", 3, {0, 1, 2, 3}},
                                           RaisingCase{"Always", -1, {0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NxNode, RaisingHandlerDoesNotHideAFailedPost) {
    ScriptedSocketServer server(
        ScriptedSocketServer::always(ScriptedSocketServer::answer(404, "Not Found", "text/html", "nope")));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    node.onLog = [](NxHTTPReqResp&, bool, bool, QIODevice&) {
        throw std::runtime_error("x");
    };
    // The caller gets the HTTP failure and not the handler's "x", even though the handler also
    // raises while the failure is being logged.
    EXPECT_EQ(post(node).error, "HTTP/1.1 404 Not Found");
}

TEST_F(NxNode, FailedPostWithABodyLogsFailureThenResponse) {
    // The answer promises 40 bytes and the connection ends after 5, so the post fails with part of
    // a body already in the response stream.
    ScriptedSocketServer server(ScriptedSocketServer::always(
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 40\r\n\r\n<part"));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    std::vector<LogRecord> log;
    test::recordLog(node, log);
    EXPECT_EQ(post(node).error, "The server closed the connection before the whole answer had arrived");
    // Three records for the request, one for the failure and three for the answer. The failure
    // comes ahead of the answer's records, which are written because some of the body was read.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[3].data,
              QByteArray("The server closed the connection before the whole answer had arrived\r\n"));
    EXPECT_TRUE(log[4].data.startsWith("HTTP/1.1 200 OK ["));
    EXPECT_EQ(log[6].data, QByteArray("<part"));
}

// ---- PostText, PostAndReturn, HttpGet ----

TEST_F(NxNode, PostTextAndPostAndReturn) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
    NxHTTPReqResp node;
    node.setUrl(server.url());
    QBuffer response;
    response.open(QIODevice::ReadWrite);
    // The letter U+010D is sent as UTF-8, the two bytes C4 8D checked further down; the expected
    // bytes are written out so that the check does not depend on the source file's encoding.
    node.postText(QStringLiteral("<t>\u010d</t>"), response);
    EXPECT_EQ(response.data(), QByteArray("<ok/>"));
    QBuffer request;
    request.setData("<s/>");
    request.open(QIODevice::ReadOnly);
    // The caller owns the returned stream, which is handed over at its start and can be read at
    // once.
    const std::unique_ptr<QIODevice> returned = node.postAndReturn(request);
    EXPECT_EQ(returned->pos(), 0);
    EXPECT_EQ(returned->readAll(), QByteArray("<ok/>"));
    const auto raw = server.rawRequests();
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_TRUE(raw[0].ends_with("\r\n\r\n<t>\xc4\x8d</t>"));
    EXPECT_TRUE(raw[1].ends_with("\r\n\r\n<s/>"));
}

TEST_F(NxNode, HttpGet) {
    NxHTTPReqResp node;
    QBuffer response;
    response.open(QIODevice::ReadWrite);
    try {
        node.httpGet(response);
        FAIL() << "no exception";
    } catch (const NxSOAPHTTPException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No URL was specified for 'GET'"));
        // No answer was received, so there is no HTTP status to report and the code is 0.
        EXPECT_EQ(e.statusCode(), 0);
    }

    ScriptedSocketServer server(
        ScriptedSocketServer::always(ScriptedSocketServer::answer(200, "OK", "text/html", "<page/>")));
    node.setUrl(server.url(QStringLiteral("/wsdl")));
    // A leftover header must not reach a GET either; its absence is checked below, while the
    // content type is sent even though the request has no body.
    node.httpClient().request().customHeaders << QStringLiteral("X-Stale: 1");
    std::vector<LogRecord> log;
    test::recordLog(node, log);
    node.httpGet(response); // no content-type check
    EXPECT_EQ(response.data(), QByteArray("<page/>"));
    const std::string raw = server.rawRequests().at(0);
    EXPECT_EQ(raw.rfind("GET /wsdl HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(hasLine(raw, "Accept: */*"));
    EXPECT_TRUE(hasLine(raw, "Content-Type: text/xml"));
    EXPECT_EQ(raw.find("X-Stale"), std::string::npos);
    // Five records: request line, request headers and the three for the answer. The record at
    // index 2 therefore already belongs to the answer, unlike for a post, where it is the
    // request's body.
    ASSERT_EQ(log.size(), 5u); // no request body
    expectStamped(log[0].data, "GET " + server.url(QStringLiteral("/wsdl")).toStdString() + " HTTP/1.1 ",
                  QString());
    EXPECT_TRUE(log[2].outbound);

    ScriptedSocketServer failing(ScriptedSocketServer::always(
        ScriptedSocketServer::answer(503, "Service Unavailable", "text/plain", "x")));
    node.setUrl(failing.url());
    log.clear();
    QBuffer other;
    other.open(QIODevice::ReadWrite);
    EXPECT_THROW(node.httpGet(other), http::HttpProtocolException);
    // Only the request line and the request headers were logged. A failed post would add a record
    // with the message; a failed GET reports its failure through the exception alone.
    EXPECT_EQ(log.size(), 2u); // no failure record for a GET
}

// ---- PrepareCall ----

TEST_F(NxNode, PrepareCallInUrlModeTakesTheRegistrysAction) {
    NxHTTPReqResp node;
    node.setUrl(QStringLiteral("http://127.0.0.1:1/soap"));
    // An action set earlier, as binding an interface does, has to give way to the action of the
    // method being called.
    node.setSoapAction(QStringLiteral("interface-level"));
    node.prepareCall(portal(), portal().methods[0], 0, nullptr);
    EXPECT_EQ(node.soapAction(), QStringLiteral("urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse"));
    // Preparing a call in this mode leaves the address as it was set. No server is started for the
    // test, so the step must not need a connection.
    EXPECT_EQ(node.url(), QStringLiteral("http://127.0.0.1:1/soap"));
}

TEST_F(NxNode, PrepareCallWithoutUrlOrWsdl) {
    NxHTTPReqResp node;
    try {
        node.prepareCall(portal(), portal().methods[0], 0, nullptr);
        FAIL() << "no exception";
    } catch (const NxSOAPHTTPException& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("No WSDL or URL property was set in the THTTPRIO component. You must "
                                 "set the WSDL or URL property before invoking the Web Service"));
        // The same exception type as for other SOAP failures, with 0 for the status because
        // nothing was sent.
        EXPECT_EQ(e.statusCode(), 0);
    }
}

// Wires a node to a WSDL view and the view to a document, leaving the file name to the test. The
// members are declared so that the node is destroyed first, then the view, then the document it
// reads from.
class NxNodeWsdl : public NxNode {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        document_ = IntfPtr<soap::WsdlDocument>(new soap::WsdlDocument());
        view_.setWsdl(document_.get());
        view_.setInterfaceInfo(&portal());
        view_.setOperation(QStringLiteral("PrepareResponse"));
        node_.setWsdlView(&view_);
    }
    // Detaches the view while both objects still exist, before the members are destroyed.
    void TearDown() override { node_.setWsdlView(nullptr); }
    // The same path is written each time, so a test that loads several texts replaces the file and
    // has to make the document read it again.
    QString writeWsdl(const std::string& text) {
        const QString path = dir_.filePath(QStringLiteral("service.wsdl"));
        test::writeFile(path, QByteArray::fromStdString(text));
        return path;
    }
    QTemporaryDir dir_;
    IntfPtr<soap::WsdlDocument> document_;
    soap::WsdlView view_;
    NxHTTPReqResp node_;
};

TEST_F(NxNodeWsdl, FromAFileFillsServiceAndPortAndLooksTheAddressUpEachCall) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kOk));
    document_->setFileName(
        writeWsdl(test::wsdlText({{"DUVORuvozuservice", {{"DUVORuvozuPort", server.url().toStdString()}}}},
                                 "urn:from-wsdl#PrepareResponse")));
    node_.prepareCall(portal(), portal().methods[0], 0, nullptr);
    // Both names were empty before the call; with one service and one port in the document they
    // can be filled in without a choice.
    EXPECT_EQ(view_.storedService(), QStringLiteral("DUVORuvozuservice"));
    EXPECT_EQ(view_.storedPort(), QStringLiteral("DUVORuvozuPort"));
    EXPECT_EQ(node_.url(), server.url());
    // The address came from the WSDL and not from the setter, so the node must not take itself to
    // be in URL mode, or later calls would stop asking the view.
    EXPECT_FALSE(node_.userSetUrl());
    EXPECT_EQ(node_.soapAction(), QStringLiteral("urn:from-wsdl#PrepareResponse"));
    ASSERT_EQ(post(node_).error, "");
    EXPECT_TRUE(hasLine(server.rawRequests().at(0), "SOAPAction: \"urn:from-wsdl#PrepareResponse\""));

    // a second call asks the view again
    view_.setPort(QStringLiteral("NoSuchPort"));
    // A node that kept the first address would pass here; the exception shows that the lookup is
    // done again with the view's current port.
    EXPECT_THROW(node_.prepareCall(portal(), portal().methods[0], 0, nullptr), NxSOAPHTTPException);
}

// An empty action in the document counts as none given, so the registry's action for the method is
// used instead of sending two quotes.
TEST_F(NxNodeWsdl, EmptyActionInTheWsdlFallsBackToTheRegistry) {
    document_->setFileName(writeWsdl(test::wsdlText({{"S", {{"P", "http://127.0.0.1:9/x"}}}}, "")));
    node_.prepareCall(portal(), portal().methods[0], 0, nullptr);
    EXPECT_EQ(node_.soapAction(), QStringLiteral("urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse"));
}

// The service and port names are filled in before the lookup fails, which is why the message can
// name 'S' and 'P' although the test set neither.
TEST_F(NxNodeWsdl, AddressMissingFailsBeforeAnythingIsSent) {
    const QString path = writeWsdl(test::wsdlText({{"S", {{"P", ""}}}}, "urn:x"));
    document_->setFileName(path);
    try {
        node_.prepareCall(portal(), portal().methods[0], 0, nullptr);
        FAIL() << "no exception";
    } catch (const NxSOAPHTTPException& e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("Unable to retrieve the URL endpoint for Service/Port 'S'/'P' from WSDL '%1'")
                .arg(path));
    }
}

TEST_F(NxNodeWsdl, TwoServicesLeaveServiceEmpty) {
    const QString path = writeWsdl(test::wsdlText(
        {{"A", {{"P", "http://127.0.0.1:9/a"}}}, {"B", {{"P", "http://127.0.0.1:9/b"}}}}, "x"));
    document_->setFileName(path);
    // With two services there is no single one to pick, so the name stays empty and the address
    // cannot be found.
    EXPECT_THROW(node_.prepareCall(portal(), portal().methods[0], 0, nullptr), NxSOAPHTTPException);
    EXPECT_EQ(view_.storedService(), QString());
    // Naming the service settles it. The port may stay unset, since B has only one.
    view_.setService(QStringLiteral("B"));
    node_.prepareCall(portal(), portal().methods[0], 0, nullptr);
    EXPECT_EQ(node_.url(), QStringLiteral("http://127.0.0.1:9/b"));
}

TEST_F(NxNodeWsdl, ServedOverHttpWithTheClientsCredentials) {
    const std::string wsdl = test::wsdlText({{"S", {{"P", "http://127.0.0.1:9/x"}}}}, "urn:served");
    ScriptedSocketServer server(
        ScriptedSocketServer::always(ScriptedSocketServer::answer(200, "OK", "text/xml", wsdl)));
    document_->setFileName(server.url(QStringLiteral("/service.wsdl")));
    node_.httpClient().request().username = QStringLiteral("tester");
    node_.httpClient().request().password = QStringLiteral("pw");
    node_.prepareCall(portal(), portal().methods[0], 0, nullptr);
    EXPECT_EQ(node_.soapAction(), QStringLiteral("urn:served"));
    // The client's user name is copied to the view, which does the download, because the document
    // is fetched separately from the call itself.
    EXPECT_EQ(view_.userName(), QStringLiteral("tester"));
    const std::string raw = server.rawRequests().at(0);
    EXPECT_EQ(raw.rfind("GET /service.wsdl HTTP/1.1\r\n", 0), 0u);
    // Basic authentication sends the base64 form of the user name, a colon and the password, here
    // those set on the client above.
    EXPECT_TRUE(hasLine(raw, "Authorization: Basic dGVzdGVyOnB3")) << raw;
}

TEST_F(NxNodeWsdl, ProxySettingsGoToTheView) {
    const std::string wsdl = test::wsdlText({{"S", {{"P", "http://127.0.0.1:9/x"}}}}, "urn:proxied");
    ScriptedSocketServer proxy(
        ScriptedSocketServer::always(ScriptedSocketServer::answer(200, "OK", "text/xml", wsdl)));
    // Names under ".invalid" are reserved and do not resolve, so the document can only have come
    // through the proxy.
    document_->setFileName(QStringLiteral("http://wsdl.invalid/service.wsdl"));
    // Set to show which credentials win: with a proxy configured, the view gets the proxy's user
    // name and password and not the client's own.
    node_.httpClient().request().username = QStringLiteral("ignored");
    node_.httpClient().proxyParams().server = QStringLiteral("127.0.0.1");
    node_.httpClient().proxyParams().port = static_cast<quint16>(proxy.port());
    node_.httpClient().proxyParams().username = QStringLiteral("pu");
    node_.httpClient().proxyParams().password = QStringLiteral("pp");
    node_.prepareCall(portal(), portal().methods[0], 0, nullptr);
    EXPECT_EQ(view_.proxy(), QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    EXPECT_EQ(view_.userName(), QStringLiteral("pu"));
    EXPECT_EQ(view_.password(), QStringLiteral("pp"));
    const std::string raw = proxy.rawRequests().at(0);
    // A request through a proxy names the full address in its first line, not just the path.
    EXPECT_EQ(raw.rfind("GET http://wsdl.invalid/service.wsdl HTTP/1.1\r\n", 0), 0u) << raw;
    EXPECT_EQ(node_.soapAction(), QStringLiteral("urn:proxied"));
}

TEST_F(NxNodeWsdl, BrokenWsdlFilesFailClearly) {
    // Three kinds of bad input: XML that breaks off, well-formed XML with the wrong root element,
    // and a document type that declares an external entity. Each has to raise an error with a
    // message.
    for (const std::string& text :
         {std::string("<definitions"), std::string("<html/>"),
          std::string("<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><d>&e;</d>")}) {
        // The path is the same in every round, so the document is deactivated first to have the
        // new text loaded and not the state of the round before.
        document_->deactivate();
        document_->setFileName(writeWsdl(text));
        try {
            node_.prepareCall(portal(), portal().methods[0], 0, nullptr);
            // Records the failure without leaving the test, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::exception& e) {
            EXPECT_FALSE(messageOf(e).isEmpty());
        }
    }
    document_->deactivate();
    document_->setFileName(dir_.filePath(QStringLiteral("missing.wsdl")));
    // A file that does not exist must raise as well. The type is left open here, as the error may
    // come from reading the file and not from the WSDL.
    EXPECT_ANY_THROW(node_.prepareCall(portal(), portal().methods[0], 0, nullptr));
}

} // namespace
