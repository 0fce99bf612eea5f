// The comparison view: both documents side by side, the list of differences, and a difference chosen
// in the list selected in both documents.
#include "compare/view/CompareView.h"
#include "platform/ui/LargeTextView.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace qev;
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

} // namespace
