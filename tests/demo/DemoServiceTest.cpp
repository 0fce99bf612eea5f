// The demo service over HTTP: answers to the sample requests as the client reads them, faults for
// calls it cannot read, hostile XML refused.
#include "DemoExchange.h"
#include "DemoServer.h"
#include "XsdValidation.h"
#include "platform/soap/SoapConverter.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <QDir>
#include <gtest/gtest.h>

namespace qev::test {
namespace {

using xml::XmlDocument;

// Posts envelopes to a running demo service and checks the raw HTTP answer as well as what the
// client's converter makes of it. The sample files and the table of unreadable calls each drive
// one parameterised test; single tests cover escaping, echoed documents and other paths. Each test
// gets its own server and client from the fixture, so its log starts empty and can be checked for
// exactly one line. Helpers that return a value cannot use ASSERT, so they report a failure and
// return null, which the caller must check.
constexpr char kSoapNs[] = "http://schemas.xmlsoap.org/soap/envelope/";

// Called when the parameterised tests are registered, before a test body runs. It gives bare file
// names, as sampleRequestText adds the folder itself, and they become the test parameters.
std::vector<std::string> sampleRequestFiles() {
    std::vector<std::string> names;
    const QStringList files = QDir(demoSourcePath(QStringLiteral("requests")))
                                  .entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString& f : files)
        names.push_back(f.toStdString());
    return names;
}

// Matches local name and namespace together and ignores the prefix, so a Body from another
// namespace is left out.
std::vector<xmlNodePtr> soapChildren(xmlNodePtr parent, const char* local) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c : xml::elementChildren(parent))
        if (xml::localName(c) == QLatin1String(local) && xml::namespaceUri(c) == QLatin1String(kSoapNs))
            out.push_back(c);
    return out;
}

// The Body of an answer envelope, checked as the client's reader sees it.
xmlNodePtr answerBody(const XmlDocument& envelope) {
    xmlNodePtr root = envelope.root();
    EXPECT_EQ(xml::localName(root), QStringLiteral("Envelope"));
    EXPECT_EQ(xml::namespaceUri(root), QLatin1String(kSoapNs));
    EXPECT_TRUE(soapChildren(root, "Header").empty());
    const auto bodies = soapChildren(root, "Body");
    EXPECT_EQ(bodies.size(), 1u);
    // With several bodies the first is returned after the failed check; with none the result is
    // null, so callers assert it before use.
    return bodies.empty() ? nullptr : bodies.front();
}

class DemoServiceTest : public ::testing::Test {
protected:
    // The response document the client reads from the answer to a request text; null when the
    // call did not succeed.
    XmlDocument answerTo(const QString& requestText) {
        auto res = postToDemo(client, requestEnvelope(requestText));
        // The result is false when no HTTP answer came at all, so it is tested before the status
        // is read.
        if (!res || res->status != 200) {
            ADD_FAILURE() << "no answer with status 200";
            return {};
        }
        soap::OPToSoapDomConvert converter;
        return XmlDocument::parseText(
            converter.processResponse(QByteArray::fromStdString(res->body), demoInterface(), 0));
    }

    // Must stay before client, whose initialiser asks it for the port.
    RunningDemo demo;
    httplib::Client client{"127.0.0.1", demo.port()};
};

class DemoSampleTest : public DemoServiceTest, public ::testing::WithParamInterface<std::string> {};

TEST(DemoSamples, ThereIsOneSamplePerRequestTypeAtLeast) {
    // An empty or missing folder would leave the parameterised test without cases; this one fails
    // instead.
    EXPECT_GE(sampleRequestFiles().size(), 2u);
}

TEST_P(DemoSampleTest, AnswerIsReadByTheClientAndHoldsTheRequestType) {
    const QString requestText = sampleRequestText(QString::fromStdString(GetParam()));
    // An unreadable sample file arrives as an empty string and is caught here, before it is
    // parsed.
    ASSERT_FALSE(requestText.isEmpty());
    const XmlDocument request = XmlDocument::parseText(requestText);
    xmlNodePtr requestType = xml::firstElementChild(request.root());
    ASSERT_NE(requestType, nullptr);
    const QString type = xml::localName(requestType);

    auto res = postToDemo(client, requestEnvelope(requestText));
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/xml; charset=\"utf-8\"");

    // The shape the client expects: one response element, one return element holding one text.
    const QByteArray body = QByteArray::fromStdString(res->body);
    const XmlDocument envelope = XmlDocument::parse(body);
    xmlNodePtr soapBody = answerBody(envelope);
    ASSERT_NE(soapBody, nullptr);
    EXPECT_EQ(xml::attributeNs(soapBody, kSoapNs, "encodingStyle"),
              QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/"));
    xmlNodePtr response = xml::firstElementChild(soapBody);
    EXPECT_EQ(xml::localName(response), QStringLiteral("PrepareResponseResponse"));
    EXPECT_EQ(xml::namespaceUri(response), QStringLiteral("urn:UQEVPortalIntf-DUVORuvozu"));
    const auto returns = xml::elementChildren(response);
    // Guards front() and rules out a second return element.
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(xml::localName(returns.front()), QStringLiteral("return"));
    EXPECT_TRUE(xml::namespaceUri(returns.front()).isEmpty());
    EXPECT_EQ(xml::attributeNs(returns.front(), "http://www.w3.org/2001/XMLSchema-instance", "type"),
              QStringLiteral("xsd:string"));
    // This and the next two checks demand a single text node: a CDATA section, a child element or
    // text split over several nodes would fail.
    ASSERT_NE(returns.front()->children, nullptr);
    EXPECT_EQ(returns.front()->children->type, XML_TEXT_NODE);
    EXPECT_EQ(returns.front()->children->next, nullptr);

    // The client's own reader gives the same text.
    soap::OPToSoapDomConvert converter;
    const QString answerText = converter.processResponse(body, demoInterface(), 0);
    // Ties the two views together: the converter must give exactly the text found by walking the
    // envelope.
    EXPECT_EQ(answerText, xml::textContent(returns.front()));

    // The returned text is itself an XML document, so it is parsed a second time, apart from the
    // envelope.
    const XmlDocument answer = XmlDocument::parseText(answerText);
    EXPECT_EQ(xml::localName(answer.root()), QStringLiteral("Response"));
    const auto answerTypes = xml::elementChildren(answer.root());
    ASSERT_EQ(answerTypes.size(), 1u);
    xmlNodePtr typed = answerTypes.front();
    EXPECT_EQ(xml::localName(typed), type + QStringLiteral("Response"));

    // Filled as Name=Value from the Field elements, in document order, to be compared with the
    // list built from the request.
    QStringList echoed;
    QString echoedType, status;
    for (xmlNodePtr c : xml::elementChildren(typed)) {
        const QString name = xml::localName(c);
        if (name == QLatin1String("Field")) {
            const auto parts = xml::elementChildren(c);
            // A Field holds its name and its value as two child elements; the check must come
            // before parts[0] and parts[1] are used.
            ASSERT_EQ(parts.size(), 2u);
            echoed << xml::textContent(parts[0]) + u'=' + xml::textContent(parts[1]);
        } else if (name == QLatin1String("RequestType")) {
            echoedType = xml::textContent(c);
        } else if (name == QLatin1String("Status")) {
            status = xml::textContent(c);
        }
    }
    // The same form built from what was sent: a field <A>1</A> gives A=1. Comparing the lists
    // finds lost, added, changed and reordered fields.
    QStringList sent;
    for (xmlNodePtr field : xml::elementChildren(requestType))
        sent << xml::localName(field) + u'=' + xml::textContent(field);
    EXPECT_EQ(echoedType, type);
    EXPECT_EQ(status, QStringLiteral("OK"));
    EXPECT_EQ(echoed, sent);

    EXPECT_EQ(xsdValidationErrors(answer, demoSourcePath(QStringLiteral("schemas/DemoResponse.xsd"))),
              QString());

    // The line is written after the answer has gone out, so reading the log directly could still
    // find it empty.
    const QStringList log = demo.waitForLog(1);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().contains(QStringLiteral("POST /soap/DUvoRuvozu 200 ") + type))
        << log.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Samples, DemoSampleTest, ::testing::ValuesIn(sampleRequestFiles()));

TEST_F(DemoServiceTest, MarkupAndNonAsciiTextInFieldsComeBackUnchanged) {
    // Holds the characters that XML must escape, and letters such as Ž and Č that Latin-1 lacks,
    // so a wrong conversion anywhere on the way shows.
    const QString value = QStringLiteral("Žan Čuk <x> & \"y\"");
    // The value is escaped here for the request document, and that whole document is then text
    // inside the envelope and escaped once more. Both layers have to be undone for the value to
    // come back.
    const QString requestText = QStringLiteral("<Requests><CustomerQuery><ContactName>") +
                                value.toHtmlEscaped() +
                                QStringLiteral("</ContactName></CustomerQuery></Requests>");
    const XmlDocument answer = answerTo(requestText);
    ASSERT_FALSE(answer.isNull());
    xmlNodePtr field = nullptr;
    for (xmlNodePtr c : xml::elementChildren(xml::firstElementChild(answer.root())))
        if (xml::localName(c) == QLatin1String("Field"))
            field = c;
    ASSERT_NE(field, nullptr);
    // The second child of a Field is its value; at() throws if it is missing, where [] would be
    // undefined.
    EXPECT_EQ(xml::textContent(xml::elementChildren(field).at(1)), value);
}

TEST_F(DemoServiceTest, OtherDocumentsAreEchoedBack) {
    // Three shapes that are not one request type with fields: another root element, a type holding
    // only text, and two types side by side.
    for (const QString& requestText :
         {QStringLiteral("<Ping>hello</Ping>"), QStringLiteral("<Requests><Note>only text</Note></Requests>"),
          QStringLiteral("<Requests><A/><B/></Requests>")}) {
        SCOPED_TRACE(requestText.toStdString());
        const XmlDocument answer = answerTo(requestText);
        ASSERT_FALSE(answer.isNull());
        xmlNodePtr echo = xml::firstElementChild(answer.root());
        ASSERT_EQ(xml::localName(echo), QStringLiteral("Echo"));
        // Received is the last child of Echo; others may stand before it.
        xmlNodePtr received = xml::elementChildren(echo).back();
        EXPECT_EQ(xml::localName(received), QStringLiteral("Received"));
        const XmlDocument sent = XmlDocument::parseText(requestText);
        // Both sides are parsed and written out by the same function, so the comparison is between
        // documents and not between the bytes sent.
        EXPECT_EQ(xml::nodeXml(xml::firstElementChild(received)), xml::nodeXml(sent.root()));
    }
}

// One call the service has to refuse: the raw body to post and a piece of the fault text that
// tells which check refused it.
struct UnreadableCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters, digits
    // and underscores, as GoogleTest requires.
    const char* name;
    QByteArray body;
    const char* faultFragment;
};

// Puts the content in as it is, without escaping, so it must be well-formed by itself. This allows
// calls that the client's converter would not write, such as another operation or a missing
// ARequest.
QByteArray envelopeWithBody(const QByteArray& bodyContent) {
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body>" +
           bodyContent + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::vector<UnreadableCase> unreadableCases() {
    // Ends after the DOCTYPE so that a root element can be added. Each level repeats the one below
    // ten times, so &lol3; stands for 100 copies of lol, 300 characters: small enough that the
    // refusal must come from the declarations and not from the size.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>";
    // Goes from the outside in: the XML, the envelope, its Body, the operation with its namespace,
    // the argument, and last the request text. Each case is right up to the layer it tests, so its
    // fragment names that layer. The entity cases come twice because the envelope and the request
    // text are parsed separately.
    return {
        {"NotXml", "this is no XML", "not readable XML"},
        {"Truncated", requestEnvelope(QStringLiteral("<a/>")).left(60), "not readable XML"},
        {"ForeignEnvelope", "<Envelope xmlns=\"urn:other\"><Body/></Envelope>", "not a SOAP 1.1 envelope"},
        {"NoBody",
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Header/>"
         "</SOAP-ENV:Envelope>",
         "no Body"},
        {"OtherOperation", envelopeWithBody("<NS1:Other xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\"/>"),
         "no call of PrepareResponse"},
        {"OtherNamespace",
         envelopeWithBody("<NS1:PrepareResponse xmlns:NS1=\"urn:other\"><ARequest>&lt;a/&gt;</ARequest>"
                          "</NS1:PrepareResponse>"),
         "no call of PrepareResponse"},
        {"NoARequest",
         envelopeWithBody("<NS1:PrepareResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\"><Other>x</Other>"
                          "</NS1:PrepareResponse>"),
         "no ARequest"},
        {"EmptyRequestText", requestEnvelope(QString()), "request text is empty"},
        {"RequestTextNotXml", requestEnvelope(QStringLiteral("Requests: none <")), "not an XML document"},
        {"EntitiesInEnvelope", laughs + "<lolz>&lol3;</lolz>", "Entity declarations"},
        {"EntitiesInRequestText",
         requestEnvelope(QString::fromLatin1(laughs) +
                         QStringLiteral("<Requests><A><F>&lol3;</F></A></Requests>")),
         "Entity declarations"},
        {"FileEntityInRequestText",
         requestEnvelope(QStringLiteral("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                        "<Requests><A><F>&x;</F></A></Requests>")),
         "Entity declarations"},
    };
}

// GoogleTest finds this by the type's namespace and prints the case's name in messages; without it
// the struct would be shown as raw bytes.
void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

class DemoUnreadableTest : public DemoServiceTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(DemoUnreadableTest, AnsweredWithAClientFaultUnder500) {
    const UnreadableCase& c = GetParam();
    auto res = postToDemo(client, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/xml; charset=\"utf-8\"");
    // Meant for the case with a file entity: /etc/passwd usually begins with root:, so finding it
    // would mean the file's content had reached the answer.
    EXPECT_EQ(res->body.find("root:"), std::string::npos);

    const XmlDocument envelope = XmlDocument::parse(QByteArray::fromStdString(res->body));
    xmlNodePtr soapBody = answerBody(envelope);
    ASSERT_NE(soapBody, nullptr);
    xmlNodePtr fault = xml::firstElementChild(soapBody);
    EXPECT_EQ(xml::localName(fault), QStringLiteral("Fault"));
    EXPECT_EQ(xml::namespaceUri(fault), QLatin1String(kSoapNs));
    const auto parts = xml::elementChildren(fault);
    // Only the code and the text, with no detail element; the check also guards the two indexes
    // below.
    ASSERT_EQ(parts.size(), 2u);
    // Takes the qualified name, since a local name would hide a prefix: SOAP 1.1 has faultcode and
    // faultstring without a namespace.
    EXPECT_EQ(xml::qualifiedName(parts[0]), QStringLiteral("faultcode"));
    EXPECT_EQ(xml::textContent(parts[0]), QStringLiteral("SOAP-ENV:Client"));
    EXPECT_EQ(xml::qualifiedName(parts[1]), QStringLiteral("faultstring"));

    soap::OPToSoapDomConvert converter;
    try {
        converter.processResponse(QByteArray::fromStdString(res->body), demoInterface(), 0);
        // Reached only when processResponse returns and so has not recognised the fault.
        ADD_FAILURE() << "a fault was read as an answer";
    } catch (const soap::RemotableException& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String(c.faultFragment))) << e.message().toStdString();
        // The client must pass on the fault text unchanged, not merely a message that contains the
        // fragment.
        EXPECT_EQ(e.message(), xml::textContent(parts[1]));
    }
    const QStringList log = demo.waitForLog(1);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().contains(QStringLiteral(" 500 fault: "))) << log.front().toStdString();
}

// Names each test after its case, for example .../NotXml, where the default would be a bare index.
INSTANTIATE_TEST_SUITE_P(Calls, DemoUnreadableTest, ::testing::ValuesIn(unreadableCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoServiceTest, OtherPathsAreNotFound) {
    // The last path continues the real one, so it would be answered if the service matched only
    // the start of a path.
    for (const char* path : {"/", "/soap/Other", "/soap/DUvoRuvozu/x"}) {
        auto res = client.Post(path, requestEnvelope(QStringLiteral("<a/>")).toStdString(), "text/xml");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404) << path;
    }
}

} // namespace
} // namespace qev::test
