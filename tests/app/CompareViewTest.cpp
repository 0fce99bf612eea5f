// The comparison view: both documents side by side, laid out alike and aligned line for line, the
// list of differences, every difference marked on both sides and in their scroll bars, a difference
// chosen in the list (or with F8 and Shift+F8) selected in both documents, the sides scrolling together.
#include "compare/view/CompareView.h"
#include "compare/view/ScrollBarMarks.h"
#include "platform/ui/LargeTextView.h"
#include "support/AccessibleText.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace qev;
using namespace qev::test;
using qev::compare::CompareView;

namespace {

QByteArray rows(int count, int changed) {
    QByteArray xml = "<Response><Rows>";
    for (int i = 1; i <= count; ++i)
        xml += "<Row><Id>" + QByteArray::number(i) + "</Id><Amount>" +
               QByteArray::number(i == changed ? 0 : i) + "</Amount></Row>";
    return xml + "</Rows></Response>";
}

struct Shown {
    QString status;
    QStringList rows; // each row's columns, joined by " | "
};

Shown shown(CompareView& view) {
    Shown out;
    out.status = view.findChild<QLabel*>(QStringLiteral("lblCompareStatus"))->text();
    auto* list = view.findChild<QTreeWidget*>(QStringLiteral("lvDifferences"));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList columns;
        for (int c = 0; c < list->columnCount(); ++c)
            columns << list->topLevelItem(i)->text(c);
        out.rows << columns.join(QStringLiteral(" | "));
    }
    return out;
}

bool waitForComparison(CompareView& view, QSignalSpy& spy) {
    return view.comparing() ? spy.wait(60000) : !spy.isEmpty();
}

void click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

TEST(CompareView, ListsTheDifferencesAndSelectsTheChosenOneInBothDocuments) {
    CompareView view;
    view.resize(1000, 700);
    view.show();
    QSignalSpy compared(&view, &CompareView::compared);
    // The first in windows-1250 over several lines, the second one line of UTF-8.
    const QByteArray first =
        "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<Response>\n  <Name>\x9A"
        "ef</Name>\n  <Rows>\n    <Row><Amount>1</Amount></Row>\n    <Row><Amount>2</Amount>"
        "</Row>\n  </Rows>\n</Response>\n";
    const QByteArray second = "<Response><Name>\xC5\xA1"
                              "ef</Name><Rows><Row><Amount>1</Amount></Row><Row><Amount>3"
                              "</Amount></Row><Row/></Rows></Response>";
    view.compare({QStringLiteral("10:15:02"), first}, {QStringLiteral("last answer"), second});
    ASSERT_TRUE(waitForComparison(view, compared));
    const Shown result = shown(view);
    EXPECT_EQ(result.status, QStringLiteral("2 differences"));
    EXPECT_EQ(result.rows, (QStringList{"/Response/Rows/Row[2]/Amount | changed text | \"2\" | \"3\"",
                                        "/Response/Rows/Row[3] | extra element | (none) | \"<Row/>\""}));
    auto* list = view.findChild<QTreeWidget*>(QStringLiteral("lvDifferences"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("10:15:02"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("lblSecondDocument"))->text(),
              QStringLiteral("last answer"));

    auto* firstText = view.findChild<ui::LargeTextView*>(QStringLiteral("MemoFirstDocument"));
    auto* secondText = view.findChild<ui::LargeTextView*>(QStringLiteral("MemoSecondDocument"));
    EXPECT_TRUE(firstText->text().contains(QStringLiteral("<Name>šef</Name>")));
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(firstText->selectedText(), QStringLiteral("<Amount>"));
    EXPECT_EQ(secondText->selectedText(), QStringLiteral("<Amount>"));
    EXPECT_EQ(firstText->bytes().sliced(firstText->selectionStart()).first(9), "<Amount>2");
    EXPECT_EQ(secondText->bytes().sliced(secondText->selectionStart()).first(9), "<Amount>3");
    // Extra in the second: the first shows where it would be, its parent there.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(secondText->selectedText(), QStringLiteral("<Row/>"));
    EXPECT_EQ(firstText->selectedText(), QStringLiteral("<Rows>"));
}

TEST(CompareView, SaysWhichDocumentIsNoXml) {
    CompareView view;
    QSignalSpy compared(&view, &CompareView::compared);
    view.compare({QStringLiteral("a"), "<a/>"}, {QStringLiteral("b"), "<a><b></a>"});
    ASSERT_TRUE(waitForComparison(view, compared));
    const Shown result = shown(view);
    EXPECT_TRUE(result.status.startsWith(QStringLiteral("The second document cannot be compared: b: line 1")))
        << result.status.toStdString();
    EXPECT_TRUE(result.rows.isEmpty());
}

// A comparison still under way is given up by the next one and by the view's end.
TEST(CompareView, GivesUpAComparisonUnderWay) {
    const QByteArray large = rows(20000, 0);
    CompareView view;
    QSignalSpy compared(&view, &CompareView::compared);
    view.compare({QStringLiteral("a"), large}, {QStringLiteral("b"), rows(20000, 7)});
    view.compare({QStringLiteral("a"), rows(3, 0)}, {QStringLiteral("b"), rows(3, 2)});
    ASSERT_TRUE(waitForComparison(view, compared));
    QCoreApplication::processEvents();
    EXPECT_EQ(compared.count(), 1);
    EXPECT_EQ(shown(view).rows, QStringList{"/Response/Rows/Row[2]/Amount | changed text | \"2\" | \"0\""});

    auto doomed = std::make_unique<CompareView>();
    doomed->compare({QStringLiteral("a"), large}, {QStringLiteral("b"), rows(20000, 7)});
    doomed.reset();
    QCoreApplication::processEvents();
}

// Forty rows; the second answer lacks row 12, changes the amount of row 25 and adds a row after row 33.
QByteArray fortyRows(bool second) {
    QByteArray xml = "<Response><Rows>";
    for (int i = 1; i <= 40; ++i) {
        if (second && i == 12)
            continue;
        xml += "<Row n=\"" + QByteArray::number(i) + "\"><Id>" + QByteArray::number(i) + "</Id><Amount>" +
               QByteArray::number(second && i == 25 ? 0 : i) + "</Amount></Row>";
        if (second && i == 33)
            xml += "<Row n=\"new\"><Id>x</Id><Amount>1</Amount></Row>";
    }
    return xml + "</Rows></Response>";
}

struct ShownSides {
    ui::LargeTextView* first;
    ui::LargeTextView* second;
    QStringList firstLines; // as read through the accessible text interface
    QStringList secondLines;
};

ShownSides sidesOf(CompareView& view) {
    ShownSides sides;
    sides.first = view.findChild<ui::LargeTextView*>(QStringLiteral("MemoFirstDocument"));
    sides.second = view.findChild<ui::LargeTextView*>(QStringLiteral("MemoSecondDocument"));
    sides.firstLines = accessibleText(sides.first).split(u'\n');
    sides.secondLines = accessibleText(sides.second).split(u'\n');
    return sides;
}

// The character where a line starts, past its indentation.
int characterOf(const QStringList& lines, int line) {
    int at = 0;
    for (int i = 0; i < line; ++i)
        at += int(lines[i].size()) + 1;
    return at + int(lines[line].size() - lines[line].trimmed().size());
}

// The line shown at the top of a side, counted in its text.
int topLine(ui::LargeTextView* view) {
    return int(view->bytes().first(view->topOffset()).count('\n'));
}

TEST(CompareView, ShowsBothDocumentsAlignedWithEveryDifferenceMarked) {
    CompareView view;
    view.resize(1000, 700);
    view.show();
    QSignalSpy compared(&view, &CompareView::compared);
    view.compare({QStringLiteral("before"), fortyRows(false)}, {QStringLiteral("after"), fortyRows(true)});
    ASSERT_TRUE(waitForComparison(view, compared));
    ASSERT_EQ(shown(view).rows.size(), 3);
    const ShownSides sides = sidesOf(view);
    // One element a line on both sides, line n beside line n.
    ASSERT_EQ(sides.firstLines.size(), sides.secondLines.size());
    EXPECT_EQ(sides.firstLines.mid(0, 3), (QStringList{"<Response>", "  <Rows>", "    <Row n=\"1\">"}));
    const int missing = int(sides.firstLines.indexOf(QStringLiteral("    <Row n=\"12\">")));
    const int changed = int(sides.firstLines.indexOf(QStringLiteral("      <Amount>25</Amount>")));
    const int extra = int(sides.secondLines.indexOf(QStringLiteral("    <Row n=\"new\">")));
    ASSERT_GT(missing, 0);
    ASSERT_GT(changed, missing);
    ASSERT_GT(extra, changed);
    EXPECT_EQ(sides.secondLines[missing], QString()); // the gap for row 12
    EXPECT_EQ(sides.secondLines[missing + 4], QStringLiteral("    <Row n=\"13\">"));
    EXPECT_EQ(sides.firstLines[missing + 4], QStringLiteral("    <Row n=\"13\">"));
    EXPECT_EQ(sides.secondLines[changed], QStringLiteral("      <Amount>0</Amount>"));
    EXPECT_EQ(sides.firstLines[extra], QString());
    EXPECT_EQ(sides.firstLines[extra + 4], sides.secondLines[extra + 4]);

    // The marks, as a screen reader finds them among the text's attributes.
    const auto marksAt = [](ui::LargeTextView* side, const QStringList& lines, int line, int column = 0) {
        return accessibleAttributesAt(side, characterOf(lines, line) + column);
    };
    EXPECT_TRUE(
        marksAt(sides.first, sides.firstLines, missing).contains(QStringLiteral("mark:only in the first")));
    EXPECT_TRUE(marksAt(sides.first, sides.firstLines, missing + 3)
                    .contains(QStringLiteral("mark:only in the first")));
    EXPECT_TRUE(marksAt(sides.second, sides.secondLines, missing).contains(QStringLiteral("mark:gap")));
    EXPECT_TRUE(marksAt(sides.second, sides.secondLines, extra + 1)
                    .contains(QStringLiteral("mark:only in the second")));
    EXPECT_TRUE(marksAt(sides.first, sides.firstLines, extra).contains(QStringLiteral("mark:gap")));
    // The changed amount: its line, and the value within it underlined.
    const QString amountLine = marksAt(sides.second, sides.secondLines, changed);
    const QString amountValue = marksAt(sides.second, sides.secondLines, changed, 8);
    EXPECT_TRUE(amountLine.contains(QStringLiteral("mark:changed"))) << amountLine.toStdString();
    EXPECT_FALSE(amountLine.contains(QStringLiteral("text-underline")));
    EXPECT_TRUE(amountValue.contains(QStringLiteral("text-underline-style:solid")))
        << amountValue.toStdString();
    // A line that is the same on both sides carries no mark.
    EXPECT_EQ(marksAt(sides.first, sides.firstLines, 2), QString());

    // One marker a difference in each side's scroll bar, in the order of the lines.
    for (ui::LargeTextView* side : {sides.first, sides.second}) {
        auto* markers = side->verticalScrollBar()->findChild<compare::ScrollBarMarks*>();
        ASSERT_NE(markers, nullptr);
        ASSERT_EQ(markers->markers().size(), 3u);
        EXPECT_NEAR(markers->markers()[0].at, double(missing) / sides.firstLines.size(), 0.01);
        EXPECT_LT(markers->markers()[1].at, markers->markers()[2].at);
        EXPECT_NE(markers->markers()[0].colour, markers->markers()[1].colour);
    }
}

TEST(CompareView, WalksTheDifferencesWithTheSidesInStep) {
    CompareView view;
    view.resize(1000, 500);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QSignalSpy compared(&view, &CompareView::compared);
    view.compare({QStringLiteral("before"), fortyRows(false)}, {QStringLiteral("after"), fortyRows(true)});
    ASSERT_TRUE(waitForComparison(view, compared));
    const ShownSides sides = sidesOf(view);
    auto* counter = view.findChild<QLabel*>(QStringLiteral("lblDifferenceCounter"));
    auto* next = view.findChild<QPushButton*>(QStringLiteral("btnNextDifference"));
    auto* previous = view.findChild<QPushButton*>(QStringLiteral("btnPreviousDifference"));
    EXPECT_EQ(counter->text(), QStringLiteral("3 differences"));
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(previous->isEnabled());

    sides.first->setFocus();
    QTest::keyClick(sides.first, Qt::Key_F8);
    EXPECT_EQ(counter->text(), QStringLiteral("1 of 3"));
    QTest::keyClick(sides.first, Qt::Key_F8);
    EXPECT_EQ(counter->text(), QStringLiteral("2 of 3"));
    // The changed amount selected on both sides, on the same line, both sides showing the same lines.
    EXPECT_EQ(sides.first->selectedText(), QStringLiteral("<Amount>"));
    EXPECT_EQ(sides.second->selectedText(), QStringLiteral("<Amount>"));
    const int changed = int(sides.firstLines.indexOf(QStringLiteral("      <Amount>25</Amount>")));
    EXPECT_EQ(int(sides.first->bytes().first(sides.first->selectionStart()).count('\n')), changed);
    EXPECT_EQ(int(sides.second->bytes().first(sides.second->selectionStart()).count('\n')), changed);
    EXPECT_GT(topLine(sides.first), 0);
    EXPECT_EQ(topLine(sides.first), topLine(sides.second));
    EXPECT_LE(topLine(sides.first), changed);
    EXPECT_GT(topLine(sides.first) + sides.first->visibleRowCount(), changed);
    // Said in words: the kind and the path, on both sides and in the list.
    const QString description = QStringLiteral("changed text: /Response/Rows/Row[25]/Amount");
    EXPECT_EQ(accessibleDescription(sides.first), description);
    EXPECT_EQ(accessibleDescription(sides.second), description);
    EXPECT_EQ(accessibleDescription(view.findChild<QTreeWidget*>(QStringLiteral("lvDifferences"))),
              description);

    click(next);
    EXPECT_EQ(counter->text(), QStringLiteral("3 of 3"));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(sides.second->selectedText(), QStringLiteral("<Row n=\"new\">"));
    EXPECT_EQ(accessibleDescription(sides.first),
              QStringLiteral("extra element: ") +
                  view.findChild<QTreeWidget*>(QStringLiteral("lvDifferences"))->topLevelItem(2)->text(0));
    QTest::keyClick(sides.second, Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(counter->text(), QStringLiteral("2 of 3"));
    click(previous);
    EXPECT_EQ(counter->text(), QStringLiteral("1 of 3"));
    EXPECT_FALSE(previous->isEnabled());

    // Scrolling either side scrolls the other to the same line.
    sides.first->verticalScrollBar()->setValue(sides.first->verticalScrollBar()->value() + 17);
    EXPECT_EQ(topLine(sides.second), topLine(sides.first));
    sides.second->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(topLine(sides.first), topLine(sides.second));
    sides.second->verticalScrollBar()->setValue(0);
    EXPECT_EQ(topLine(sides.first), 0);
}

} // namespace
