// The default stylesheet: any response document as readable HTML without script, an error
// document as a marked error, and its copy beside the executables.
#include "DemoExchange.h"
#include "DemoServer.h"
#include "demo/DemoResponse.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XsltTransform.h"
#include "service/ErrorDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>
#include <memory>

namespace qev::test {
namespace {

using xml::XmlDocument;

// The transformation output, parsed as HTML for questions by XPath.
class RenderedPage {
public:
    // Reads the whole file into memory before parsing, so the page no longer depends on the file
    // afterwards. A file that can't be opened leaves text_ empty.
    explicit RenderedPage(const QString& path) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text_ = file.readAll();
        // The explicit UTF-8 takes the place of any encoding the page declares. NONET forbids
        // network access while parsing, and the other two flags keep the parser from printing its
        // complaints.
        doc_.reset(htmlReadMemory(text_.constData(), static_cast<int>(text_.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
    }

    const QByteArray& text() const { return text_; }
    bool isNull() const { return !doc_; }

    // Follows XPath's string conversion: of several selected nodes only the first in document
    // order counts, and an empty selection gives an empty string. Use strings() to see them all.
    QString string(const char* expression) const { return evaluate(expression, true).text; }
    double number(const char* expression) const { return evaluate(expression, false).number; }
    // The string values of the nodes the expression selects, in document order.
    QStringList strings(const char* expression) const {
        QStringList out;
        // Declared before the result, so it is destroyed after it.
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(xmlXPathNewContext(doc_.get()),
                                                                             xmlXPathFreeContext);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(BAD_CAST expression, ctx.get()), xmlXPathFreeObject);
        // An expression that fails, or that yields a number or string instead of nodes, has no
        // node set and ends as an empty list.
        if (result && result->nodesetval)
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                // The content is a fresh copy joining the text of all descendants, and the caller
                // has to release it with xmlFree.
                xmlChar* s = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
                out << QString::fromUtf8(reinterpret_cast<const char*>(s)).trimmed();
                xmlFree(s);
            }
        return out;
    }

private:
    // Only the member asked for is filled; the other keeps its default.
    struct Value {
        QString text;
        double number = 0;
    };
    Value evaluate(const char* expression, bool asString) const {
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(xmlXPathNewContext(doc_.get()),
                                                                             xmlXPathFreeContext);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(BAD_CAST expression, ctx.get()), xmlXPathFreeObject);
        Value v;
        // A failed evaluation is reported as the defaults, an empty text and 0.
        if (!result)
            return v;
        if (asString) {
            xmlChar* s = xmlXPathCastToString(result.get());
            v.text = QString::fromUtf8(reinterpret_cast<const char*>(s)).trimmed();
            xmlFree(s);
        } else {
            v.number = xmlXPathCastToNumber(result.get());
        }
        return v;
    }

    QByteArray text_;
    // A function pointer as deleter has no usable default, so the initializer is required. It also
    // makes the page movable but not copyable.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_{nullptr, xmlFreeDoc};
};

// Each test gets a fixture of its own, hence a fresh folder and a freshly loaded stylesheet.
class DemoStylesheetTest : public ::testing::Test {
protected:
    // Goes through a real file, as transformToFile writes one. The path is the same on each call,
    // which is harmless to an earlier page because that page holds its own bytes.
    RenderedPage render(const QString& documentText) {
        const QString path = dir.filePath(QStringLiteral("tmp.html"));
        xml::transformToFile(XmlDocument::parseText(documentText), stylesheet, path);
        return RenderedPage(path);
    }

    // Nothing in the page runs or loads anything.
    static void expectInert(const RenderedPage& page) {
        // Lower-case names are enough here because libxml2's HTML parser lowers element and
        // attribute names.
        EXPECT_EQ(page.number("count(//script | //iframe | //object | //embed | //link | //img)"), 0);
        EXPECT_EQ(page.number("count(//@*[starts-with(name(), 'on')] | //@src | //@href)"), 0);
        // Searches the raw bytes, where escaped text such as &lt;script doesn't match. A document
        // may therefore mention a script in a value and still pass.
        EXPECT_FALSE(page.text().contains("<script"));
        EXPECT_FALSE(page.text().contains("url("));
    }

    QTemporaryDir dir;
    XmlDocument stylesheet =
        XmlDocument::loadFile(demoSourcePath(QStringLiteral("qevportal.xslt")), xml::Trust::Trusted);
};

TEST_F(DemoStylesheetTest, TheBuildPlacesTheStylesheetBesideTheExecutables) {
    QFile source(demoSourcePath(QStringLiteral("qevportal.xslt")));
    QFile copy(QStringLiteral(QEV_BUILD_DIR "/qevportal.xslt"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), source.readAll());
}

TEST_F(DemoStylesheetTest, DemoAnswerShowsValuesRowsAndNestedParts) {
    const XmlDocument request =
        XmlDocument::parseText(sampleRequestText(QStringLiteral("CustomerQuery.xml")));
    // The clock is an argument of answerRequest, so a fixed time makes the Timestamp cell below
    // predictable.
    const QDateTime now(QDate(2024, 3, 5), QTime(10, 20, 30));
    const RenderedPage page = render(demo::answerRequest(request, now).document);
    ASSERT_FALSE(page.isNull());

    EXPECT_EQ(page.string("//h1"), QStringLiteral("Response"));
    EXPECT_EQ(page.string("//h2"), QStringLiteral("CustomerQueryResponse"));
    EXPECT_EQ(page.string("//table[@class='fields']/tr[th='Status']/td"), QStringLiteral("OK"));
    EXPECT_EQ(page.string("//table[@class='fields']/tr[th='Timestamp']/td"),
              QStringLiteral("2024-03-05T10:20:30"));

    // Repeated rows: one table, a column per child name, a row per occurrence.
    const char* rowTable = "//div[h3[starts-with(., 'Row')]]/table[@class='rows']";
    // The heading is matched by its beginning because the number of occurrences follows the name.
    // The first tr is the header row.
    EXPECT_EQ(page.strings((std::string(rowTable) + "/tr[1]/th").c_str()),
              (QStringList{"Line", "Item", "Quantity", "Amount"}));
    // The header row has only th cells, so tr[td] selects just the data rows.
    EXPECT_EQ(page.number((std::string("count(") + rowTable + "/tr[td])").c_str()), 3);
    // The [2] counts within the data rows: it is the second record, which is the third tr of the
    // table.
    EXPECT_EQ(page.strings((std::string(rowTable) + "/tr[td][2]/td").c_str()),
              (QStringList{"2", "CustomerQuery item 2", "4", "25.00"}));
    EXPECT_EQ(page.string("//h3[starts-with(., 'Row')]/span[@class='count']"), QStringLiteral("(3)"));

    // The received fields echoed as rows.
    const char* fieldTable = "//div[h3[starts-with(., 'Field')]]/table[@class='rows']";
    EXPECT_EQ(page.strings((std::string(fieldTable) + "/tr[td][1]/td").c_str()),
              (QStringList{"CustomerId", "C-1001"}));

    // A structured child with a structured child of its own: nested sections.
    EXPECT_EQ(page.string("//div[h3='Summary']/table[@class='fields']/tr[th='RowCount']/td"),
              QStringLiteral("3"));
    // Each level of nesting lowers the heading by one, h3 for Summary and h4 for Period. Both are
    // matched exactly because a child occurring once shows no count.
    EXPECT_EQ(page.string("//div[h3='Summary']/div[h4='Period']/table[@class='fields']/tr[th='From']/td"),
              QStringLiteral("2024-03-01"));
    EXPECT_EQ(page.number("count(//div[@class='error'])"), 0);
    expectInert(page);
}

TEST_F(DemoStylesheetTest, ErrorDocumentIsAMarkedError) {
    // Holds the characters that markup has to escape. The message must read back unchanged after
    // the error document, the transformation and the HTML parser, so escaping it twice or not at
    // all would show.
    const QString message = QStringLiteral("Couldn't connect to server <127.0.0.1> & \"retry\"");
    const RenderedPage page = render(service::errorDocument(message));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.number("count(//div[@class='error'])"), 1);
    EXPECT_EQ(page.string("//div[@class='error']//span[@class='code']"), QStringLiteral("2000"));
    EXPECT_EQ(page.string("//div[@class='error']/p[@class='message']"), message);
    // The rule has to be in the page's own style element, as expectInert rejects link elements.
    EXPECT_TRUE(page.string("//style").contains(QStringLiteral(".error { border: 2px solid #c00000")));
    expectInert(page);
}

TEST_F(DemoStylesheetTest, AnyDocumentRendersAndMarkupInValuesStaysText) {
    // The escaped script is plain text to the XML parser and has to be escaped again in the page.
    // The javascript: value must stay a cell's text, since expectInert rejects href attributes.
    const QString document = QStringLiteral(
        "<Answer id=\"7\"><Note>&lt;script&gt;alert(1)&lt;/script&gt;</Note><Link>javascript:alert(2)</Link>"
        "<Tag>a</Tag><Tag>b</Tag>"
        "<Item><Code>X</Code></Item><Item><Code>Y</Code><Extra><Part>p1</Part><Part>p2</Part></Extra></Item>"
        "</Answer>");
    const RenderedPage page = render(document);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.string("//h1"), QStringLiteral("Answer"));
    EXPECT_EQ(page.string("//table[@class='fields']/tr[th='@id']/td"), QStringLiteral("7"));
    EXPECT_EQ(page.string("//table[@class='fields']/tr[th='Note']/td"),
              QStringLiteral("<script>alert(1)</script>"));
    // Repeated simple elements: one column named after them.
    EXPECT_EQ(page.strings("//div[h2[starts-with(., 'Tag')]]/table/tr/*"), (QStringList{"Tag", "a", "b"}));
    // Columns are the union of the occurrences' children; a structured cell shows its parts.
    const char* items = "//div[h2[starts-with(., 'Item')]]/table[@class='rows']";
    // Extra occurs only in the second Item, yet it gets a column.
    EXPECT_EQ(page.strings((std::string(items) + "/tr[1]/th").c_str()), (QStringList{"Code", "Extra"}));
    // Row 3 is the second Item, after the header and the first one. Its second cell is Extra,
    // whose nested table holds p1 and p2.
    EXPECT_EQ(page.strings((std::string(items) + "/tr[3]/td[2]//td").c_str()), (QStringList{"p1", "p2"}));
    expectInert(page);
}

TEST_F(DemoStylesheetTest, SameNamedSiblingsGroupWhereverTheyStandInTheOrderTheyFirstOccur) {
    const RenderedPage page = render(QStringLiteral(
        "<Root><b>1</b><Row><C>1</C></Row><a>2</a><Row><D>2</D><C>3</C></Row><b>5</b><Single>x</Single>"
        "<B>upper</B></Root>"));
    ASSERT_FALSE(page.isNull());
    // Names occurring once share the fields table. B stands there although b is repeated, so names
    // are compared with regard to case.
    EXPECT_EQ(page.strings("//table[@class='fields']/tr/th"), (QStringList{"a", "Single", "B"}));
    EXPECT_EQ(page.strings("//h2"), (QStringList{"b (2)", "Row (2)"}));
    // The blank in 'b ' belongs to the heading "b (2)".
    EXPECT_EQ(page.strings("//div[h2[starts-with(., 'b ')]]/table/tr/*"), (QStringList{"b", "1", "5"}));
    const char* rows = "//div[h2[starts-with(., 'Row')]]/table[@class='rows']";
    EXPECT_EQ(page.strings((std::string(rows) + "/tr[1]/th").c_str()), (QStringList{"C", "D"}));
    // The second Row has D before C, but the columns follow the first occurrence of each name, C
    // from the first Row and then D. Its cells therefore read 3, 2.
    EXPECT_EQ(page.strings((std::string(rows) + "/tr[3]/td").c_str()), (QStringList{"3", "2"}));
}

TEST_F(DemoStylesheetTest, WideListIsOneTableWithARowPerElement) {
    QString document = QStringLiteral("<Response><Rows>");
    for (int i = 1; i <= 3000; ++i)
        document += QStringLiteral("<Row><Line>%1</Line><Amount>%2</Amount></Row>").arg(i).arg(i * 2);
    document += QStringLiteral("</Rows></Response>");
    const RenderedPage page = render(document);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.string("//h3/span[@class='count']"), QStringLiteral("(3000)"));
    EXPECT_EQ(page.number("count(//table[@class='rows']/tr[td])"), 3000);
    // The last element has i = 3000 and the amount 3000 * 2 = 6000, so the end of the list has
    // arrived intact and in order.
    EXPECT_EQ(page.strings("//table[@class='rows']/tr[last()]/td"), (QStringList{"3000", "6000"}));
}

} // namespace
} // namespace qev::test
