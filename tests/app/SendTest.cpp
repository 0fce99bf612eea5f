// "Pošlji" pressed as a tester would: the call over the default transport to a server started here,
// the four views, the files beside the executable, and every failure rule of the send.
#include "WindowFixture.h"

#include "platform/soap/HttpRio.h"
#include "platform/ui/BrowserView.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace qev;
using namespace qev::test;

namespace {

// Its Status text is what the tests look for: as an element in "tmp.xml" and, after the
// stylesheet's mark, as "V1:accepted" in "tmp.html".
const std::string kAnswerDocument = "<Response><Status>accepted</Status></Response>";

// Adds a local server to the window fixture and points the address field at it. As a member the
// server exists before SetUp runs, and each test gets its own with an empty request list.
class SendTest : public WindowFixture {
protected:
    void SetUp() override {
        // The base class goes first, because the next line already uses the window.
        WindowFixture::SetUp();
        eServer(*window)->setText(server.url());
    }
    void send() { sendAndWait(); }
    QString tmpXml() const { return path("tmp.xml"); }
    QString tmpHtml() const { return path("tmp.html"); }
    // The path is absolute and brings its own leading slash, so the result has the three slashes
    // of a local file URL.
    QUrl fileUrl(const char* name) const { return QUrl(QStringLiteral("file://") + path(name)); }
    // Needs at least one received request, since back() on an empty list is undefined. It returns
    // a copy, which stays valid when later requests are added.
    std::string lastBody() const { return server.requests().back().body; }
    std::string errors() const { return prompter.errors.join(u'|').toStdString(); }

    TestHttpServer server{answering(kAnswerDocument)};
};

// A raw answer with line breaks of its own, to see them in "Response".
CannedResponse rawAnswer(const std::string& body, int status = 200) {
    // Sends the body exactly as given. answering() by contrast puts its text escaped into a SOAP
    // envelope, so a test that needs control over the envelope itself uses this one.
    return {status, "text/xml", body};
}

// Port 1 on the local machine, where no server is expected, so the connection is refused at once
// and no request reaches the test server.
const std::string kRefused = "http://127.0.0.1:1/soap/DUvoRuvozu";

} // namespace

TEST_F(SendTest, FreeTextRequestIsSentAndTheAnswerFillsAllFourViews) {
    std::string answer = TestHttpServer::soapAnswer(kAnswerDocument) + "\n";
    // One line break inside the envelope and one at its end, both bare LF, so that the conversion
    // for the view can be seen in two places.
    answer.insert(answer.find("<SOAP-ENV:Body>"), "\n");
    server.setHandler([&](const RecordedRequest&) { return rawAnswer(answer); });
    mCustom(*window)->setText(QStringLiteral("<Request>\n  <Id>7</Id>\n</Request>"));
    send();

    ASSERT_EQ(server.requests().size(), 1u);
    const std::string body = lastBody();
    // The memo's CR LF line breaks go out as typed; the envelope writer keeps the CR as a reference.
    EXPECT_NE(body.find("<ARequest xsi:type=\"xsd:string\">&lt;Request&gt;&#13;\n  "
                        "&lt;Id&gt;7&lt;/Id&gt;&#13;\n&lt;/Request&gt;"
                        "</ARequest>"),
              std::string::npos)
        << body;
    // The expected text is built from the bytes the server received, so the view is compared with
    // what really went out. Each LF becomes CR LF, and a typed line break therefore reads as the
    // reference followed by CR LF.
    QString expectedRequest = QString::fromStdString(body);
    expectedRequest.replace(u'\n', QStringLiteral("\r\n"));
    EXPECT_EQ(memoRequest(*window)->text(), expectedRequest);
    QString expectedResponse = QString::fromStdString(answer);
    expectedResponse.replace(u'\n', QStringLiteral("\r\n"));
    EXPECT_EQ(memoResponse(*window)->text(), expectedResponse);

    EXPECT_EQ(elementText(tmpXml(), "Status"), QStringLiteral("accepted"));
    EXPECT_TRUE(readFile(tmpHtml()).contains("V1:accepted"));
    EXPECT_EQ(wbXML(*window)->url(), fileUrl("tmp.xml"));
    EXPECT_EQ(wbHTML(*window)->url(), fileUrl("tmp.html"));
    // The document kept in memory and the one read back from the file must serialize to the same
    // text.
    EXPECT_EQ(window->xdResponse().toText(), xml::XmlDocument::loadFile(tmpXml()).toText());
    EXPECT_FALSE(window->xdXSL().isNull());
    EXPECT_TRUE(prompter.errors.isEmpty()) << errors();
}

// A large answer is received into a file and shown from it: the same bytes in "Response", the same
// files, nothing left in the temporary folder, and the pages the view has read are let go.
TEST_F(SendTest, LargeAnswerIsShownFromTheFileItWasReceivedInto) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // TMPDIR belongs to the whole process. It is changed for this one send, so that the folder
    // holds only what the call creates, and put back straight after.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // The data is 8 MiB of x and comes before Status. The stylesheet's mark is then followed by x
    // characters, hence "V1:xxx" below instead of "V1:accepted".
    const std::string envelope =
        TestHttpServer::soapAnswer("<Response><Data>" + std::string(8 * 1024 * 1024, 'x') +
                                   "</Data><Status>accepted</Status></Response>");
    server.setHandler([&](const RecordedRequest&) { return rawAnswer(envelope); });
    send();
    qputenv("TMPDIR", oldTemp);

    const QByteArrayView shown = memoResponse(*window)->bytes();
    // Waits up to 20 seconds until less than a quarter of the envelope, about 2 MiB, is still
    // resident in memory. This has to come before the comparison below, which reads the whole map
    // and so brings its pages back.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return residentBytesOfMap(shown.constData()) < static_cast<qint64>(envelope.size()) / 4; },
        20000))
        << residentBytesOfMap(shown.constData());
    EXPECT_TRUE(shown == QByteArrayView(envelope.data(), static_cast<qsizetype>(envelope.size())));
    // Hidden entries are counted too, so a leftover file with a dot name would also fail the
    // check.
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(elementText(tmpXml(), "Status"), QStringLiteral("accepted"));
    EXPECT_TRUE(readFile(tmpHtml()).contains("V1:xxx"));
    EXPECT_TRUE(prompter.errors.isEmpty()) << errors();
}

// Three sends give two requests, as the refused one never arrives. The first request still has the
// plain header, because no response had come before it. Its response switches the header, and the
// second request carries the charset.
TEST_F(SendTest, ContentTypeDeclaresUtf8FromTheFirstResponseOfTheRunOn) {
    // A first call that fails before any response leaves the plain value.
    eServer(*window)->setText(QString::fromStdString(kRefused));
    send();
    eServer(*window)->setText(server.url());
    send();
    send();
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "text/xml");
    EXPECT_EQ(server.requests()[1].header("Content-Type"), "text/xml; charset=\"utf-8\"");
    EXPECT_EQ(server.requests()[1].header("SOAPAction"), "\"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\"");
    EXPECT_TRUE(window->rioRequest().httpWebNode().useUtf8InHeader());
}

TEST_F(SendTest, RefusedConnectionShowsTheErrorDocument) {
    // A text from before the call. Only because it is there does the empty view at the end prove
    // that the failed call cleared it.
    memoResponse(*window)->setText(QStringLiteral("previous answer"));
    eServer(*window)->setText(QString::fromStdString(kRefused));
    send();
    EXPECT_EQ(elementText(tmpXml(), "ErrorCode"), QStringLiteral("2000"));
    // Only the end of the message is compared. It starts with the connection error's own words,
    // which are not fixed by this test.
    EXPECT_TRUE(elementText(tmpXml(), "ErrorMessage")
                    .endsWith(QStringLiteral(" - URL:http://127.0.0.1:1/soap/DUvoRuvozu - SOAPAction:"
                                             "urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse")));
    // The error document goes through the same stylesheet as an answer, and its first text is the
    // error code.
    EXPECT_TRUE(readFile(tmpHtml()).contains("V1:2000"));
    EXPECT_EQ(wbXML(*window)->url(), fileUrl("tmp.xml"));
    EXPECT_EQ(wbHTML(*window)->url(), fileUrl("tmp.html"));
    // The envelope was built before the connection failed; no response came, and the previous
    // call's envelope is not left beside this error.
    EXPECT_TRUE(memoRequest(*window)->text().contains(QStringLiteral("<ARequest")));
    EXPECT_TRUE(memoResponse(*window)->text().isEmpty());
    EXPECT_TRUE(prompter.errors.isEmpty()) << errors();
}

TEST_F(SendTest, FaultMessageIsEscapedInTheErrorDocumentAndComesBackUnchanged) {
    // The fault text is escaped in the envelope and decodes to x < y && y > z. Written into the
    // error document as it is, it would make that document malformed. Reading the same text back
    // shows it was escaped again.
    server.setHandler([](const RecordedRequest&) {
        return rawAnswer(
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
            "<faultstring>x &lt; y &amp;&amp; y &gt; z</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body>"
            "</SOAP-ENV:Envelope>",
            500);
    });
    send();
    EXPECT_EQ(elementText(tmpXml(), "ErrorMessage"), QStringLiteral("x < y && y > z"));
    EXPECT_TRUE(memoResponse(*window)->text().contains(QStringLiteral("<faultstring>")));
    // A fault is shown through the error document and the views, so no message box is expected for
    // it.
    EXPECT_TRUE(prompter.errors.isEmpty()) << errors();
}

TEST_F(SendTest, AnswerThatIsNotXmlLeavesFilesAndViewsAsTheyWere) {
    // A good call first, so that there are files and views to be kept. Their bytes are read before
    // the bad answer arrives.
    send();
    const QByteArray xmlBefore = readFile(tmpXml()), htmlBefore = readFile(tmpHtml());
    // The envelope itself is well formed. Only the text it carries fails to parse, so the call
    // succeeds and the error arises when the answer is turned into a document.
    server.setHandler(answering("this is <not XML"));
    send();
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(readFile(tmpXml()), xmlBefore);
    EXPECT_EQ(readFile(tmpHtml()), htmlBefore);
    EXPECT_EQ(elementText(tmpXml(), "Status"), QStringLiteral("accepted"));
    // The raw envelope still reached "Response".
    EXPECT_TRUE(memoResponse(*window)->text().contains(QStringLiteral("this is &lt;not XML")));
}

// The same failure without an earlier answer. There is nothing to keep, so no file may appear, and
// the browser views must not even be created.
TEST_F(SendTest, AnswerThatIsNotXmlOnAFreshWindowShowsNothing) {
    server.setHandler(answering("plain words"));
    send();
    EXPECT_EQ(prompter.errors.size(), 1);
    EXPECT_FALSE(QFile::exists(tmpXml()));
    EXPECT_FALSE(QFile::exists(tmpHtml()));
    EXPECT_TRUE(wbXML(*window)->url().isEmpty());
    EXPECT_EQ(wbXML(*window)->view(), nullptr);
    EXPECT_EQ(wbHTML(*window)->view(), nullptr);
}

TEST_F(SendTest, StylesheetChangedBetweenTwoSendsChangesTheHtmlView) {
    send();
    EXPECT_TRUE(readFile(tmpHtml()).contains("V1:accepted"));
    // The file is replaced under the same name while the window stays open. The V2 mark with no V1
    // left shows that the stylesheet is read again for the send and that the old page is
    // overwritten.
    writeFile(path("qevportal.xslt"), markingStylesheet("V2"));
    send();
    EXPECT_TRUE(readFile(tmpHtml()).contains("V2:accepted"));
    EXPECT_FALSE(readFile(tmpHtml()).contains("V1"));
}

// Shows the order of the steps. The XML file and view are finished before the stylesheet is
// needed, so its absence costs only the HTML half and is reported once.
TEST_F(SendTest, MissingStylesheetIsReportedAfterTheXmlViewIsUpdated) {
    window->setStylesheetPath(path("elsewhere.xslt"));
    send();
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(elementText(tmpXml(), "Status"), QStringLiteral("accepted"));
    EXPECT_EQ(wbXML(*window)->url(), fileUrl("tmp.xml"));
    EXPECT_TRUE(wbHTML(*window)->url().isEmpty());
    EXPECT_FALSE(QFile::exists(tmpHtml()));
}

TEST_F(SendTest, RequestTextFollowsTheActivePage) {
    mCustom(*window)->setText(QStringLiteral("free <text> & more"));
    cbCopyRequest(*window)->setChecked(true); // no effect on the free-text tab
    send();
    EXPECT_NE(lastBody().find(">free &lt;text&gt; &amp; more</ARequest>"), std::string::npos) << lastBody();
    EXPECT_EQ(mCustom(*window)->text(), QStringLiteral("free <text> & more"));

    // "UTF8 Encoding" changes nothing on the wire.
    const std::string withBox = lastBody();
    // The whole body is compared with that of the send before, so a difference in a single byte
    // would show.
    cbUTF8enc(*window)->setChecked(false);
    send();
    EXPECT_EQ(lastBody(), withBox);

    // No page active: the empty text, still sent.
    pcRequest(*window)->setActivePageIndex(-1);
    send();
    EXPECT_NE(lastBody().find("<ARequest xsi:type=\"xsd:string\"></ARequest>"), std::string::npos)
        << lastBody();

    // A generated request tab: the editor's assembly gives the text.
    auto* generated = new QWidget;
    generated->setObjectName(QStringLiteral("tsOrder"));
    pcRequest(*window)->addTab(generated, QStringLiteral("Order"));
    pcRequest(*window)->setActivePageIndex(1);
    window->buildRequestText = [] {
        return QStringLiteral("<Requests><Order/></Requests>");
    };
    send();
    EXPECT_NE(lastBody().find(">&lt;Requests&gt;&lt;Order/&gt;&lt;/Requests&gt;</ARequest>"),
              std::string::npos);

    // An assembly error is the error document; nothing is sent.
    const auto sent = server.requests().size();
    // The return type is written out because the body only throws. Without it the lambda would
    // return void and would not fit the hook.
    window->buildRequestText = []() -> QString {
        throw Exception(QStringLiteral("No control edtOrder_Id"));
    };
    send();
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_EQ(elementText(tmpXml(), "ErrorMessage"), QStringLiteral("No control edtOrder_Id"));
    EXPECT_TRUE(prompter.errors.isEmpty()) << errors();
}

// With the box ticked and no factory set, the click ends in one message. Unlike an assembly error
// it writes no error document, and the files, views and memo stay as they were.
TEST_F(SendTest, SslTickedWithoutTheEncryptedTransportFailsBeforeAnythingChanges) {
    window->createSslTransport = nullptr;
    cbSSL(*window)->setChecked(true);
    send();
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(QFile::exists(tmpXml()));
    EXPECT_TRUE(wbXML(*window)->url().isEmpty());
    EXPECT_TRUE(memoRequest(*window)->text().isEmpty());

    cbSSL(*window)->setChecked(false); // the next click only follows the box
    send();
    EXPECT_EQ(server.requests().size(), 1u);
}

namespace {

// A per-call transport over an invocation object of its own, destroyed with it.
class PerCallTransport : public service::CallTransport {
public:
    PerCallTransport(app::MainWindow& window, bool& destroyed) : destroyed_(destroyed) {
        // owner_ is the parent and deletes the object when the transport goes away, so rio_ is a
        // plain pointer that must not be deleted here.
        rio_ = new soap::HttpRio(&owner_);
        // The window is held by reference in both callbacks and has to outlive the transport. That
        // holds here because the transport lives for one click only.
        rio_->onBeforeExecute = [&window](const QString& method, const QString& request) {
            window.rioRequestBeforeExecute(method, request);
        };
        rio_->onAfterExecute = [&window](const QString& method, QIODevice& response) {
            window.rioRequestAfterExecute(method, response);
        };
    }
    ~PerCallTransport() override { destroyed_ = true; }
    void setUrl(const QString& url) override { rio_->setUrl(url); }
    IntfPtr<service::DUVORuvozu> service() override { return service::serviceOf(*rio_); }

private:
    bool& destroyed_;
    QObject owner_;
    soap::HttpRio* rio_;
};

} // namespace

TEST_F(SendTest, SslTickedUsesThePerCallTransportForThatClickOnly) {
    bool destroyed = false;
    int created = 0;
    // Hands ownership to the window. The counter shows how often the factory is asked: once for
    // the ticked click and not again after the box is cleared.
    window->createSslTransport = [&]() -> std::unique_ptr<service::CallTransport> {
        ++created;
        return std::make_unique<PerCallTransport>(*window, destroyed);
    };
    // A mark from before the click, which must be replaced by the envelope of the call.
    memoRequest(*window)->setText(QStringLiteral("kept"));
    cbSSL(*window)->setChecked(true);
    send();
    EXPECT_EQ(created, 1);
    // By the time the call has ended the window has already let go of the transport.
    EXPECT_TRUE(destroyed);
    ASSERT_EQ(server.requests().size(), 1u);
    // Its own envelope, not the text left from before the click.
    EXPECT_TRUE(memoRequest(*window)->text().contains(QStringLiteral("<ARequest")));
    EXPECT_TRUE(memoResponse(*window)->text().contains(QStringLiteral("accepted")));
    EXPECT_EQ(elementText(tmpXml(), "Status"), QStringLiteral("accepted"));

    // Its response switched the default transport's header too.
    cbSSL(*window)->setChecked(false);
    send();
    EXPECT_EQ(created, 1);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].header("Content-Type"), "text/xml; charset=\"utf-8\"");
}

// The failure comes before there is a transport to call, so it goes to the message box and leaves
// no "tmp.xml". A failure during the call would be written there as an error document.
TEST_F(SendTest, SetUpFailureOfThePerCallTransportIsShownAndNothingIsSent) {
    window->createSslTransport = []() -> std::unique_ptr<service::CallTransport> {
        throw Exception(QStringLiteral("Could not set up"));
    };
    cbSSL(*window)->setChecked(true);
    send();
    EXPECT_EQ(prompter.errors, QStringList({"Could not set up"}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(QFile::exists(tmpXml()));
}

// Each call ends with one record of it once its answer is shown: the page it was sent from, the
// envelopes as "Request" and "Response" show them (the answer's bytes shared with the view, not
// copied) and the response document as "tmp.xml" holds it.
TEST_F(SendTest, EachCallIsRecordedOnceItsAnswerIsShown) {
    std::vector<service::CallRecord> records;
    QStringList order;
    // Both signals append to one list, so their relative order can be checked at the end for all
    // three calls.
    QObject::connect(window, &app::MainWindow::callFinished, [&] { order << QStringLiteral("shown"); });
    QObject::connect(&window->events(), &seam::WindowEvents::callRecorded, [&](const service::CallRecord& record) {
        order << QStringLiteral("recorded");
        // The record arrives by reference, and the copy kept here is what the checks read after
        // the signal has returned.
        records.push_back(record);
    });
    mCustom(*window)->setText(QStringLiteral("<Request><Id>7</Id></Request>"));
    send();
    ASSERT_EQ(records.size(), 1u);
    // Refers into the vector, so it is used only until the next send, whose push_back may move the
    // elements.
    const service::CallRecord& answered = records[0];
    EXPECT_EQ(answered.end, service::CallEnd::Answer);
    EXPECT_EQ(answered.page, QStringLiteral("Poljubno"));
    EXPECT_FALSE(answered.ssl);
    EXPECT_EQ(answered.address, server.url());
    EXPECT_EQ(answered.requestText, QStringLiteral("<Request><Id>7</Id></Request>"));
    EXPECT_TRUE(answered.requestEnvelope.view() == memoRequest(*window)->bytes());
    EXPECT_EQ(answered.requestEnvelope.view(), QByteArrayView(lastBody()));
    // Compares addresses, not contents: equal pointers and equal sizes prove that record and view
    // share the same bytes. For the request envelope above, equal contents are enough.
    EXPECT_EQ(answered.responseEnvelope.constData(), memoResponse(*window)->bytes().constData());
    EXPECT_EQ(answered.responseEnvelope.size(), memoResponse(*window)->bytes().size());
    EXPECT_EQ(answered.responseDocument, readFile(tmpXml()));
    EXPECT_EQ(answered.bytesReceived, answered.responseEnvelope.size());
    EXPECT_TRUE(answered.message.isEmpty());

    // A generated page, sent through "SSL podpora".
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsOrder"));
    pcRequest(*window)->addTab(page, QStringLiteral("Order"));
    pcRequest(*window)->setActivePageIndex(1);
    window->buildRequestText = [] {
        return QStringLiteral("<Order/>");
    };
    cbSSL(*window)->setChecked(true);
    send();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].page, QStringLiteral("Order"));
    EXPECT_TRUE(records[1].ssl);
    EXPECT_EQ(records[1].requestText, QStringLiteral("<Order/>"));
    EXPECT_EQ(records[1].end, service::CallEnd::Answer);

    // The third call fails. Its record has no response envelope but does hold the error document,
    // and its message is the one written into that document.
    eServer(*window)->setText(QString::fromStdString(kRefused));
    cbSSL(*window)->setChecked(false);
    send();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].end, service::CallEnd::Failure);
    EXPECT_EQ(records[2].message, elementText(tmpXml(), "ErrorMessage"));
    EXPECT_TRUE(records[2].responseEnvelope.isEmpty());
    EXPECT_EQ(records[2].responseDocument, readFile(tmpXml()));
    // The answer is shown before it is recorded in each of the three calls, the refused one
    // included, and no call is recorded twice.
    EXPECT_EQ(order.join(u' '), QStringLiteral("shown recorded shown recorded shown recorded"));
    EXPECT_TRUE(prompter.errors.isEmpty()) << errors();
}
