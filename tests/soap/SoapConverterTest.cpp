// The request envelope byte for byte, and every rule of reading an answer envelope.
#include "platform/soap/SoapConverter.h"
#include "platform/soap/InvokableRegistry.h"
#include "service/QevPortalIntf.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace qev::soap;

namespace {

// Registration comes before the lookup, because the pointer that find returns is dereferenced at
// once. Each test gets the contract through here, so none depends on another having run first.
const InterfaceInfo& contract() {
    service::registerQevPortalIntf();
    return *InvokableRegistry::instance().find(service::DUVORuvozu::iid());
}

TEST(InvokableRegistry, DerivesNamespaceAndAction) {
    const auto& info = contract();
    const auto& registry = InvokableRegistry::instance();
    EXPECT_EQ(registry.namespaceOf(info), QStringLiteral("urn:UQEVPortalIntf-DUVORuvozu"));
    EXPECT_EQ(
        registry.actionOf(info, registry.methodExternalName(info, QStringLiteral("PrepareResponse")), 0),
        QStringLiteral("urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse"));
    // These names mark the return value among several children of an answer. They match in any
    // case: "return_among_others" finds RETURN and "result_among_others" finds result.
    EXPECT_EQ(info.returnNames, QStringLiteral("Result;Return"));
}

TEST(Envelope, RequestTextAbcGivesTheFiveNodesExactly) {
    OPToSoapDomConvert converter;
    // The comparison covers bytes, not XML meaning: a line break between elements or another
    // attribute order would fail here, though a parser would read the same document.
    EXPECT_EQ(
        converter.makeRequest(contract(), 0, {QStringLiteral("abc")}),
        QByteArray("<?xml version=\"1.0\"?>"
                   "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                   "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                   "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                   "<NS1:PrepareResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\">"
                   "<ARequest xsi:type=\"xsd:string\">abc</ARequest>"
                   "</NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>"));
}

TEST(Envelope, TextIsEscapedAndComesBackUnchanged) {
    OPToSoapDomConvert converter;
    // The quotes stay as they are in element text, the ampersand of an entity already in the text
    // is escaped once more, and č becomes the UTF-8 bytes C4 8D. The carriage return becomes a
    // character reference, because an XML parser turns a literal CR LF into a single LF and the
    // text would come back one character shorter.
    const QString text = QStringLiteral("<a x=\"1\">&amp; č\r\n</a>");
    const QByteArray body = converter.makeRequest(contract(), 0, {text});
    EXPECT_TRUE(body.contains(
        "<ARequest xsi:type=\"xsd:string\">&lt;a x=\"1\"&gt;&amp;amp; \xc4\x8d&#13;\n&lt;/a&gt;</ARequest>"));
    // The request envelope is itself a valid answer shape: one child under the operation element.
    EXPECT_EQ(converter.processResponse(body, contract(), 0), text);
    // A null string still yields the typed parameter element, empty, rather than leaving it out.
    EXPECT_TRUE(converter.makeRequest(contract(), 0, {QString()})
                    .contains("<ARequest xsi:type=\"xsd:string\"></ARequest>"));
}

TEST(Envelope, ARequestWithACharacterXmlDoesNotAllowIsRefusedWithWhereItStands) {
    OPToSoapDomConvert converter;
    struct Case {
        QString text;
        const char* message;
    };
    const Case cases[] = {
        {QStringLiteral("<a>x</a>\r\n\u001A"), "The request holds the character U+001A at line 2, column 1, "
                                               "which XML does not allow; it was not sent"},
        {QStringLiteral("<a>\nline\rtwo\u000B</a>"), "The request holds the character U+000B at line 3, "
                                                     "column 4, which XML does not allow; it was not sent"},
        {QStringLiteral("č\U0001F600") + QChar(0xFFFE),
         "The request holds the character U+FFFE at line 1, column 3, which XML does not allow; it was not "
         "sent"},
        {QStringLiteral("ab") + QChar(0xD800), "The request holds the character U+D800 at line 1, column 3, "
                                               "which XML does not allow; it was not sent"},
    };
    for (const Case& c : cases) {
        try {
            converter.makeRequest(contract(), 0, {c.text});
            FAIL() << "sent " << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // Tabs and line breaks are characters like any other.
    EXPECT_NO_THROW(converter.makeRequest(contract(), 0, {QStringLiteral("\t<a>\r\n</a>\n")}));
}

// The inner text goes in unescaped, so a case can pass any markup, even a closing Body tag and a
// new opening one. The prefix S, unlike the SOAP-ENV of the requests, makes the reader go by
// namespace and not by prefix.
QByteArray envelope(const QByteArray& inner, const QByteArray& header = {}) {
    return "<?xml version=\"1.0\"?><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\">" +
           header + "<S:Body>" + inner + "</S:Body></S:Envelope>";
}

// Answers far longer than one read of the parser: the return value comes back whole, decoded as the
// envelope declares, on both paths.
TEST(Envelope, LongAnswersComeBackWholeInTheirDeclaredEncoding) {
    OPToSoapDomConvert converter;
    // One row is 36 bytes in the envelope and 20 once decoded, so each body carries 1,800,000
    // bytes of rows and its value 1,000,000. Only one level of escaping comes off: the doubly
    // escaped ampersand is still an entity in the value.
    const QByteArray rows = QByteArray("&lt;Row&gt;x &amp;amp; y&lt;/Row&gt;").repeated(50000);
    const QByteArray rowsText = QByteArray("<Row>x &amp; y</Row>").repeated(50000);
    struct Case {
        const char* name;
        QByteArray body;
        QByteArray value;
    };
    // Both bodies end in the same letter, š: bytes C5 A1 in UTF-8, the single byte 9A in
    // windows-1250. The expected bytes are UTF-8 either way. The second case cuts off the
    // declaration that envelope() writes, since a document can have only one.
    const Case cases[] = {
        {"utf-8", envelope("<r><return>&lt;Response&gt;" + rows + "\xc5\xa1&lt;/Response&gt;</return></r>"),
         "<Response>" + rowsText + "\xc5\xa1</Response>"},
        {"windows-1250",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?>" +
             envelope("<r><return>&lt;Response&gt;" + rows + "\x9a&lt;/Response&gt;</return></r>")
                 .mid(static_cast<qsizetype>(qstrlen("<?xml version=\"1.0\"?>"))),
         "<Response>" + rowsText + "\xc5\xa1</Response>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared inside EXPECT_TRUE, so a mismatch does not print two values of a million bytes.
        EXPECT_TRUE(converter.processResponseUtf8(c.body, contract(), 0) == c.value);
        EXPECT_TRUE(converter.processResponse(c.body, contract(), 0) == QString::fromUtf8(c.value));
    }
}

struct AnswerCase {
    const char* name;
    QByteArray body;
    const char* result;  // expected return value, or nullptr when the call fails
    const char* message; // expected failure message (prefix) when it fails
};

class AnswerRules : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerRules, ReadAsTheRulesSay) {
    OPToSoapDomConvert converter;
    const auto& c = GetParam();
    // The pointer is tested, not the text: the empty results of "empty_return" and "empty_body"
    // are successes, and only nullptr means that the call must fail.
    if (c.result) {
        EXPECT_EQ(converter.processResponse(c.body, contract(), 0), QString::fromUtf8(c.result));
        // The byte path the send takes gives the same value as UTF-8.
        EXPECT_EQ(converter.processResponseUtf8(c.body, contract(), 0), QByteArray(c.result));
        return;
    }
    // Both readers must refuse the same answers for the same reason.
    for (const bool asBytes : {false, true}) {
        try {
            if (asBytes)
                converter.processResponseUtf8(c.body, contract(), 0);
            else
                converter.processResponse(c.body, contract(), 0);
            FAIL() << "no failure";
        } catch (const Exception& e) {
            // A prefix is enough, because a message may go on with details: "not_xml" fixes only
            // that it starts with "line".
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
}

// The name of a case becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores. A single child is the return value whatever its name; among several, one
// must bear a return name. In "second_body" the inner text closes the Body and opens another,
// which envelope() then closes. The 300 levels of "deep_return_value" pass the limit of 256
// without counting the elements around them.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerRules,
    ::testing::Values(
        AnswerCase{"single_child_any_name", envelope("<r><out>text</out></r>"), "text", nullptr},
        AnswerCase{"return_among_others", envelope("<r><a>1</a><RETURN>2</RETURN></r>"), "2", nullptr},
        AnswerCase{"result_among_others", envelope("<r><a>1</a><result>3</result></r>"), "3", nullptr},
        AnswerCase{"no_result_element", envelope("<r><a>1</a><b>2</b></r>"), nullptr,
                   "SOAP Response Packet: result element expected, received \"<r><a>1</a><b>2</b></r>\""},
        AnswerCase{"markup_returned_as_text", envelope("<r><return><x a=\"1\">y</x><z/></return></r>"),
                   "<x a=\"1\">y</x><z/>", nullptr},
        AnswerCase{"escaped_document", envelope("<r><return>&lt;Response/&gt;</return></r>"), "<Response/>",
                   nullptr},
        AnswerCase{"empty_return", envelope("<r><return/></r>"), "", nullptr},
        AnswerCase{"href_to_sibling_in_body",
                   envelope("<r><return href=\"#1\"/></r><item id=\"1\">referenced</item>"), "referenced",
                   nullptr},
        AnswerCase{"empty_body", envelope(""), "", nullptr},
        AnswerCase{
            "fault",
            envelope("<S:Fault><faultcode>S:Server</faultcode><FaultString>x &lt; y</FaultString></S:Fault>"),
            nullptr, "x < y"},
        AnswerCase{"must_understand",
                   envelope("<r><return>v</return></r>",
                            "<S:Header><t:Tx xmlns:t=\"urn:t\" S:mustUnderstand=\"1\">5</t:Tx></S:Header>"),
                   nullptr, "Soap header Tx with attribute 'mustUnderstand' set to true was not handled"},
        AnswerCase{
            "must_understand_true",
            envelope("<r><return>v</return></r>", "<S:Header><Tx mustUnderstand=\"TRUE\">5</Tx></S:Header>"),
            nullptr, "Soap header Tx with attribute"},
        AnswerCase{"header_ignored",
                   envelope("<r><return>v</return></r>", "<S:Header><Tx mustUnderstand=\"0\"/></S:Header>"),
                   "v", nullptr},
        AnswerCase{"wrong_namespace",
                   "<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\"><Body/></Envelope>", nullptr,
                   "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, "
                   "http://www.w3.org/2003/05/soap-envelope:Envelope found"},
        AnswerCase{"envelope_without_children",
                   "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"/>", nullptr,
                   "Invalid SOAP request"},
        AnswerCase{"second_body", envelope("<r><return>v</return></r></S:Body><S:Body>"), nullptr,
                   "Invalid SOAP response"},
        AnswerCase{"not_xml", "<html><body>oops", nullptr, "line"},
        // A hostile server nests a million elements: refused at the nesting limit, never walked.
        AnswerCase{"deep_fault",
                   envelope("<S:Fault><faultcode>S:Server</faultcode><faultstring>" +
                            QByteArray("<a>").repeated(1000000) + QByteArray("</a>").repeated(1000000) +
                            "</faultstring></S:Fault>"),
                   nullptr, "line 1: Elements are nested more than 256 levels deep"},
        AnswerCase{"deep_return_value",
                   envelope("<r><return>" + QByteArray("<a>").repeated(300) +
                            QByteArray("</a>").repeated(300) + "</return></r>"),
                   nullptr, "line 1: Elements are nested more than 256 levels deep"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
