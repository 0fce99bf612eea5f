// Two documents compared as XML: what counts, how each difference is reported, what is refused.
#include "compare/XmlComparison.h"
#include "compare/CompareError.h"
#include "compare/PositionOffsets.h"
#include "support/QtPrinting.h"
#include "support/TestFiles.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev::compare;

namespace {

ComparisonResult compare(const QByteArray& first, const QByteArray& second, const QStringList& ignored = {},
                         int maxReported = 1000) {
    CompareOptions options;
    options.ignored = IgnoredPaths(ignored);
    options.maxReported = maxReported;
    return compareXml(XmlSource::fromBytes(first, QStringLiteral("first.xml")),
                      XmlSource::fromBytes(second, QStringLiteral("second.xml")), options);
}

// "kind path: first | second", one per difference.
QStringList lines(const ComparisonResult& result) {
    QStringList out;
    for (const XmlDifference& d : result.differences)
        out << QStringLiteral("%1 %2: %3 | %4").arg(captionOf(d.kind), d.path, d.first, d.second);
    return out;
}

QByteArray rows(std::initializer_list<int> values) {
    QByteArray xml = "<Response><Rows>";
    for (const int v : values)
        xml += "<Row><Id>" + QByteArray::number(v) + "</Id><Amount>" + QByteArray::number(v * 10) +
               "</Amount></Row>";
    return xml + "</Rows><Total>x</Total></Response>";
}

struct PairCase {
    const char* name;
    QByteArray first;
    QByteArray second;
    QStringList ignored;
    QStringList expected;
};

class DocumentPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(DocumentPairs, ReportExactlyTheDifferencesThatCount) {
    const PairCase& c = GetParam();
    const ComparisonResult result = compare(c.first, c.second, c.ignored);
    EXPECT_EQ(lines(result), c.expected);
    EXPECT_EQ(result.total, c.expected.size());
    EXPECT_EQ(result.same(), c.expected.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DocumentPairs,
    ::testing::Values(
        PairCase{"WhiteSpaceBetweenElements",
                 "<a><b>1</b><c/></a>",
                 "<?xml version=\"1.0\"?>\n<a>\n  <b>1</b>\r\n\t<c>  </c>\n</a>\n",
                 {},
                 {"changed text /a/c:  |   "}},
        PairCase{"AttributeOrder", "<a x=\"1\" y=\"2\" z=\"3\"/>", "<a z=\"3\" x=\"1\" y=\"2\"/>", {}, {}},
        PairCase{"PrefixesAndDeclarations",
                 "<p:a xmlns:p=\"urn:x\" xmlns:q=\"urn:q\"><p:b q:k=\"v\">1</p:b></p:a>",
                 "<a xmlns=\"urn:x\"><b xmlns:z=\"urn:q\" z:k=\"v\">1</b></a>",
                 {},
                 {}},
        PairCase{"NamespaceUris",
                 "<a xmlns=\"urn:x\"><b>1</b></a>",
                 "<a xmlns=\"urn:y\"><b>1</b></a>",
                 {},
                 {"changed namespace /a: urn:x | urn:y", "changed namespace /a/b: urn:x | urn:y"}},
        PairCase{"ReferencesCdataAndComments",
                 "<a t=\"&lt;&#65;\">&amp;x<!-- note --></a>",
                 "<a t=\"&lt;A\"><?pi data?><![CDATA[&x]]></a>",
                 {},
                 {}},
        PairCase{"ChangedTextInARepeatedElement",
                 rows({1, 2, 3}),
                 QByteArray(rows({1, 2, 3})).replace("<Amount>20<", "<Amount>21<"),
                 {},
                 {"changed text /Response/Rows/Row[2]/Amount: 20 | 21"}},
        PairCase{"MissingElementAmongEqualNames",
                 rows({1, 2, 3, 4, 5, 6, 7, 8}),
                 rows({1, 2, 3, 5, 6, 7, 8}),
                 {},
                 {"missing element /Response/Rows/Row[4]: <Row>…</Row> | "}},
        PairCase{"ExtraElement",
                 "<a><b>1</b><c>2</c></a>",
                 "<a><b>1</b><x/><c>2</c><y>t</y></a>",
                 {},
                 {"extra element /a/x:  | <x/>", "extra element /a/y:  | <y>t</y>"}},
        PairCase{"Attributes",
                 "<a><b k=\"1\" gone=\"g\" same=\"s\"/></a>",
                 "<a><b same=\"s\" k=\"2\" new=\"n\"/></a>",
                 {},
                 {"changed attribute /a/b/@k: 1 | 2", "missing attribute /a/b/@gone: g | ",
                  "extra attribute /a/b/@new:  | n"}},
        PairCase{"IgnoredPaths",
                 "<R><S><Timestamp>1</Timestamp><Stamp>a</Stamp><Id "
                 "id=\"1\">x</Id></S><Timestamp>2</Timestamp></R>",
                 "<R><S><Timestamp>9</Timestamp><Stamp>b</Stamp><Id "
                 "id=\"7\">y</Id></S><Timestamp>8</Timestamp></R>",
                 {"//Timestamp", "/R/*/Stamp", "//@id"},
                 {"changed text /R/S/Id: x | y"}},
        PairCase{"IgnoredValuesStillNeedTheirElement",
                 "<R><Time>1</Time><Ids><Id>1</Id><Id>2</Id></Ids></R>",
                 "<R><Ids><Id>1</Id><Id>9</Id></Ids></R>",
                 {"/R/Time", "/R/Ids/Id[2]"},
                 {"missing element /R/Time: <Time>1</Time> | "}},
        PairCase{"OtherRoot",
                 "<a>1</a>",
                 "<b>1</b>",
                 {},
                 {"missing element /a: <a>1</a> | ", "extra element /b:  | <b>1</b>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where a start tag begins, also one that spans lines.
TEST(XmlComparison, GivesTheLineAndColumnOfEachSide) {
    const ComparisonResult result = compare("<a>\n  <b>\n    <c\n      x=\"1\">t</c>\n  </b>\n</a>",
                                            "<a><b><c x=\"1\">u</c></b><d/></a>");
    ASSERT_EQ(result.differences.size(), 2u);
    const XmlDifference& text = result.differences[0];
    EXPECT_EQ(text.path, QStringLiteral("/a/b/c"));
    EXPECT_EQ(text.firstPosition.line, 3);
    EXPECT_EQ(text.firstPosition.column, 5);
    EXPECT_EQ(text.secondPosition.line, 1);
    EXPECT_EQ(text.secondPosition.column, 7);
    // An extra element: where it would be in the first document is its parent there.
    const XmlDifference& extra = result.differences[1];
    EXPECT_EQ(extra.kind, DifferenceKind::ExtraElement);
    EXPECT_EQ(extra.secondPosition.column, 25);
    EXPECT_EQ(extra.firstPosition.line, 1);
    EXPECT_EQ(extra.firstPosition.column, 1);
}

// The positions of a report lead a view of each document to the start tag: over CR LF line ends,
// characters of several bytes, a byte-order mark and a tag that spans lines.
TEST(XmlComparison, PositionsFindTheirStartTagsInTheText) {
    const QByteArray first =
        "\xEF\xBB\xBF<a>\r\n  <b \xC4\x8D=\"\xC5\xBE\"><c>\xC4\x8D\xC4\x8D</c><d\r\n/></b><e/>\r\n</a>";
    const QByteArray second = "<a><b \xC4\x8D=\"z\"><c>x</c></b><f/></a>";
    const ComparisonResult result = compare(first, second);
    ASSERT_EQ(lines(result).size(), 5) << lines(result).join(u'\n').toStdString();
    std::vector<DocumentPosition> inFirst;
    std::vector<DocumentPosition> inSecond;
    for (const XmlDifference& d : result.differences) {
        inFirst.push_back(d.firstPosition);
        inSecond.push_back(d.secondPosition);
    }
    const std::vector<qsizetype> offsetsA = offsetsOf(first, inFirst);
    const std::vector<qsizetype> offsetsB = offsetsOf(second, inSecond);
    const auto tagAt = [](const QByteArray& text, qsizetype offset) {
        return offset < 0 ? QByteArray("-") : text.mid(offset, startTagEnd(text, offset) - offset);
    };
    QStringList tags;
    for (std::size_t k = 0; k < offsetsA.size(); ++k)
        tags << QString::fromUtf8(tagAt(first, offsetsA[k]) + " " + tagAt(second, offsetsB[k]));
    // Where one side lacks the element: the next sibling it has, else its parent.
    EXPECT_EQ(tags, (QStringList{"<b \u010D=\"\u017E\"> <b \u010D=\"z\">", "<c> <c>",
                                 "<d\r\n/> <b \u010D=\"z\">", "<e/> <f/>", "<a> <f/>"}));
}

TEST(XmlComparison, StopsWhenAsked) {
    std::stop_source stop;
    stop.request_stop();
    CompareOptions options;
    options.stop = stop.get_token();
    EXPECT_THROW(
        compareXml(XmlSource::fromBytes(rows({1}), {}), XmlSource::fromBytes(rows({2}), {}), options),
        CompareCancelled);
}

TEST(XmlComparison, ReportsBothPathsWhenPositionsDiffer) {
    const ComparisonResult result =
        compare(rows({1, 2, 3, 4}), QByteArray(rows({2, 3, 4})).replace("<Amount>30<", "<Amount>31<"));
    EXPECT_EQ(lines(result), (QStringList{"missing element /Response/Rows/Row[1]: <Row>…</Row> | ",
                                          "changed text /Response/Rows/Row[3]/Amount: 30 | 31"}));
    EXPECT_EQ(result.differences[1].secondPath, QStringLiteral("/Response/Rows/Row[2]/Amount"));
}

TEST(XmlComparison, CapsTheReportButCountsEveryDifference) {
    QByteArray first = "<a>";
    QByteArray second = "<a>";
    for (int i = 0; i < 10; ++i) {
        first += "<v>" + QByteArray::number(i) + "</v>";
        second += "<v>x" + QByteArray::number(i) + "</v>";
    }
    const ComparisonResult result = compare(first + "</a>", second + "</a>", {}, 3);
    EXPECT_EQ(result.total, 10);
    ASSERT_EQ(result.differences.size(), 3u);
    EXPECT_EQ(result.differences[2].path, QStringLiteral("/a/v[3]"));
}

TEST(XmlComparison, ReadsFiles) {
    QTemporaryDir dir;
    qev::test::writeFile(dir.filePath("a.xml"), rows({1, 2}));
    qev::test::writeFile(dir.filePath("b.xml"),
                         "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>" + rows({1, 3}));
    const ComparisonResult result =
        compareXml(XmlSource::fromFile(dir.filePath("a.xml")), XmlSource::fromFile(dir.filePath("b.xml")));
    EXPECT_EQ(result.total, 2);
}

struct RefusedCase {
    const char* name;
    QByteArray first;
    QByteArray second;
    CompareError::Side side;
    const char* message;
};

class RefusedDocuments : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDocuments, NameTheSide) {
    const RefusedCase& c = GetParam();
    try {
        compare(c.first, c.second);
        FAIL() << "compared";
    } catch (const CompareError& e) {
        EXPECT_EQ(e.side(), c.side);
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
    }
}

QByteArray nested(int depth) {
    return QByteArray("<e>").repeated(depth) + QByteArray("</e>").repeated(depth);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedDocuments,
    ::testing::Values(RefusedCase{"FirstNotXml", "not xml", "<a/>", CompareError::Side::First,
                                  "The first document cannot be compared: first.xml: line 1: "},
                      RefusedCase{"SecondNotXml", "<a/>", "<a><b></a>", CompareError::Side::Second,
                                  "The second document cannot be compared: second.xml: line 1: "},
                      RefusedCase{"SecondEmpty", "<a/>", "", CompareError::Side::Second, "second.xml"},
                      RefusedCase{"FirstTooDeep", nested(257), nested(2), CompareError::Side::First,
                                  "first.xml: line 1: Elements are nested more than 256 levels deep"},
                      RefusedCase{"SecondDeclaresEntities", nested(256),
                                  "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", CompareError::Side::Second,
                                  "Entity declarations are not accepted"},
                      RefusedCase{"SecondUndeclaredEntity", "<a/>", "<a>&x;</a>", CompareError::Side::Second,
                                  "second.xml: line 1: Entity 'x' not defined"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlComparison, RefusesAFileThatCannotBeRead) {
    QTemporaryDir dir;
    qev::test::writeFile(dir.filePath("a.xml"), "<a/>");
    try {
        compareXml(XmlSource::fromFile(dir.filePath("a.xml")), XmlSource::fromFile(dir.filePath("none.xml")));
        FAIL() << "compared";
    } catch (const CompareError& e) {
        EXPECT_EQ(e.side(), CompareError::Side::Second);
        EXPECT_TRUE(e.message().contains(dir.filePath("none.xml")));
    }
}

TEST(IgnoredPaths, RefusesPatternsItCannotRead) {
    for (const char* pattern : {"Timestamp", "/a/@b/c", "/a/b[0]", "/a/b[x]", "/a//", "/@id"})
        EXPECT_THROW(IgnoredPaths(QStringList{QString::fromUtf8(pattern)}), CompareError) << pattern;
}

} // namespace
