// The "History" page driven as a tester drives it, over a real history file and a real server: the
// list and its filters, an earlier call shown without touching the last send's files, "Send again",
// "Delete", "Clear history" and "Compare".
#include "HistoryWindow.h"

#include "compare/view/CompareView.h"
#include "platform/ui/BrowserView.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/Memo.h"
#include "support/AccessibleText.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace qev;
using namespace qev::test;
using history::HistoryStore;
using service::CallEnd;

namespace {

// Drives the history tab of the real window and checks both what the widgets show and what lies in
// the history file. The tests seed the file before attach(), so that ids and row order are known,
// or make a send through the window and wait for it to be recorded. Listing, loading an entry and
// comparing finish later than the click that starts them, so the tests wait on the model, the page
// or the comparison window before they read a result.
class HistoryPageTest : public HistoryWindow {
protected:
    // Three calls recorded before the window attaches its history: ids 1, 2, 3.
    void recordEarlierCalls() {
        // A store of its own, destroyed on return: the entries reach the window only through the
        // file, and the window must find them there.
        HistoryStore store(historyFile());
        store.record(sampleCall(CallEnd::Answer, QStringLiteral("Ljubljana"), 0, QStringLiteral("Poljubno")));
        store.record(sampleCall(CallEnd::Fault, QStringLiteral("Kranj"), 0, QStringLiteral("OrderStatus")));
        store.record(sampleCall(CallEnd::Answer, QStringLiteral("Koper"), 0, QStringLiteral("Shipment")));
    }
};

TEST_F(HistoryPageTest, TheListShowsCallsNewestFirstAndItsFiltersNarrowIt) {
    recordEarlierCalls();
    attach();
    EXPECT_EQ(pcResponse(*window)->tabText(4), QStringLiteral("History"));
    EXPECT_EQ(pcResponse(*window)->tabText(3), QStringLiteral("Request"));
    EXPECT_EQ(model()->rowCount(), 0) << "nothing is read before the page is chosen";
    showHistory();
    // An ASSERT, because the cell checks below count on these positions: row 0 is id 3 (Koper,
    // Shipment) and row 1 is id 2 (Kranj, the fault).
    ASSERT_EQ(listedIds(), (QList<qint64>{3, 2, 1}));
    const service::CallRecord sample = sampleCall(CallEnd::Answer);
    EXPECT_EQ(cell(0, historyview::HistoryTableModel::Page), QStringLiteral("Shipment"));
    EXPECT_EQ(cell(0, historyview::HistoryTableModel::Address), sample.address);
    EXPECT_EQ(cell(1, historyview::HistoryTableModel::Outcome), QStringLiteral("fault"));
    EXPECT_TRUE(cell(0, historyview::HistoryTableModel::Duration).endsWith(QStringLiteral(" ms")));
    EXPECT_FALSE(cell(0, historyview::HistoryTableModel::Time).isEmpty());

    struct Case {
        const char* text;
        int outcome; // index in the choice: 0 every outcome, 1 answer, 2 fault
        QList<qint64> listed;
    };
    // Matching ignores case: "koper" finds Koper. "k" finds Koper and Kranj but not Ljubljana,
    // which has no k; with outcome 2 only the fault from Kranj is left. The last case goes back to
    // no filter after an empty result, so the full list must return.
    const Case cases[] = {
        {"koper", 0, {3}}, {"k", 0, {3, 2}},  {"k", 2, {2}},
        {"", 1, {3, 1}},   {"nikjer", 0, {}}, {"", 0, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        page()->outcomeChoice()->setCurrentIndex(c.outcome);
        // keyClicks adds to what the box holds, so the text of the case before must go first. For
        // the cases with an empty text this is the only edit.
        page()->filterBox()->clear();
        QTest::keyClicks(page()->filterBox(), QString::fromUtf8(c.text));
        waitForList();
        EXPECT_EQ(listedIds(), c.listed);
    }
}

// Makes one real send, keeps the bytes of its two files, then shows a seeded entry and compares
// the files with those bytes. The entry must therefore be rendered somewhere else, and without a
// second request.
TEST_F(HistoryPageTest, AnEntryChosenIsShownAsAnEarlierCallAndTheLastSendsFilesStay) {
    recordEarlierCalls();
    attach();
    mCustom(*window)->setText(QStringLiteral("<Now/>"));
    sendAndWait();
    const QByteArray tmpXml = readFile(path("tmp.xml"));
    const QByteArray tmpHtml = readFile(path("tmp.html"));
    ASSERT_TRUE(tmpXml.contains("accepted"));
    showHistory();
    waitForRows(4); // the send just made on top
    selectIds({2}); // the fault from Kranj
    // The entry is loaded after the selection returns. The mark is the sign that it is shown; the
    // memos and browsers below are read without another wait.
    ASSERT_TRUE(QTest::qWaitFor([this] { return page()->shownMark()->isVisible(); }, 10000));
    EXPECT_TRUE(page()->shownMark()->text().startsWith(QStringLiteral("Earlier call #2 of ")))
        << page()->shownMark()->text().toStdString();
    EXPECT_TRUE(memoResponse(*window)->text().contains(QStringLiteral("Kranj")));
    EXPECT_TRUE(memoRequest(*window)->text().startsWith(QStringLiteral("<soap:Envelope>request")));
    // The addresses the two browsers really show lead to the files of the earlier call, wherever
    // the page has put them.
    const QString shownXml = wbXML(*window)->url().toLocalFile();
    const QString shownHtml = wbHTML(*window)->url().toLocalFile();
    EXPECT_TRUE(readFile(shownXml).contains("Kranj"));
    EXPECT_TRUE(readFile(shownHtml).startsWith("<html><body><p>V1:"))
        << "rendered with the current stylesheet";
    EXPECT_TRUE(readFile(shownHtml).contains("Kranj"));
    EXPECT_FALSE(shownXml.startsWith(dir.path()));
    EXPECT_EQ(readFile(path("tmp.xml")), tmpXml);
    EXPECT_EQ(readFile(path("tmp.html")), tmpHtml);
    EXPECT_EQ(server.requests().size(), 1u) << "nothing is sent";

    // A send shows its own call again.
    sendAndWait();
    EXPECT_FALSE(page()->shownMark()->isVisible());
}

TEST_F(HistoryPageTest, OpenInPoljubnoPutsTheRequestOnPoljubno) {
    recordEarlierCalls();
    attach();
    // With no request page chosen and another text in the memo, page 0 and the recorded request
    // can only come from the button.
    pcRequest(*window)->setActivePageIndex(-1);
    mCustom(*window)->setText(QStringLiteral("<Other/>"));
    showHistory();
    // Row 2 is the oldest entry, id 1.
    select(2);
    click(page()->btnOpenInPoljubno());
    ASSERT_TRUE(QTest::qWaitFor([this] { return pcRequest(*window)->activePageIndex() == 0; }, 10000));
    EXPECT_EQ(mCustom(*window)->text(), sampleCall(CallEnd::Answer).requestText);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HistoryPageTest, SendAgainSendsTheEntryToItsAddressAtOnceAsANewCall) {
    {
        // Seeded here and not by recordEarlierCalls(), because the entry must carry the address of
        // the test's server to be sendable. The inner scope ends the store before the window
        // attaches.
        HistoryStore store(historyFile());
        store.record(sampleCall(CallEnd::Answer, QStringLiteral("Ljubljana"), 0,
                                QStringLiteral("OrderStatus"), server.url()));
    }
    attach();
    // The window points elsewhere and shows another request: the entry's own are sent.
    eServer(*window)->setText(QStringLiteral("http://127.0.0.1:1/soap/DUvoRuvozu"));
    mCustom(*window)->setText(QStringLiteral("<Other/>"));
    showHistory();
    select(0);
    click(page()->btnSendAgain());
    // The seeded entry and the new call. The new one is on top, so row 0 below is the resend and
    // not the entry it came from.
    waitForRows(2);
    ASSERT_EQ(server.requests().size(), 1u);
    // The letters outside ASCII must arrive as the same bytes, after a trip through the history
    // file and the request.
    EXPECT_NE(server.requests().front().body.find("Pošlji čez žico"), std::string::npos)
        << server.requests().front().body;
    EXPECT_EQ(cell(0, historyview::HistoryTableModel::Page), QStringLiteral("OrderStatus"));
    EXPECT_EQ(cell(0, historyview::HistoryTableModel::Address), server.url());
    EXPECT_EQ(model()->entryAt(0)->end, CallEnd::Answer);
    EXPECT_TRUE(memoResponse(*window)->text().contains(QStringLiteral("accepted")));
    EXPECT_EQ(mCustom(*window)->text(), QStringLiteral("<Other/>"))
        << "the request pages are left as they were";
}

TEST_F(HistoryPageTest, DeleteAndClearRemoveEntriesAndClearAsksOnce) {
    recordEarlierCalls();
    attach();
    showHistory();
    // Row 1 of 3, 2, 1 is id 2. The others keep their ids, so 3 and 1 are left.
    select(1);
    click(page()->btnDelete());
    ASSERT_TRUE(QTest::qWaitFor([this] { return model()->rowCount() == 2; }, 10000));
    EXPECT_EQ(listedIds(), (QList<qint64>{3, 1}));
    // A fresh store reads the file itself, which shows that the entry is gone there and not just
    // from the list.
    EXPECT_FALSE(HistoryStore(historyFile()).call(2));

    prompter.yesNoAnswers = {false};
    click(page()->btnClear());
    EXPECT_EQ(prompter.questions.size(), 1);
    // Gives events queued by the click a chance to run, so that a removal started in spite of the
    // No would show in the next check.
    QTest::qWait(0);
    EXPECT_EQ(HistoryStore(historyFile()).page({}, 0, 10).size(), 2) << "No keeps the history";

    prompter.yesNoAnswers = {true};
    click(page()->btnClear());
    // The prompter keeps the questions of both clicks, so 2 means that the second click asked once
    // as well.
    EXPECT_EQ(prompter.questions.size(), 2);
    // An empty model that is still listing does not count: rows could yet arrive.
    ASSERT_TRUE(QTest::qWaitFor([this] { return model()->rowCount() == 0 && !model()->listing(); }, 10000));
    EXPECT_TRUE(HistoryStore(historyFile()).page({}, 0, 10).isEmpty());
}

TEST_F(HistoryPageTest, CompareShowsTheDifferencesOfTwoEntriesOrOfOneAndTheLastAnswer) {
    recordEarlierCalls();
    attach();
    mCustom(*window)->setText(QStringLiteral("<Now/>"));
    sendAndWait();
    showHistory();
    waitForRows(4);
    // Clicks "Compare" and looks for the result among the top-level windows, since the page hands
    // out no pointer to it. Returns null after the time-out; callers must ASSERT on it before use,
    // because an ASSERT cannot be used inside a lambda that returns a value.
    const auto compareAndWait = [&]() -> compare::CompareView* {
        click(page()->btnCompare());
        // The variable may share its name with the namespace: before :: only namespaces and types
        // are looked up, so compare::CompareView below still resolves.
        compare::CompareView* compare = nullptr;
        const auto opened = [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* view = qobject_cast<compare::CompareView*>(widget); view && view->isVisible())
                    compare = view;
            // The window can be up while the comparison still runs; its list is complete only once
            // comparing() is false.
            return compare != nullptr && !compare->comparing();
        };
        EXPECT_TRUE(QTest::qWaitFor(opened, 10000)) << "no comparison shown";
        return compare;
    };
    // Flattens each top-level row to its columns joined by " | ", so that a whole difference can
    // be compared as one string: path, kind, left text, right text.
    const auto differences = [](compare::CompareView* view) {
        QStringList rows;
        auto* list = view->findChild<QTreeWidget*>(QStringLiteral("lvDifferences"));
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QStringList columns;
            for (int c = 0; c < list->columnCount(); ++c)
                columns << list->topLevelItem(i)->text(c);
            rows << columns.join(QStringLiteral(" | "));
        }
        return rows;
    };

    // Two entries: the older on the left.
    selectIds({3, 1});
    compare::CompareView* compare = compareAndWait();
    ASSERT_TRUE(compare);
    // Id 3 was selected first, yet Ljubljana of id 1 stands on the left: age decides the side, not
    // the order of selection.
    EXPECT_EQ(differences(compare),
              QStringList{"/Response/Row/City | changed text | \"Ljubljana\" | \"Koper\""});
    EXPECT_TRUE(compare->windowTitle().startsWith(QStringLiteral("Compare #1 of ")));
    compare->close();
    // Lets the closing finish before the next search, which skips views that are not visible and
    // so cannot return this one.
    QTest::qWait(0);

    // One entry and the last answer.
    selectIds({3});
    // The last answer is the one from the send at the top of the test; without that send there
    // would be nothing to compare a single entry with.
    compare = compareAndWait();
    ASSERT_TRUE(compare);
    EXPECT_TRUE(compare->windowTitle().endsWith(QStringLiteral("with the last answer")));
    EXPECT_FALSE(differences(compare).isEmpty());
    EXPECT_TRUE(differences(compare).first().startsWith(QStringLiteral("/Response/")))
        << differences(compare).first().toStdString();
    compare->close();
}

// The comparison as the page opens it, read as a screen reader reads it: both answers laid out alike,
// the changed text marked on both sides, and the difference walked to.
TEST_F(HistoryPageTest, CompareShowsBothAnswersLaidOutWithTheDifferenceMarked) {
    recordEarlierCalls();
    attach();
    showHistory();
    waitForRows(3);
    selectIds({3, 1});
    click(page()->btnCompare());
    compare::CompareView* compare = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* view = qobject_cast<compare::CompareView*>(widget); view && view->isVisible())
                    compare = view;
            return compare != nullptr && !compare->comparing();
        },
        10000));
    auto* first = compare->findChild<ui::LargeTextView*>(QStringLiteral("MemoFirstDocument"));
    auto* second = compare->findChild<ui::LargeTextView*>(QStringLiteral("MemoSecondDocument"));
    // Both answers differ only in the city, so one template serves for both.
    const QString laidOut = QStringLiteral("<Response>\n  <Row>\n    <City>%1</City>\n    <Pad/>\n  </Row>\n"
                                           "</Response>\n");
    EXPECT_EQ(accessibleText(first), laidOut.arg(QStringLiteral("Ljubljana")));
    EXPECT_EQ(accessibleText(second), laidOut.arg(QStringLiteral("Koper")));
    // The offset is 23: 11 characters for the first line, 8 for the second and 4 of indentation.
    // Adding the 6 of "<City>" gives 29, the first letter of the city. The text before it is the
    // same on both sides, so the offset holds for the second memo too.
    const int city = int(accessibleText(first).indexOf(QStringLiteral("<City>")));
    EXPECT_TRUE(accessibleAttributesAt(first, city).contains(QStringLiteral("mark:changed")));
    EXPECT_TRUE(accessibleAttributesAt(first, city + 6).contains(QStringLiteral("text-underline-style")));
    EXPECT_TRUE(accessibleAttributesAt(second, city + 6).contains(QStringLiteral("text-underline-style")));
    // Text outside the difference carries no attributes at all.
    EXPECT_EQ(accessibleAttributesAt(first, 0), QString());

    auto* counter = compare->findChild<QLabel*>(QStringLiteral("lblDifferenceCounter"));
    EXPECT_EQ(counter->text(), QStringLiteral("1 difference"));
    // One click moves both memos: each selects the start tag of the changed element, and the
    // counter goes from the total to the position.
    click(compare->findChild<QPushButton*>(QStringLiteral("btnNextDifference")));
    EXPECT_EQ(counter->text(), QStringLiteral("1 of 1"));
    EXPECT_EQ(first->selectedText(), QStringLiteral("<City>"));
    EXPECT_EQ(second->selectedText(), QStringLiteral("<City>"));
    EXPECT_EQ(accessibleDescription(second), QStringLiteral("changed text: /Response/Row/City"));
    compare->close();
}

} // namespace
