// A document laid out for reading beside another: one element a line, attributes as written, text as
// it stands; where the elements a comparison points at landed; what is refused.
#include "compare/view/DocumentLayout.h"
#include "compare/CompareError.h"
#include "platform/core/TextEncoding.h"
#include "platform/xml/XmlDocument.h"
#include "support/QtPrinting.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::compare;

namespace {

// Small documents are laid out and the result is checked from several sides: the exact text, the
// places of elements asked for, the ranges that do not count, and the errors thrown. This helper
// hands layOutDocument both the original bytes and a UTF-8 form of them; bytes that are valid
// UTF-8 pass unchanged, others are decoded first. The places and ranges that come back are byte
// offsets into the laid-out text, not into the source, so the tests cut them out with slice. A
// last test lets xmllint confirm that the layout keeps the document's content.
LaidOutDocument layOut(const QByteArray& bytes, const std::vector<DocumentPosition>& wanted = {},
                       const QStringList& ignored = {}, std::stop_token stop = {}) {
    const QByteArray utf8 = text::isValidUtf8(bytes) ? bytes : text::decodeRequestFile(bytes).text.toUtf8();
    return layOutDocument(bytes, utf8, QStringLiteral("doc.xml"), wanted, IgnoredPaths(ignored), stop);
}

QByteArray slice(const QByteArray& text, ByteRange range) {
    // The end is exclusive, and a negative start means there is no such range.
    return range.start < 0 ? QByteArray("(none)") : text.mid(range.start, range.end - range.start);
}

TEST(DocumentLayout, LaysOutEachDocumentTheSameWay) {
    // In the windows-1250 case the literals are split before "ef", because a \x escape takes in
    // every hex digit that follows it.
    const struct {
        const char* name;
        QByteArray document;
        QByteArray laidOut;
    } cases[] = {
        {"one element a line, indented by depth", "<a><b>1</b><c/><d><e>2</e></d></a>",
         "<a>\n  <b>1</b>\n  <c/>\n  <d>\n    <e>2</e>\n  </d>\n</a>\n"},
        {"laid out already: the same", "<a>\n  <b>1</b>\n  <c/>\n</a>\n", "<a>\n  <b>1</b>\n  <c/>\n</a>\n"},
        {"attributes in their written order, one blank between them",
         "<a  y='2'\n   x=\"1\"  ><b z=\"3\"/></a>", "<a y='2' x=\"1\">\n  <b z=\"3\"/>\n</a>\n"},
        {"a start tag over several lines", "<a\n  x=\"1\"\n/>", "<a x=\"1\"/>\n"},
        {"prefixes and namespace declarations as written",
         "<p:a xmlns:p=\"urn:x\" xmlns=\"urn:d\"><p:b p:k=\"v\">t</p:b><c/></p:a>",
         "<p:a xmlns:p=\"urn:x\" xmlns=\"urn:d\">\n  <p:b p:k=\"v\">t</p:b>\n  <c/>\n</p:a>\n"},
        {"a text keeps its white space", "<a><b>  x  y </b><c> </c></a>",
         "<a>\n  <b>  x  y </b>\n  <c> </c>\n</a>\n"},
        {"a text over lines stays over lines", "<a><b>one\ntwo</b></a>", "<a>\n  <b>one\ntwo</b>\n</a>\n"},
        {"references resolved, written escaped", "<a>x&lt;y &amp; z&#65;<![CDATA[<&>]]></a>",
         "<a>x&lt;y &amp; zA&lt;&amp;&gt;</a>\n"},
        {"attribute values as written", "<a x=\"&amp;&#65;&lt;\" y='\"'/>",
         "<a x=\"&amp;&#65;&lt;\" y='\"'/>\n"},
        {"a line break in a value: the blank it stands for", "<a x=\"1\n2\r\n3\"/>", "<a x=\"1 2 3\"/>\n"},
        {"mixed content: each piece of text on a line of its own", "<a>Hello <b>you</b> there</a>",
         "<a>\n  Hello\n  <b>you</b>\n  there\n</a>\n"},
        {"declaration, comments and instructions left out",
         "<?xml version=\"1.0\"?>\n<!-- c --><a><!--x--><?pi y?><b/></a><!-- end -->", "<a>\n  <b/>\n</a>\n"},
        {"CR LF line breaks", "<a>\r\n  <b>1</b>\r\n</a>\r\n", "<a>\n  <b>1</b>\n</a>\n"},
        {"a CR of the text's own as a reference", "<a>1&#13;2</a>", "<a>1&#13;2</a>\n"},
        {"an empty element written with an end tag", "<a><b></b></a>", "<a>\n  <b/>\n</a>\n"},
        {"another encoding, shown decoded",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<a n=\"\x9A\"><b>\x9A"
         "ef</b></a>",
         "<a n=\"\xC5\xA1\">\n  <b>\xC5\xA1"
         "ef</b>\n</a>\n"},
        {"a byte order mark", "\xEF\xBB\xBF<a x=\"1\"><b/></a>", "<a x=\"1\">\n  <b/>\n</a>\n"},
    };
    for (const auto& c : cases) {
        const LaidOutDocument laid = layOut(c.document);
        // Line breaks depend on where they stand: CR LF in an attribute value becomes one blank,
        // so 1\n2\r\n3 gives 1 2 3, while &#13; in a text stays a reference, since a bare CR would
        // be read back as a line feed.
        EXPECT_EQ(laid.text, c.laidOut) << c.name;
        // The text ends with a line break, so the number of breaks is the number of lines. Breaks
        // inside an element's text count too: the one\ntwo case has four lines.
        EXPECT_EQ(laid.lineCount, laid.text.count('\n')) << c.name;
    }
}

TEST(DocumentLayout, FindsTheElementsAtThePositionsAskedFor) {
    const QByteArray document = "<r>\n"
                                "  <Row id=\"1\" kind='x'><Amount>10</Amount></Row>\n"
                                "  <Row id=\"2\"><Amount>20</Amount><Note>a\nb</Note></Row>\n"
                                "</r>";
    // The second Row, its Note, the root, and a position where no tag starts.
    const LaidOutDocument laid = layOut(document, {{3, 3}, {3, 34}, {1, 1}, {2, 5}});
    // There is one place for each position, in the order asked for and not in document order: the
    // root was asked for third and is places[2].
    ASSERT_EQ(laid.places.size(), 4u);
    const ElementPlace& row = laid.places[0];
    EXPECT_EQ(slice(laid.text, {row.tagStart, row.tagEnd}), "<Row id=\"2\">");
    EXPECT_EQ(slice(laid.text, {row.tagStart + 1, row.nameEnd}), "Row");
    EXPECT_EQ(row.firstLine, 4);
    EXPECT_EQ(row.lastLine, 8);
    // The root has depth 1, so its child has depth 2.
    EXPECT_EQ(row.depth, 2);
    EXPECT_TRUE(row.hasChildren);
    ASSERT_EQ(row.attributes.size(), 1u);
    EXPECT_EQ(row.attributes[0].localName, "id");
    EXPECT_EQ(slice(laid.text, row.attributes[0].range), "id=\"2\"");
    EXPECT_TRUE(slice(laid.text, {row.tagStart, row.end}).endsWith("  </Row>"));

    const ElementPlace& note = laid.places[1];
    EXPECT_EQ(slice(laid.text, note.text), "a\nb");
    // The break inside the text spreads the Note over two lines, which also moves the Row's end
    // tag down by one.
    EXPECT_EQ(note.firstLine, 6);
    EXPECT_EQ(note.lastLine, 7);
    EXPECT_FALSE(note.hasChildren);
    EXPECT_EQ(laid.places[2].firstLine, 0);
    EXPECT_EQ(laid.places[2].lastLine, laid.lineCount - 1);
    // A position that matches no tag keeps its slot in the list, so the other indexes still fit
    // the request.
    EXPECT_FALSE(laid.places[3].found());
}

TEST(DocumentLayout, MarksWhatDoesNotCountOnce) {
    // The attribute n matches neither path and must not turn up among the ranges.
    const QByteArray document =
        "<r><Stamp><x>1</x><y/></Stamp><Row id=\"7\" n=\"1\"/><Row id=\"8\"><Stamp>2</Stamp></Row></r>";
    const LaidOutDocument laid = layOut(document, {}, {"//Stamp", "//@id"});
    QList<QByteArray> ignored;
    // The ranges come in document order. An element's range begins at its tag, so the indentation
    // before it is left out, but that of the lines inside it is included.
    for (const ByteRange& range : laid.ignored)
        ignored << slice(laid.text, range);
    // The outer Stamp whole (its children not again), each id, the inner Stamp.
    EXPECT_EQ(ignored, (QList<QByteArray>{"<Stamp>\n    <x>1</x>\n    <y/>\n  </Stamp>", "id=\"7\"",
                                          "id=\"8\"", "<Stamp>2</Stamp>"}));
}

QByteArray deep(int levels) {
    // The result is well-formed at any depth, so a refusal can only be due to the nesting.
    return QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels);
}

TEST(DocumentLayout, RefusesWhatIsNoXmlAndStopsWhenAsked) {
    // The first three are not well-formed, the empty input among them. The last two are: one is
    // refused for the entity it declares and uses, the other for its 300 levels.
    for (const QByteArray& bad : {QByteArray("<a><b></a>"), QByteArray("not xml"), QByteArray(),
                                  QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"), deep(300)}) {
        // The message is cut to 40 bytes because the deep document alone has 2100.
        EXPECT_THROW(layOut(bad), xml::XmlError) << bad.left(40).toStdString();
    }
    QByteArray many = "<r>";
    for (int i = 0; i < 5000; ++i)
        many += "<x/>";
    many += "</r>";
    std::stop_source stop;
    // The stop is requested before the layout begins, and the document itself is well-formed, so
    // cancelling is the only reason to throw. Its 5000 elements leave room for a check made only
    // now and then.
    stop.request_stop();
    EXPECT_THROW(layOut(many, {}, {}, stop.get_token()), CompareCancelled);
}

// xmllint's own layout of a document (white space between elements dropped, CDATA as text).
QByteArray xmllintFormat(const QByteArray& document) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("doc.xml")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document);
    // Closing writes out what is still buffered; xmllint opens the file by name and would
    // otherwise find it incomplete.
    file.close();
    QProcess process;
    // With --noblanks the added indentation makes no difference, and with --nocdata a CDATA
    // section equals the same text written escaped.
    process.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--nonet"), QStringLiteral("--noblanks"), QStringLiteral("--nocdata"),
                   QStringLiteral("--format"), file.fileName()});
    // This also fails when xmllint is not installed, since a process that never started cannot
    // finish.
    EXPECT_TRUE(process.waitForFinished(60000)) << "xmllint did not run";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The layout changes only how the document is written: xmllint reads the same document from both.
TEST(DocumentLayout, IsTheSameDocumentToXmllint) {
    const QByteArray documents[] = {
        "<Response><Rows><Row id=\"1\" kind='a'><Id>1</Id><Note>two\nlines</Note></Row><Row id=\"2\"/></Rows>"
        "</Response>",
        "<p:a xmlns:p=\"urn:x\" xmlns=\"urn:d\"><p:b p:k=\"v &amp; w\">t &lt; u</p:b><c><![CDATA[<x>]]></c>"
        "<d x=\"1\n2\">&#65;&#x10FFFF;</d></p:a>",
        "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<a n=\"\x9A\">\r\n  <b>\x9A</b>\r\n</a>",
    };
    for (const QByteArray& document : documents) {
        const LaidOutDocument laid = layOut(document);
        // A document that had to be decoded is now UTF-8 while its declaration still names
        // windows-1250, which would mislead xmllint. The search for the next bracket starts at
        // index 1, past the one that opens the declaration, and so cuts the text down to the root
        // element. The declaration is plain ASCII, so the offset found in the original bytes also
        // fits the decoded ones.
        EXPECT_EQ(xmllintFormat(laid.text),
                  xmllintFormat(
                      text::isValidUtf8(document)
                          ? document
                          : text::decodeRequestFile(document).text.toUtf8().sliced(document.indexOf('<', 1))))
            << document.toStdString();
    }
}

} // namespace
