// "Save as test case…" on the last call and on a history entry: the three files of the case, the
// question before a case is replaced, a name that cannot name a case.
#include "SuiteWindow.h"

#include "historyview/HistoryTableModel.h"
#include "platform/ui/Memo.h"
#include "service/ResponseDisplay.h"
#include "suiteview/CaseRecording.h"

#include <QFile>
#include <QStatusBar>

using namespace qev;
using namespace qev::test;

namespace {

// Drives the real window: a call is sent, its save button is pressed and the prompter gives the
// answers a user would give in the dialogs.
class SaveAsTestCaseTest : public SuiteWindow {
protected:
    // Returns once the call has ended, so that the next step finds its request and answer in
    // place. A failed ASSERT leaves this helper only, not the test that called it.
    void send(const char* value) {
        mCustom(*window)->setText(
            QStringLiteral("<Ping><Value>%1</Value></Ping>").arg(QLatin1String(value)));
        click(btnRequest(*window));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->callRunning(); }, 60000));
    }
    // Waits until the case's files are written, as the status bar then says.
    void waitForSave() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return statusBar1(*window)->currentMessage().startsWith(
                    QStringLiteral("Saved the test case"));
            },
            10000))
            << "the case was not written";
        // Cleared so that the next wait cannot be satisfied by the message of this save.
        statusBar1(*window)->clearMessage();
    }
};

// A case is named by what is left when the known ending is taken off, whichever of its files was
// picked. Only the ending goes: order.v2.request.xml gives order.v2, not order. Nothing is left of
// .request.xml, so it gives no case.
TEST(CaseOfFile, TheChosenFileGivesTheSuiteAndTheName) {
    const struct {
        const char* path;
        const char* folder; // nullptr: no case
        const char* name;
    } cases[] = {
        {"/s/t/order.request.xml", "/s/t", "order"},
        {"/s/t/order.expected.xml", "/s/t", "order"},
        {"/s/t/order.xml", "/s/t", "order"},
        {"/s/t/order", "/s/t", "order"},
        {"/s/t/order.v2.request.xml", "/s/t", "order.v2"},
        {"/s/t/.request.xml", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto testCase = suiteview::caseOfFile(QString::fromUtf8(c.path));
        if (!c.folder) {
            EXPECT_FALSE(testCase) << c.path;
            continue;
        }
        // Fatal, because the lines below dereference the result.
        ASSERT_TRUE(testCase) << c.path;
        EXPECT_EQ(testCase->folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(testCase->name, QString::fromUtf8(c.name)) << c.path;
    }
}

// Takes one case through its life: saved for the first time, kept when the question is answered
// with No, replaced when it is answered with Yes, and at last a name that is turned down.
TEST_F(SaveAsTestCaseTest, TheLastCallBecomesACaseOfTheSuiteAndReplacingOneAsksFirst) {
    const QString suite = path("kept");
    QDir().mkpath(suite);
    openSuite(suite);
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_FALSE(page()->btnSaveCase()->isEnabled()); // no call yet

    send("7");
    ASSERT_TRUE(page()->btnSaveCase()->isEnabled());
    const QString base = suite + QStringLiteral("/ping");
    // Answers are queued before the click, since the click is what opens the dialog and uses them
    // up.
    prompter.answerNextDialog(base + QStringLiteral(".request.xml"));
    QSignalSpy listed(page(), &suiteview::SuitePage::listed);
    click(page()->btnSaveCase());
    waitForSave();
    EXPECT_EQ(prompter.dialogs.back().folder, suite); // starts in the suite open
    EXPECT_EQ(prompter.dialogs.back().filter, suiteview::caseFileFilter());
    EXPECT_EQ(readFile(base + QStringLiteral(".request.xml")), QByteArray("<Ping><Value>7</Value></Ping>"));
    // The expected document is a byte for byte copy of the answer file of the last call.
    EXPECT_EQ(readFile(base + QStringLiteral(".expected.xml")),
              readFile(service::ResponseDisplay::answerFile()));
    EXPECT_EQ(readFile(base + QStringLiteral(".checks")), QByteArray());
    // A case of the suite shown joins its list.
    ASSERT_TRUE(listed.wait(10000));
    // Read only after the suite has been listed again, because the row comes from the folder and
    // not from the save itself.
    ASSERT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(model()->caseAt(0).name, QStringLiteral("ping"));

    // The same name again: No keeps the case as it is, Yes replaces it.
    send("8");
    // The file dialog comes first and the question second, so both answers are queued before the
    // click.
    prompter.answerNextDialog(base + QStringLiteral(".request.xml"));
    prompter.yesNoAnswers.push_back(false);
    click(page()->btnSaveCase());
    ASSERT_EQ(prompter.questions.size(), 1);
    EXPECT_TRUE(prompter.questions.first().contains(QStringLiteral("ping")))
        << prompter.questions.first().toStdString();
    // The window has already shown the answer to 8 by now, so a 7 in the file proves that No left
    // the case alone.
    EXPECT_EQ(elementText(base + QStringLiteral(".expected.xml"), "Value"), QStringLiteral("7"));
    prompter.answerNextDialog(base + QStringLiteral(".request.xml"));
    prompter.yesNoAnswers.push_back(true);
    click(page()->btnSaveCase());
    waitForSave();
    EXPECT_EQ(readFile(base + QStringLiteral(".request.xml")), QByteArray("<Ping><Value>8</Value></Ping>"));

    // A name that cannot name a case writes nothing.
    prompter.answerNextDialog(suite + QStringLiteral("/.hidden"));
    click(page()->btnSaveCase());
    // The refusal is an error message, and neither of the two files may be left behind.
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_FALSE(QFile::exists(suite + QStringLiteral("/.hidden.request.xml")));
    EXPECT_FALSE(QFile::exists(suite + QStringLiteral("/.hidden.expected.xml")));
}

// The entry chosen is deliberately not the last call: the request saved must hold 3, where the
// last call sent 4.
TEST_F(SaveAsTestCaseTest, AHistoryEntryBecomesACase) {
    send("3");
    send("4");
    pcResponse(*window)->setCurrentWidget(history->page());
    // Recording goes on after the call has ended, so the test waits for it before it looks at the
    // model.
    history->waitUntilRecorded();
    historyview::HistoryTableModel* calls = history->page()->model();
    // The row count alone is not enough: the entry of the second row must be available too, since
    // it is the one selected below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls->rowCount() == 2 && calls->entryAt(1); }, 10000));
    // The button is handed out by the suite side but sits on the history page, as the parent check
    // shows.
    QPushButton* button = suites->historyButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parentWidget(), history->page());

    // Nothing chosen: said, nothing asked.
    history->page()->table()->clearSelection();
    click(button);
    EXPECT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.dialogs.empty());

    // The newest call is listed first, so row 1 is the one that sent 3.
    history->page()->table()->selectRow(1); // the older call
    const QString base = path("from-history/three");
    prompter.answerNextDialog(base + QStringLiteral(".request.xml"));
    click(button);
    waitForSave();
    EXPECT_EQ(readFile(base + QStringLiteral(".request.xml")), QByteArray("<Ping><Value>3</Value></Ping>"));
    EXPECT_EQ(elementText(base + QStringLiteral(".expected.xml"), "Status"), QStringLiteral("OK"));
    EXPECT_EQ(readFile(base + QStringLiteral(".checks")), QByteArray());
}

} // namespace
