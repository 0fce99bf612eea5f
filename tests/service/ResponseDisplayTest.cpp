// The answer's display without its window: the error document, "tmp.xml" and "tmp.html", and the
// views pointed at them.
#include "service/ResponseDisplay.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/xml/XmlNode.h"
#include "service/ErrorDocument.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::service;
using qev::test::elementText;
using qev::test::readFile;
using qev::test::writeFile;

namespace {

// Keeps each URL in the order it arrives, so a list's size tells how often that view was updated
// and an empty list proves it was left alone.
class RecordingViews : public ResponseViews {
public:
    void showXml(const QUrl& url) override { xml << url; }
    void showHtml(const QUrl& url) override { html << url; }
    QList<QUrl> xml, html;
};

// Gives each test its own temporary folder that counts as the program's folder, with a working
// stylesheet in it. Tests of failures spoil one part of this setup in their own body.
class ExecutableFolderFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // No program file is created under this name; only its folder matters, since tmp.xml and
        // tmp.html are expected there.
        overrideExecutablePath(dir.filePath(QStringLiteral("qevtester")));
        xslPath = dir.filePath(QStringLiteral("qevportal.xslt"));
        writeFile(xslPath, test::markingStylesheet("V1"));
    }
    // The override lives outside the fixture object, so it is cleared before dir deletes its
    // folder; a later test would otherwise inherit a path into a folder that is gone.
    void TearDown() override { overrideExecutablePath({}); }

    QString tmpXml() const { return dir.filePath(QStringLiteral("tmp.xml")); }
    QString tmpHtml() const { return dir.filePath(QStringLiteral("tmp.html")); }

    QTemporaryDir dir;
    QString xslPath;
    xml::XmlDocument response, xsl;
    RecordingViews views;
    // Stays below the members it is built from: members are initialised in declaration order and
    // destroyed in reverse, so the documents and the views exist for the display's whole life.
    ResponseDisplay display{response, xsl, views};
};

} // namespace

// --- Error document --------------------------------------------------------------------------

TEST(ErrorDocument, IsTheFourPiecesWithCode2000) {
    EXPECT_EQ(errorDocument(QStringLiteral("Connection refused")),
              QStringLiteral(
                  "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><Response><ResponseError>"
                  "<ErrorCode>2000</ErrorCode><ErrorMessage>Connection refused</ErrorMessage>"
                  "</ResponseError></Response>"));
}

class ErrorMessageCase : public testing::TestWithParam<const char*> {};

TEST_P(ErrorMessageCase, StaysWellFormedAndCarriesTheMessageUnchanged) {
    const QString message = QString::fromUtf8(GetParam());
    const auto doc = xml::XmlDocument::parseText(errorDocument(message));
    // The root is Response and its first child ResponseError, which holds the code and then the
    // message. The count of two also proves that an empty message still gets its element.
    xmlNodePtr error = xml::firstElementChild(doc.root());
    ASSERT_NE(error, nullptr);
    const auto children = xml::elementChildren(error);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(xml::textContent(children[0]), QStringLiteral("2000"));
    EXPECT_EQ(xml::textContent(children[1]), message);
}

// A message that already looks escaped must come back literally, so its ampersand has to be
// escaped once more. The CDATA marks must arrive as plain text, neither closing nor opening a
// section.
INSTANTIATE_TEST_SUITE_P(Messages, ErrorMessageCase,
                         testing::Values("", "a < b & c > d", "&amp; stays &amp;", "]]> <![CDATA[ x",
                                         "Pošlji čšž", "'quotes' \"and\" tabs\tand\nbreaks"));

TEST(ErrorDocument, CharactersXmlDoesNotAllowAreShownVisibly) {
    struct Case {
        QString message;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("HTTP/1.1 404 Not\u0001Found"), QStringLiteral("HTTP/1.1 404 Not\\x01Found")},
        {QStringLiteral("\u0000\u001A\u007F\u0080 & <"), QStringLiteral("\\x00\\x1A\u007F\u0080 & <")},
        {QStringLiteral("a") + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("\U0001F600"),
         QStringLiteral("a\\uFFFE\\uD800\U0001F600")},
    };
    for (const Case& c : cases) {
        const auto doc = xml::XmlDocument::parseText(errorDocument(c.message));
        const auto children = xml::elementChildren(xml::firstElementChild(doc.root()));
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(xml::textContent(children[1]), c.shown);
    }
}

// --- Showing an answer -----------------------------------------------------------------------

TEST_F(ExecutableFolderFixture, AnswerGoesToBothFilesAndViews) {
    display.showUtf8(QByteArrayLiteral("<Response><Value>42</Value></Response>"), xslPath);
    EXPECT_EQ(elementText(tmpXml(), "Value"), QStringLiteral("42"));
    // V1 comes from the stylesheet and 42 from the answer, so finding them joined shows that this
    // stylesheet ran over this answer.
    EXPECT_TRUE(readFile(tmpHtml()).contains("V1:42"));
    ASSERT_EQ(views.xml.size(), 1);
    ASSERT_EQ(views.html.size(), 1);
    EXPECT_EQ(views.xml[0], QUrl(QStringLiteral("file://") + dir.path() + QStringLiteral("/tmp.xml")));
    EXPECT_EQ(views.html[0], QUrl(QStringLiteral("file://") + dir.path() + QStringLiteral("/tmp.html")));
    EXPECT_EQ(xml::localName(response.root()), QStringLiteral("Response"));
    EXPECT_FALSE(xsl.isNull());
}

TEST_F(ExecutableFolderFixture, StylesheetIsReadAnewAtEveryShow) {
    display.showUtf8(QByteArrayLiteral("<a>1</a>"), xslPath);
    EXPECT_TRUE(readFile(tmpHtml()).contains("V1:1"));
    // Path and display object stay the same and only the file's content changes; a stylesheet kept
    // from the first show would give V1:2 below.
    writeFile(xslPath, test::markingStylesheet("V2"));
    display.showUtf8(QByteArrayLiteral("<a>2</a>"), xslPath);
    EXPECT_TRUE(readFile(tmpHtml()).contains("V2:2"));
}

// Adds only the parameter interface, because TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class NotXmlAnswer : public ExecutableFolderFixture, public testing::WithParamInterface<const char*> {};

TEST_P(NotXmlAnswer, LeavesFilesViewsAndDocumentAsTheyWere) {
    // A good answer first gives the files, the views and the document a known state, so the sizes
    // of 1 below count this show alone.
    display.showUtf8(QByteArrayLiteral("<a>before</a>"), xslPath);
    const QByteArray xmlBefore = readFile(tmpXml()), htmlBefore = readFile(tmpHtml());
    EXPECT_THROW(display.showUtf8(QByteArray(GetParam()), xslPath), Exception);
    EXPECT_EQ(readFile(tmpXml()), xmlBefore);
    EXPECT_EQ(readFile(tmpHtml()), htmlBefore);
    EXPECT_EQ(views.xml.size(), 1);
    EXPECT_EQ(views.html.size(), 1);
    EXPECT_EQ(xml::textContent(response.root()), QStringLiteral("before"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NotXmlAnswer,
    testing::Values(
        "", "plain text", "<a>unclosed", "<a/><b/>",
        // An entity expansion bomb and a file-reading entity are refused, not expanded.
        "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;\">]><a>&y;</a>",
        "<!DOCTYPE a [<!ENTITY f SYSTEM \"file:///etc/passwd\">]><a>&f;</a>",
        // Nested past the limit: refused before any walk over the tree.
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a>x"));

// Fixes the order of a show: tmp.xml is written and its view updated before the stylesheet is
// loaded, and tmp.html is not touched until that load succeeds.
TEST_F(ExecutableFolderFixture, MissingStylesheetFailsAfterTheXmlViewIsUpdated) {
    writeFile(tmpHtml(), "old rendering");
    QFile::remove(xslPath);
    EXPECT_THROW(display.showUtf8(QByteArrayLiteral("<a>1</a>"), xslPath), Exception);
    EXPECT_EQ(elementText(tmpXml(), "a"), QStringLiteral("1"));
    EXPECT_EQ(views.xml.size(), 1);
    EXPECT_TRUE(views.html.isEmpty());
    EXPECT_EQ(readFile(tmpHtml()), QByteArray("old rendering"));
}

// Here the file exists but its only tag is never finished, so the failure comes from parsing the
// stylesheet, not from opening it.
TEST_F(ExecutableFolderFixture, BrokenStylesheetFailsAfterTheXmlViewIsUpdated) {
    writeFile(xslPath, "<xsl:stylesheet");
    EXPECT_THROW(display.showUtf8(QByteArrayLiteral("<a>1</a>"), xslPath), Exception);
    EXPECT_EQ(views.xml.size(), 1);
    EXPECT_TRUE(views.html.isEmpty());
}

TEST_F(ExecutableFolderFixture, FailingTransformationEmptiesTmpHtmlAndKeepsTheHtmlView) {
    writeFile(tmpHtml(), "old rendering");
    writeFile(xslPath, "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                       "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">stop</xsl:message>"
                       "</xsl:template></xsl:stylesheet>");
    EXPECT_THROW(display.showUtf8(QByteArrayLiteral("<a>1</a>"), xslPath), Exception);
    EXPECT_EQ(views.xml.size(), 1);
    EXPECT_TRUE(views.html.isEmpty());
    EXPECT_EQ(readFile(tmpHtml()), QByteArray());
}

TEST_F(ExecutableFolderFixture, UnwritableFolderFailsBeforeAnyView) {
    // Only the output folder is spoiled; xslPath still names the good stylesheet. No view may be
    // pointed at a file that could not be written.
    overrideExecutablePath(dir.filePath(QStringLiteral("no/such/folder/qevtester")));
    EXPECT_THROW(display.showUtf8(QByteArrayLiteral("<a>1</a>"), xslPath), Exception);
    EXPECT_TRUE(views.xml.isEmpty());
    EXPECT_TRUE(views.html.isEmpty());
}
