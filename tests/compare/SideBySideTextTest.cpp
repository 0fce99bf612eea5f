// Two laid-out documents aligned line for line with their differences marked: gaps where one side
// lacks lines, each kind marked on the side that holds it, what does not count greyed.
#include "compare/view/SideBySideText.h"
#include "compare/XmlComparison.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

using namespace qev;
using namespace qev::compare;

namespace {

SideBySideText aligned(const QByteArray& first, const QByteArray& second,
                       const QStringList& ignoredPaths = {}) {
    CompareOptions options;
    options.ignored = IgnoredPaths(ignoredPaths);
    const ComparisonResult result =
        compareXml(XmlSource::fromBytes(first, QStringLiteral("first")),
                   XmlSource::fromBytes(second, QStringLiteral("second")), options);
    std::vector<DocumentPosition> inFirst, inSecond;
    for (const XmlDifference& d : result.differences) {
        inFirst.push_back(d.firstPosition);
        inSecond.push_back(d.secondPosition);
    }
    return alignDocuments(
        layOutDocument(first, first, QStringLiteral("first"), inFirst, options.ignored, {}),
        layOutDocument(second, second, QStringLiteral("second"), inSecond, options.ignored, {}),
        result.differences);
}

const char* styleName(std::uint16_t style) {
    static const char* const names[] = {"changed",      "first only",      "second only",      "gap",
                                        "changed here", "first only here", "second only here", "greyed"};
    return names[style];
}

// Each mark as "style: its text", the rows' marks first; a row mark names the lines it colours.
QStringList marksOf(const AlignedSide& side) {
    QStringList out;
    const auto lineStart = [&](qsizetype at) {
        return at == 0 ? 0 : side.text.lastIndexOf('\n', at - 1) + 1;
    };
    for (const ui::TextMark& mark : side.rowMarks) {
        // The rows: from the start of the first line to the end of the last line it touches.
        const qsizetype from = lineStart(mark.start);
        qsizetype to = side.text.indexOf('\n', std::max(mark.start, mark.end - 1));
        out << QStringLiteral("%1: %2").arg(
            styleName(mark.style), QString::fromUtf8(side.text.mid(from, to - from)).replace(u'\n', u'|'));
    }
    for (const ui::TextMark& mark : side.spanMarks)
        out << QStringLiteral("%1: %2").arg(
            styleName(mark.style), QString::fromUtf8(side.text.mid(mark.start, mark.end - mark.start)));
    return out;
}

TEST(SideBySideText, AlignsBothSidesAndMarksEachKindOfDifference) {
    const struct {
        const char* name;
        QByteArray first, second;
        QByteArray firstText, secondText;
        QStringList firstMarks, secondMarks;
        QStringList ignored;
    } cases[] = {
        {"a changed text and a row taken out between equal rows",
         "<r><a>1</a><b>2</b><c>3</c><d/></r>",
         "<r><a>1</a><c>4</c><d/></r>",
         "<r>\n  <a>1</a>\n  <b>2</b>\n  <c>3</c>\n  <d/>\n</r>\n",
         "<r>\n  <a>1</a>\n\n  <c>4</c>\n  <d/>\n</r>\n",
         {"first only:   <b>2</b>", "changed:   <c>3</c>", "changed here: 3"},
         {"gap: ", "changed:   <c>4</c>", "changed here: 4"}},
        {"an element put in at the end: the gap before the parent's end tag",
         "<r><a/></r>",
         "<r><a/><b><c/></b></r>",
         "<r>\n  <a/>\n\n\n\n</r>\n",
         "<r>\n  <a/>\n  <b>\n    <c/>\n  </b>\n</r>\n",
         {"gap: ||"},
         {"second only:   <b>|    <c/>|  </b>"}},
        {"a text over more lines: the other side waits for it",
         "<r><t>x</t><u a=\"1\"/></r>",
         "<r><t>x\ny\nz</t><u a=\"2\"/></r>",
         "<r>\n  <t>x</t>\n\n\n  <u a=\"1\"/>\n</r>\n",
         "<r>\n  <t>x\ny\nz</t>\n  <u a=\"2\"/>\n</r>\n",
         {"changed:   <t>x</t>", "gap: |", "changed:   <u a=\"1\"/>", "changed here: x",
          "changed here: a=\"1\""},
         {"changed:   <t>x|y|z</t>", "changed:   <u a=\"2\"/>", "changed here: x\ny\nz",
          "changed here: a=\"2\""}},
        {"attributes only on one side, a namespace changed",
         "<r><e x=\"1\" y=\"2\"/><n:k xmlns:n=\"urn:a\"/></r>",
         "<r><e y=\"2\" z=\"3\"/><n:k xmlns:n=\"urn:b\"/></r>",
         "<r>\n  <e x=\"1\" y=\"2\"/>\n  <n:k xmlns:n=\"urn:a\"/>\n</r>\n",
         "<r>\n  <e y=\"2\" z=\"3\"/>\n  <n:k xmlns:n=\"urn:b\"/>\n</r>\n",
         {"changed:   <e x=\"1\" y=\"2\"/>", "changed:   <n:k xmlns:n=\"urn:a\"/>",
          "first only here: x=\"1\"", "changed here: n:k"},
         {"changed:   <e y=\"2\" z=\"3\"/>", "changed:   <n:k xmlns:n=\"urn:b\"/>",
          "second only here: z=\"3\"", "changed here: n:k"}},
        {"what does not count greyed, not marked",
         "<r><Stamp>1</Stamp><v id=\"a\">1</v></r>",
         "<r><Stamp>2</Stamp><v id=\"b\">1</v></r>",
         "<r>\n  <Stamp>1</Stamp>\n  <v id=\"a\">1</v>\n</r>\n",
         "<r>\n  <Stamp>2</Stamp>\n  <v id=\"b\">1</v>\n</r>\n",
         {"greyed: <Stamp>1</Stamp>", "greyed: id=\"a\""},
         {"greyed: <Stamp>2</Stamp>", "greyed: id=\"b\""},
         {"//Stamp", "//@id"}},
        {"an ignored element longer on one side: the lines after it stay level",
         "<r><s><x/></s><u>1</u><v>2</v></r>",
         "<r><s/><u>1</u><v>3</v></r>",
         "<r>\n  <s>\n    <x/>\n  </s>\n  <u>1</u>\n  <v>2</v>\n</r>\n",
         "<r>\n  <s/>\n\n\n  <u>1</u>\n  <v>3</v>\n</r>\n",
         {"changed:   <v>2</v>", "changed here: 2", "greyed: <s>\n    <x/>\n  </s>"},
         {"gap: |", "changed:   <v>3</v>", "changed here: 3", "greyed: <s/>"},
         {"//s"}},
    };
    for (const auto& c : cases) {
        const SideBySideText text = aligned(c.first, c.second, c.ignored);
        EXPECT_EQ(text.first.text, c.firstText) << c.name;
        EXPECT_EQ(text.second.text, c.secondText) << c.name;
        EXPECT_EQ(text.first.text.count('\n'), text.second.text.count('\n')) << c.name;
        EXPECT_EQ(text.lineCount, text.first.text.count('\n')) << c.name;
        EXPECT_EQ(marksOf(text.first), c.firstMarks) << c.name;
        EXPECT_EQ(marksOf(text.second), c.secondMarks) << c.name;
    }
}

TEST(SideBySideText, EachDifferenceSelectsItsStartTagsOnTheSameAlignedLine) {
    QByteArray first = "<Response><Rows>", second = "<Response><Rows>";
    for (int i = 1; i <= 50; ++i) {
        const QByteArray row = "<Row><Id>" + QByteArray::number(i) + "</Id></Row>";
        if (i != 10)
            first += row; // the 10th only in the second
        second += i == 30 ? "<Row><Id>x</Id></Row>" : row;
    }
    first += "</Rows></Response>";
    second += "</Rows></Response>";
    const SideBySideText text = aligned(first, second);
    ASSERT_EQ(text.differences.size(), 2u);
    const auto lineOf = [](const QByteArray& t, qsizetype at) {
        return int(t.left(at).count('\n'));
    };
    // The extra row: its tag on the second side, where it would be on the first.
    const AlignedDifference& extra = text.differences[0];
    EXPECT_EQ(text.second.text.mid(extra.secondSelection.start, 5), "<Row>");
    EXPECT_EQ(lineOf(text.second.text, extra.secondSelection.start), extra.line);
    EXPECT_EQ(text.first.text.mid(extra.firstSelection.start, 5), "<Row>");
    // The changed id: the same line on both sides, below the gap the extra row left.
    const AlignedDifference& changed = text.differences[1];
    EXPECT_EQ(text.first.text.mid(changed.firstSelection.start, 4), "<Id>");
    EXPECT_EQ(lineOf(text.first.text, changed.firstSelection.start), changed.line);
    EXPECT_EQ(lineOf(text.second.text, changed.secondSelection.start), changed.line);
    EXPECT_EQ(text.first.text.mid(changed.firstSelection.start, 10), "<Id>30</Id");
    EXPECT_EQ(text.second.text.mid(changed.secondSelection.start, 9), "<Id>x</Id");
}

} // namespace
