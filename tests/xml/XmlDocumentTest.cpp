// The XML layer: outside input is parsed without network, external entities or entity
// expansion; documents serialise and transform as the client needs.
#include "platform/xml/XmlDocument.h"
#include "platform/core/SpillBuffer.h"
#include "platform/xml/XmlEventParser.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XsltTransform.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

using namespace qev::xml;

namespace {

// Feeds documents to XmlDocument, XmlEventParser and transformToFile and checks the trees, the
// serialised bytes, the files written and the refusals, which arrive as XmlError. One list of
// hostile inputs runs through both parsers. Other tests go to extremes of size and depth: a text
// of 100 MiB, a mapped file, and nesting at and beyond kMaxElementDepth. The transformation tests
// compare the output with libxslt's own serialiser and edit stylesheets between runs. readFile()
// returns an empty array for a file it cannot open, so an expectation of emptiness does not prove
// that the file exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Replaces what the file held. A failed ASSERT leaves this helper but not the calling test, which
// goes on with the failure recorded. The QFile destructor closes the file, so the bytes are out
// when the call returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// name becomes part of the test's name, so it keeps to letters, digits and underscores. xml is a C
// string and ends at its first zero byte.
struct HostileCase {
    const char* name;
    const char* xml;
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

// The test passes only if parse() throws an XmlError with a message. Should a document be
// accepted, the first check tells whether content of the password file got into the tree, and FAIL
// then reports the acceptance itself.
TEST_P(HostileInput, IsRefusedWithoutExpandingOrReading) {
    try {
        const XmlDocument doc = XmlDocument::parse(GetParam().xml);
        // Accepted documents must not have pulled anything in.
        EXPECT_FALSE(textContent(doc.root()).contains(QLatin1String("root:")));
        FAIL() << "hostile document accepted";
    } catch (const XmlError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
}

// The event parser follows the same rules.
TEST_P(HostileInput, IsRefusedByTheEventParserToo) {
    // Collects the character data and ignores the element events. text() appends because a parser
    // may deliver one text in several pieces.
    struct Texts : XmlEventHandler {
        QByteArray all;
        void startElement(const XmlStartTag&) override {}
        void endElement() override {}
        void text(std::string_view utf8) override {
            all.append(utf8.data(), static_cast<qsizetype>(utf8.size()));
        }
    } texts;
    try {
        // The name given here has to come back as the start of the error message, followed by a
        // colon.
        XmlEventParser::parse(qev::SharedBytes(QByteArray(GetParam().xml)), QStringLiteral("hostile"), texts);
        EXPECT_FALSE(texts.all.contains("root:"));
        FAIL() << "hostile document accepted";
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("hostile: "))) << e.message().toStdString();
    }
}

// In the first case each entity repeats the one before it, so the text multiplies with every
// level. Fully expanded it would still be only some ten thousand characters, so a limit on size
// alone would not refuse it. The parameter entity is used inside the DTD, where a fetch would
// happen without any reference in the content. The last three cases are simply not well formed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileInput,
    ::testing::Values(
        HostileCase{"billion_laughs", "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a "
                                      "\"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
                                      "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><l>&d;&d;</l>"},
        HostileCase{
            "file_entity",
            "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"},
        HostileCase{
            "network_entity",
            "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><r>&x;</r>"},
        HostileCase{
            "parameter_entity",
            "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><r/>"},
        HostileCase{"not_xml", "this is not XML"}, HostileCase{"empty", ""},
        HostileCase{"unclosed", "<a><b></a>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlDocument, ExternalDtdIsNeitherLoadedNorExpanded) {
    QTemporaryDir dir;
    // The DTD really exists and defines the entity, so its text would turn up in the tree if the
    // parser loaded the file.
    writeFile(dir.filePath("ext.dtd"), "<!ENTITY secret \"root:x:0:0\">");
    const QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"" + dir.filePath("ext.dtd").toUtf8() +
                           "\"><r>&secret;</r>";
    try {
        const XmlDocument doc = XmlDocument::parse(xml);
        // Both outcomes are accepted: a tree without the entity's text, or a refusal. Loading the
        // DTD is what would fail the test.
        EXPECT_FALSE(textContent(doc.root()).contains(QLatin1String("root:")));
    } catch (const XmlError&) {
        SUCCEED(); // refusing the undefined entity is just as good
    }
}

TEST(XmlDocument, ParseErrorsCarryTheParserMessageAndName) {
    try {
        XmlDocument::parse("<a>\n<b></a>", QStringLiteral("answer.xml"));
        FAIL();
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("answer.xml: line 2:")))
            << e.message().toStdString();
    }
}

TEST(XmlDocument, LargeAnswerParses) {
    QByteArray big = "<r>";
    // Far above the 10 million bytes that libxml2 allows for one text node unless it is told to
    // accept huge documents. The text is ASCII, so the number of bytes equals the number of
    // characters in the QString.
    big += QByteArray(100 * 1024 * 1024, 'x');
    big += "</r>";
    const XmlDocument doc = XmlDocument::parse(big);
    EXPECT_EQ(textContent(doc.root()).size(), 100 * 1024 * 1024);
}

// A document held in a file is read through a map whose pages go once read: the tree is what stays.
TEST(XmlDocument, MappedDocumentParsesWithoutKeepingItsPages) {
    qev::SpillBuffer held(0);
    ASSERT_TRUE(held.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    // Each row has 20 bytes, so the document comes to 8,000,007 bytes with its root tags. The
    // entity makes the text in the tree differ from the bytes in the file: 9 bytes become the 5
    // characters "x & y".
    const QByteArray rows = QByteArray("<row>x &amp; y</row>").repeated(400000);
    held.write("<r>" + rows + "</r>");
    const qev::SharedBytes mapped = held.shared();
    // Without a map the check of resident pages at the end would say nothing, so the test stops
    // here if the content is held in another way.
    ASSERT_TRUE(mapped.isMapped());
    const XmlDocument doc = XmlDocument::parse(mapped, QStringLiteral("held"));
    EXPECT_EQ(elementChildren(doc.root()).size(), 400000u);
    EXPECT_EQ(textContent(doc.root()), QString::fromLatin1(QByteArray("x & y").repeated(400000)));
    // At most the last stretch read is still resident.
    EXPECT_LT(qev::test::residentBytesOfMap(mapped.constData()), mapped.size() / 4);
}

// Documents far longer than one read of the parser, each with what decides how its bytes are
// decoded (byte-order mark, declaration), read as bytes and as text already decoded: the whole
// document comes back once, in its declared encoding, and errors past the first read name their line.
TEST(XmlDocument, DocumentsLongerThanOneReadParseWholeWithTheirDeclaration) {
    // 20,000 lines with their numbers, 497,780 bytes in all. The numbers make a lost or repeated
    // stretch visible, and the two-byte letter in each line can fall across the border between two
    // reads.
    QByteArray rows;
    for (int i = 0; i < 20000; ++i)
        rows += "<l n=\"" + QByteArray::number(i) + "\">\xc4\x8d " + QByteArray::number(i) + "</l>\n";
    const QByteArray bom = "\xef\xbb\xbf";
    const QByteArray utf8Declared = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    const QByteArray plainDeclared = "<?xml version=\"1.0\" standalone=\"yes\"?>\n";
    const QByteArray cp1250Declared = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n";
    // Either serialised or error is filled, never both: a case is accepted with exactly these
    // bytes or refused with this message.
    struct Case {
        const char* name;
        QByteArray input;
        bool asUtf8Text;       // parseUtf8; else parse
        QByteArray serialised; // toBytes() of the result; empty: the input must be refused
        const char* error;     // the start of the refusal's message
    };
    const Case cases[] = {
        // Without a declared encoding the serialisation refers to characters outside ASCII.
        {"no declaration", "<r>\n" + rows + "</r>", false,
         "<?xml version=\"1.0\"?>\n<r>\n" + QByteArray(rows).replace("\xc4\x8d", "&#x10D;") + "</r>\n", ""},
        {"no declaration, text", "<r>\n" + rows + "</r>", true,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n" + rows + "</r>\n", ""},
        {"mark and utf-8 declared", bom + utf8Declared + "<r>\n" + rows + "</r>", false,
         utf8Declared + "<r>\n" + rows + "</r>\n", ""},
        {"mark and utf-8 declared, text", bom + utf8Declared + "<r>\n" + rows + "</r>", true,
         utf8Declared + "<r>\n" + rows + "</r>\n", ""},
        {"standalone, text", plainDeclared + "<r>\n" + rows + "</r>", true,
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r>\n" + rows + "</r>\n", ""},
        // Text already decoded keeps its characters whatever its declaration says.
        {"windows-1250 declared, text", cp1250Declared + "<r>\n" + rows + "</r>", true,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n" + rows + "</r>\n", ""},
        // Bytes are decoded as declared: "\x9a" is windows-1250's š.
        {"windows-1250 bytes", cp1250Declared + "<r>\n" + QByteArray(300000, 'x') + "\x9a</r>", false,
         cp1250Declared + "<r>\n" + QByteArray(300000, 'x') + "\x9a</r>\n", ""},
        {"mismatch past the first read",
         "<r>\n" + rows + "</x>",
         false,
         {},
         "line 20002: Opening and ending tag mismatch: r line 1 and x"},
        {"mismatch past the first read, text",
         "<r>\n" + rows + "</x>",
         true,
         {},
         "line 20002: Opening and ending tag mismatch: r line 1 and x"},
        {"unfinished, text", "<r>\n" + rows, true, {}, "line 20002: Premature end of data in tag r line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const XmlDocument doc =
                c.asUtf8Text ? XmlDocument::parseUtf8(c.input) : XmlDocument::parse(c.input);
            const QByteArray bytes = doc.toBytes();
            // Counts the equal bytes at the start, for the message only. Comparing with
            // EXPECT_TRUE keeps two documents of about half a megabyte out of the test's output.
            qsizetype same = 0;
            while (same < bytes.size() && same < c.serialised.size() && bytes[same] == c.serialised[same])
                ++same;
            EXPECT_TRUE(bytes == c.serialised)
                << "first difference at byte " << same << ": " << bytes.mid(same, 40).toStdString();
        } catch (const XmlError& e) {
            // A refusal is right only where no serialisation is expected. The opposite mistake,
            // accepting a bad document, fails above, since its bytes are not empty.
            EXPECT_TRUE(c.serialised.isEmpty()) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.error))) << e.message().toStdString();
        }
    }
}

// A depth of 2 gives <a><a>x</a></a>; the text sits in the innermost element.
QByteArray nested(int depth, const QByteArray& text = "x") {
    return QByteArray("<a>").repeated(depth) + text + QByteArray("</a>").repeated(depth);
}

TEST(XmlDocument, NestingUpToTheLimitParsesAndDeeperIsRefusedWithTheLimit) {
    // Exactly the limit has to pass, through parse() and through parseText().
    const XmlDocument deepest = XmlDocument::parse(nested(kMaxElementDepth));
    EXPECT_EQ(textContent(deepest.root()), QStringLiteral("x"));
    EXPECT_EQ(textContent(XmlDocument::parseText(QString::fromUtf8(nested(kMaxElementDepth))).root()),
              QStringLiteral("x"));
    // Trust is part of the case because the limit holds for trusted documents too.
    struct Deep {
        int depth;
        Trust trust;
    };
    // One level too deep, and a million levels in a fault as a hostile server sends it.
    for (const Deep deep : {Deep{kMaxElementDepth + 1, Trust::Untrusted},
                            Deep{kMaxElementDepth + 1, Trust::Trusted}, Deep{1000000, Trust::Untrusted}}) {
        try {
            XmlDocument::parse("<faultstring>\n" + nested(deep.depth) + "</faultstring>",
                               QStringLiteral("answer"), deep.trust);
            FAIL() << "accepted a nesting of " << deep.depth;
        } catch (const XmlError& e) {
            // The number 256 is written out, so a change of kMaxElementDepth needs a change here
            // as well.
            EXPECT_EQ(e.message(),
                      QStringLiteral("answer: line 2: Elements are nested more than 256 levels deep"));
        }
        // Without the wrapper, kMaxElementDepth + 1 is really one level too many: together with
        // the accepted depth above, this fixes the limit from both sides.
        EXPECT_THROW(XmlDocument::parseText(QString::fromUtf8(nested(deep.depth))), XmlError);
    }
}

TEST(XmlDocument, ParseTextIgnoresTheDeclaredEncoding) {
    // The string is already decoded. If the declaration were obeyed, the two UTF-8 bytes of "š"
    // would be read as two windows-1250 characters.
    const XmlDocument doc = XmlDocument::parseText(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>Pošlji</r>"));
    EXPECT_EQ(textContent(doc.root()), QStringLiteral("Pošlji"));
}

TEST(XmlDocument, BuiltDocumentSerialisesWithItsDeclaration) {
    XmlDocument doc = XmlDocument::create();
    // With UTF-8 set, "č" is written as its two bytes; a document without a declared encoding gets
    // a character reference instead, as an earlier test expects.
    doc.setEncoding(QStringLiteral("UTF-8"));
    doc.setStandalone(true);
    // Made without a parent, so it gets its place in the tree through setRoot().
    xmlNodePtr root = appendElement(nullptr, QStringLiteral("responsetables"), doc.get());
    doc.setRoot(root);
    xmlNodePtr table = appendElement(root, QStringLiteral("table"), doc.get());
    // Values go in as plain characters. Escaping "<" and "&" is left to the serialisation, so a
    // caller that escaped them first would get them escaped twice.
    setAttribute(table, QStringLiteral("name"), QStringLiteral("a<b"));
    appendText(table, QStringLiteral("č & d"));
    EXPECT_EQ(
        doc.toBytes(),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<responsetables><table name=\"a&lt;b\">\xc4\x8d &amp; d</table></responsetables>\n"));
}

TEST(XmlDocument, MissingFileNamesThePath) {
    try {
        XmlDocument::loadFile(QStringLiteral("/nonexistent/x.xsd"));
        FAIL();
    } catch (const XmlError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("/nonexistent/x.xsd")));
    }
}

TEST(XsltTransform, WritesTheOutputAndRefusesFileWrites) {
    QTemporaryDir dir;
    const XmlDocument source = XmlDocument::parse("<r><v>1 &lt; 2</v></r>");
    const XmlDocument sheet = XmlDocument::parse(
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"html\" encoding=\"UTF-8\"/>"
        "<xsl:template match=\"/\"><html><body><p><xsl:value-of "
        "select=\"r/v\"/></p></body></html></xsl:template>"
        "</xsl:stylesheet>",
        {}, Trust::Trusted);
    const QString out = dir.filePath("tmp.html");
    transformToFile(source, sheet, out);
    EXPECT_TRUE(readFile(out).contains("<p>1 &lt; 2</p>"));

    // xsl:document writes a further file from inside the stylesheet. The directory exists and
    // tmp.html was written to it above, so a missing evil.txt comes from the refusal and not from
    // a bad path.
    const XmlDocument writer = XmlDocument::parse(
        "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><xsl:document href=\"" +
            dir.filePath("evil.txt").toUtf8() + "\">x</xsl:document></xsl:template></xsl:stylesheet>",
        {}, Trust::Trusted);
    EXPECT_THROW(transformToFile(source, writer, out), XmlError);
    // Checked besides the exception, because an error raised after the write would still leave the
    // file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("evil.txt")));
}

// Long texts are written straight from the result tree where escaping would change nothing; the
// file must hold exactly what the processor's own serialisation gives, escaped or not, in both
// output methods and with or without indenting.
TEST(XsltTransform, LongTextsAreWrittenExactlyAsTheProcessorSerialisesThem) {
    // 29 characters repeated 4000 times make 116,000 bytes, none of which needs escaping.
    const QByteArray plain = QByteArray("0123456789 abcdefghij\tklmnop\n").repeated(4000);
    const QByteArray texts[] = {
        plain,
        plain + "&amp; &lt;b&gt;",            // markup characters, escaped
        QByteArray("č").repeated(10) + plain, // beyond ASCII
        plain + "&#13;",                      // a carriage return
        plain.left(1000),                     // short: left to the serialiser anyway
    };
    QByteArray body;
    // The attribute carries 70,000 characters, so long values are compared there too. A parser
    // turns line feeds and tabs in an attribute into spaces anyway; replacing them first keeps the
    // source the same as what is read.
    for (const QByteArray& text : texts)
        body += "<t a=\"" + plain.left(70000).replace('\n', ' ').replace('\t', ' ') + "\">" + text + "</t>";
    const XmlDocument source = XmlDocument::parse("<r>" + body + "</r>");
    for (const char* output : {"method=\"html\" indent=\"yes\"", "method=\"html\" indent=\"no\"",
                               "method=\"xml\" indent=\"yes\"", "method=\"xml\" encoding=\"ISO-8859-2\""}) {
        SCOPED_TRACE(output);
        // The same text goes into <p> and <script> because the html method escapes the first and
        // leaves the second as it is, while the xml method escapes both. One run thus covers both
        // treatments.
        const XmlDocument sheet = XmlDocument::parse(
            QByteArray("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                       "<xsl:output ") +
                output +
                "/><xsl:template match=\"/\"><html><body><xsl:for-each select=\"r/t\"><p title=\"{@a}\">"
                "<xsl:value-of select=\".\"/></p><script><xsl:value-of select=\".\"/></script>"
                "</xsl:for-each></body></html></xsl:template></xsl:stylesheet>",
            {}, Trust::Trusted);

        // What the processor writes by itself.
        XmlDocument copy = sheet.clone();
        // On success the compiled stylesheet takes over the document it was made from, which is
        // why a clone is used: sheet itself is still needed for transformToFile().
        xsltStylesheetPtr compiled = xsltParseStylesheetDoc(copy.get());
        ASSERT_NE(compiled, nullptr);
        // Gives up the clone's tree, which xsltFreeStylesheet() frees below; keeping it would free
        // it twice. It comes after the check because a failed compilation leaves the document with
        // its caller.
        copy.release();
        xmlDocPtr result = xsltApplyStylesheet(compiled, source.get(), nullptr);
        ASSERT_NE(result, nullptr);
        xmlChar* bytes = nullptr;
        int length = 0;
        ASSERT_EQ(xsltSaveResultToString(&bytes, &length, result, compiled), 0);
        // Copied with its length before xmlFree() releases libxslt's buffer.
        const QByteArray expected(reinterpret_cast<const char*>(bytes), length);
        xmlFree(bytes);
        xmlFreeDoc(result);
        xsltFreeStylesheet(compiled);

        QTemporaryDir dir;
        const QString out = dir.filePath("tmp.html");
        transformToFile(source, sheet, out);
        const QByteArray written = readFile(out);
        // Fatal for an output of 327,680 bytes or less, so that a match of two short or empty
        // files cannot pass for a success.
        ASSERT_GT(written.size(), 5 * 64 * 1024);
        EXPECT_TRUE(written == expected)
            << "first difference at byte "
            << std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first -
                   written.begin();
    }
}

TEST(XsltTransform, NotAStylesheetFailsAndLeavesTheFileEmpty) {
    QTemporaryDir dir;
    const QString out = dir.filePath("tmp.html");
    // Old content in the file makes the last check meaningful: after the failure an earlier result
    // must not be left to pass for the new one.
    writeFile(out, "previous");
    const XmlDocument source = XmlDocument::parse("<r/>");
    // Well formed, so it parses; the refusal has to come from the transformation.
    const XmlDocument notSheet = XmlDocument::parse("<html/>", {}, Trust::Trusted);
    EXPECT_THROW(transformToFile(source, notSheet, out), XmlError);
    EXPECT_TRUE(readFile(out).isEmpty());
}

// A stylesheet compiled once is used again only for the very same document: a file edited between
// two transformations shows at the second, a file it imports as well, and a broken one fails even
// after a good one of the same path was used.
TEST(XsltTransform, EachTransformationFollowsTheFilesAsTheyAreNow) {
    // top goes before xsl:output because XSLT wants xsl:import ahead of all other children of the
    // stylesheet.
    const auto sheetText = [](const QByteArray& body, const QByteArray& top = {}) {
        return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" + top +
               "<xsl:output method=\"html\" encoding=\"UTF-8\"/>" + body + "</xsl:stylesheet>";
    };
    // Left open on purpose: each step adds its own text and the closing tags, so a result such as
    // <p>A:one</p> shows both the source's value and the version of the stylesheet.
    const QByteArray valueOf = "<xsl:template match=\"/\"><p><xsl:value-of select=\"r/v\"/>:";
    // file may be null, which leaves the files as they are and transforms again.
    struct Step {
        const char* file; // written before the transformation
        QByteArray text;
        const char* expected; // in tmp.html; null: the transformation fails
    };
    QTemporaryDir dir;
    // The order matters, since each step builds on the files that the earlier ones left. A good
    // stylesheet is replaced by a broken one and then restored, so neither the success nor the
    // failure may stick. The last step changes only the imported file, while the bytes of
    // main.xslt stay the same.
    const Step steps[] = {
        {"main.xslt", sheetText(valueOf + "one</p></xsl:template>"), "<p>A:one</p>"},
        {nullptr, {}, "<p>A:one</p>"}, // the same file again
        {"main.xslt", sheetText(valueOf + "two</p></xsl:template>"), "<p>A:two</p>"},
        {"main.xslt", "<html/>", nullptr}, // no stylesheet
        {"main.xslt", sheetText(valueOf + "two</p></xsl:template>"), "<p>A:two</p>"},
        {"part.xslt", sheetText("<xsl:template name=\"part\">first</xsl:template>"), nullptr},
        {"main.xslt",
         sheetText(valueOf + "<xsl:call-template name=\"part\"/></p></xsl:template>",
                   "<xsl:import href=\"part.xslt\"/>"),
         "<p>A:first</p>"},
        {"part.xslt", sheetText("<xsl:template name=\"part\">second</xsl:template>"), "<p>A:second</p>"},
    };
    const QString out = dir.filePath("tmp.html");
    // The second round repeats the steps with another source value, so a result kept from the
    // first round would show the wrong letter.
    for (const char* answer : {"A", "B"}) {
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(testing::Message() << "answer " << answer << ", step " << i);
            if (steps[i].file)
                writeFile(dir.filePath(QString::fromLatin1(steps[i].file)), steps[i].text);
            // Two steps have no expected output: the one with <html/> goes on to the
            // transformation and must fail there, while this one only puts the file in place.
            if (steps[i].expected == nullptr && steps[i].file && QByteArray(steps[i].file) == "part.xslt")
                continue; // only written: the main file does not import it yet
            const XmlDocument source = XmlDocument::parse(QByteArray("<r><v>") + answer + "</v></r>");
            // Loaded anew from the same path in each step. The load stands outside EXPECT_THROW,
            // so even the broken stylesheet has to parse, and only its transformation may fail.
            const XmlDocument sheet = XmlDocument::loadFile(dir.filePath("main.xslt"), Trust::Trusted);
            if (!steps[i].expected) {
                EXPECT_THROW(transformToFile(source, sheet, out), XmlError);
                continue;
            }
            transformToFile(source, sheet, out);
            QByteArray expected(steps[i].expected);
            // In the second round <p>A:one</p> becomes <p>B:one</p>.
            expected.replace("A:", QByteArray(answer) + ":");
            EXPECT_TRUE(readFile(out).contains(expected)) << readFile(out).constData();
        }
        // The next round starts from the first file again, as a tester switching back would.
        QFile::remove(dir.filePath("part.xslt"));
    }
}

} // namespace
