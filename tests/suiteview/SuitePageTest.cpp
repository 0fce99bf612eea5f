// A suite opened and run from the "Suite" page against the demo service: a line per case with its
// verdict, the comparison view of a failed case, "Accept", a run given up, the folder remembered.
#include "SuiteWindow.h"

#include "compare/view/CompareView.h"
#include "platform/ui/LargeTextView.h"
#include "support/AccessibleText.h"
#include "support/StallingServers.h"

#include <QRegularExpression>
#include <QSpinBox>
#include <QTreeWidget>

using namespace qev;
using namespace qev::test;

namespace {

// The request of every case here. It sends the value 1, so an expected document made with
// echoOf("1") matches and one made with echoOf("2") differs in one place.
const char* const kPing = "<Ping><Value>1</Value></Ping>";
// Without this line each case would fail by its time stamp, since the stored document cannot have
// the stamp of a later answer.
const char* const kIgnoreTime = "# the demo stamps each answer\nignore //Timestamp\n";

class SuitePageTest : public SuiteWindow {
protected:
    // same passes, changed fails by one value, missing has no expected document.
    QString mixedSuite() {
        // Gives one case for each verdict, PASS, FAIL and ERROR, and returns the folder so that a
        // test can look at the files afterwards.
        const QString suite = path("regression");
        writeCase(suite, "same", kPing, echoOf("1"), kIgnoreTime);
        writeCase(suite, "changed", kPing, echoOf("2"), kIgnoreTime);
        writeCase(suite, "missing", kPing, nullptr);
        return suite;
    }
    // The comparison views opened so far, once each has compared.
    QList<compare::CompareView*> compareViews(qsizetype count) {
        QList<compare::CompareView*> views;
        // ASSERT_TRUE returns without a value, which a function with a return type does not allow,
        // so it stands in a lambda that is called on the spot. After a timeout the views seen last
        // are still returned, and callers check how many there are.
        [&] {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    views = window->findChildren<compare::CompareView*>();
                    // Both conditions matter: a view exists before its comparison is finished, and
                    // its list of differences can be read only after that.
                    return views.size() == count &&
                           std::none_of(views.begin(), views.end(), [](auto* v) { return v->comparing(); });
                },
                30000))
                << "comparison views: " << views.size();
        }();
        return views;
    }
    // Three cases, one at a time, to a server that holds its answer: the run is held in its first call.
    void startHeldRun(StallingHttpServer& stalling) {
        const QString suite = path("held");
        for (const char* name : {"a", "b", "c"})
            writeCase(suite, name, kPing, echoOf("1"));
        eServer(*window)->setText(stalling.url());
        // With one call at a time, a is held at the server while b and c wait, so the tests can
        // tell a call given up from a case never started.
        page()->parallelBox()->setValue(1);
        openSuite(suite);
        click(page()->btnRun());
        // When this fails only the helper returns. A test that needs the held run therefore asks
        // HasFatalFailure() next.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stalling.requests() > 0; }, 10000));
    }
};

// Follows the page from a suite that is only listed to one that has been run, and checks what each
// line and the totals say in both states.
TEST_F(SuitePageTest, ARunListsEveryCaseWithItsVerdictTimeFirstDifferenceAndTheTotals) {
    openSuite(mixedSuite());
    EXPECT_TRUE(page()->folderLabel()->text().startsWith(QStringLiteral("<b>regression</b>")))
        << page()->folderLabel()->text().toStdString();
    ASSERT_EQ(model()->rowCount(), 3);
    // The cases are listed by name, not in the order they were written: changed, missing, same.
    EXPECT_EQ(model()->caseAt(0).name, QStringLiteral("changed"));
    EXPECT_EQ(model()->caseAt(2).name, QStringLiteral("same"));
    EXPECT_EQ(verdictOf("same"), QString()); // listed, not run
    EXPECT_EQ(page()->totalsLabel()->text(), QStringLiteral("3 cases"));

    runAndWait();
    EXPECT_EQ(verdictOf("same"), QStringLiteral("PASS"));
    EXPECT_EQ(verdictOf("changed"), QStringLiteral("FAIL"));
    EXPECT_EQ(verdictOf("missing"), QStringLiteral("ERROR"));
    const int changed = model()->rowOf(QStringLiteral("changed"));
    // The expected value stands before the arrow and the value of the answer after it: the file
    // says 2, the service echoed 1.
    EXPECT_EQ(model()->detailText(changed),
              QStringLiteral("/Response/Echo/Received/Ping/Value: changed text: \"2\" -> \"1\""));
    EXPECT_TRUE(
        model()->detailText(model()->rowOf(QStringLiteral("missing"))).contains(QStringLiteral("missing")));
    EXPECT_TRUE(model()->detailText(model()->rowOf(QStringLiteral("same"))).isEmpty());
    EXPECT_TRUE(model()
                    ->index(model()->rowOf(QStringLiteral("same")), suiteview::SuiteResultsModel::Time)
                    .data()
                    .toString()
                    .endsWith(QStringLiteral(" s")));
    // Only the beginning is compared, because the text goes on with the time the run took.
    EXPECT_TRUE(
        page()->totalsLabel()->text().startsWith(QStringLiteral("3 cases — 1 passed, 1 failed, 1 error in ")))
        << page()->totalsLabel()->text().toStdString();
    EXPECT_TRUE(page()->btnRun()->isEnabled());
    EXPECT_FALSE(page()->btnStop()->isEnabled());
    // A case in error is told in its line and must not open a message box.
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
}

// The view is opened twice, by the button and by a double click, and has to leave out what the
// checks of the case ignore.
TEST_F(SuitePageTest, AFailedCaseOpensInTheComparisonViewLessItsIgnoredPaths) {
    openSuite(mixedSuite());
    runAndWait();
    selectCase("same");
    EXPECT_FALSE(page()->btnCompare()->isEnabled()); // nothing to compare
    EXPECT_FALSE(page()->btnAccept()->isEnabled());
    // This case has no expected document, so there are not two documents to compare.
    selectCase("missing");
    EXPECT_FALSE(page()->btnCompare()->isEnabled());

    selectCase("changed");
    ASSERT_TRUE(page()->btnCompare()->isEnabled());
    click(page()->btnCompare());
    const QList<compare::CompareView*> views = compareViews(1);
    ASSERT_EQ(views.size(), 1);
    auto* list = views.first()->findChild<QTreeWidget*>(QStringLiteral("lvDifferences"));
    ASSERT_NE(list, nullptr);
    // The time stamps differ too, but the case's checks ignore them.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // The path may stand in either of the first two columns; the test does not depend on which.
    EXPECT_TRUE(list->topLevelItem(0)->text(1).contains(QStringLiteral("/Ping/Value")) ||
                list->topLevelItem(0)->text(0).contains(QStringLiteral("/Ping/Value")));
    EXPECT_TRUE(views.first()->windowTitle().contains(QStringLiteral("changed")));

    // A double click on the line opens it as well.
    views.first()->close();
    // Waits until the closed view is really gone. Otherwise the count of one below could be met by
    // the old view, without the double click having opened anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChildren<compare::CompareView*>().isEmpty(); }, 10000));
    // visualRect gives viewport coordinates, which is why the clicks below go to the viewport and
    // not to the table.
    const QRect line = page()->table()->visualRect(
        model()->index(model()->rowOf(QStringLiteral("changed")), suiteview::SuiteResultsModel::Case));
    // As a mouse sends it: a click, then the second press as a double click.
    QTest::mouseClick(page()->table()->viewport(), Qt::LeftButton, {}, line.center());
    QTest::mouseDClick(page()->table()->viewport(), Qt::LeftButton, {}, line.center());
    EXPECT_EQ(compareViews(1).size(), 1);
}

// The failed case's comparison read as a screen reader reads it: the changed value marked on both
// sides, the time stamp the case ignores greyed, not marked.
TEST_F(SuitePageTest, AFailedCaseShowsItsDifferenceMarkedAndItsIgnoredPathsGreyed) {
    openSuite(mixedSuite());
    runAndWait();
    selectCase("changed");
    click(page()->btnCompare());
    const QList<compare::CompareView*> views = compareViews(1);
    ASSERT_EQ(views.size(), 1);
    auto* expected = views.first()->findChild<ui::LargeTextView*>(QStringLiteral("MemoFirstDocument"));
    auto* answer = views.first()->findChild<ui::LargeTextView*>(QStringLiteral("MemoSecondDocument"));
    const QStringList expectedLines = accessibleText(expected).split(u'\n');
    const QStringList answerLines = accessibleText(answer).split(u'\n');
    // Both sides must have the same number of lines, because the line index found on one side is
    // used on the other.
    ASSERT_EQ(expectedLines.size(), answerLines.size());
    const qsizetype value = expectedLines.indexOf(QStringLiteral("        <Value>2</Value>"));
    // indexOf gives -1 for a line that is not there, so this also stops the test before the index
    // is used.
    ASSERT_GT(value, 0) << accessibleText(expected).toStdString();
    EXPECT_EQ(answerLines[value], QStringLiteral("        <Value>1</Value>"));
    const auto at = [](const QStringList& lines, qsizetype line, const QString& what) {
        int offset = 0;
        for (qsizetype i = 0; i < line; ++i)
            offset += int(lines[i].size()) + 1;
        return offset + int(lines[line].indexOf(what));
    };
    for (const auto& [side, lines] : {std::pair(expected, expectedLines), std::pair(answer, answerLines)}) {
        EXPECT_TRUE(accessibleAttributesAt(side, at(lines, value, QStringLiteral("<Value>")))
                        .contains(QStringLiteral("mark:changed")));
        // The stamp is different on each side and in each run, so its line is found by a pattern
        // and looked up separately for both documents.
        const qsizetype stamp = lines.indexOf(QRegularExpression(QStringLiteral("^ *<Timestamp>.*")));
        ASSERT_GT(stamp, 0);
        // "<Timestamp>" is 11 characters long, so 12 further on is the second character of the
        // value: the mark is read inside the value, not on the tag.
        const QString greyed = accessibleAttributesAt(side, at(lines, stamp, QStringLiteral("<Timestamp>")) + 12);
        EXPECT_TRUE(greyed.contains(QStringLiteral("mark:does not count"))) << greyed.toStdString();
        EXPECT_FALSE(greyed.contains(QStringLiteral("mark:changed"))) << greyed.toStdString();
    }
    views.first()->close();
}

// Accepting turns the answer of a failed case into its expected document. The test checks that the
// file changes, that no other case is touched and that the next run agrees.
TEST_F(SuitePageTest, AcceptWritesTheAnswerAsExpectedAndTheCasePassesOnTheNextRun) {
    const QString suite = mixedSuite();
    const QByteArray sameBefore = readFile(suite + QStringLiteral("/same.expected.xml"));
    openSuite(suite);
    runAndWait();
    selectCase("changed");
    ASSERT_TRUE(page()->btnAccept()->isEnabled());
    // Connected before the click, so the signal cannot come before anyone listens.
    QSignalSpy accepted(page(), &suiteview::SuitePage::accepted);
    click(page()->btnAccept());
    ASSERT_TRUE(accepted.wait(10000));

    // The line shows a state of its own, not PASS, because the case has not been run against the
    // new document yet.
    EXPECT_EQ(verdictOf("changed"), QStringLiteral("ACCEPTED"));
    EXPECT_FALSE(page()->btnAccept()->isEnabled());
    EXPECT_TRUE(prompter.questions.isEmpty()); // asks nothing more
    EXPECT_EQ(elementText(suite + QStringLiteral("/changed.expected.xml"), "Value"), QStringLiteral("1"));
    EXPECT_EQ(readFile(suite + QStringLiteral("/same.expected.xml")), sameBefore);

    runAndWait();
    // The accepted file holds the time stamp of the earlier answer; the case passes because its
    // ignore line still applies.
    EXPECT_EQ(verdictOf("changed"), QStringLiteral("PASS"));
    EXPECT_EQ(verdictOf("same"), QStringLiteral("PASS"));
    EXPECT_EQ(verdictOf("missing"), QStringLiteral("ERROR"));
}

// The server never answers by itself in this test, so the run can end only through the button.
TEST_F(SuitePageTest, StopGivesUpARunAgainstAServerThatHoldsItsAnswer) {
    StallingHttpServer stalling(StallingHttpServer::Mode::Hold, "<never/>");
    QSignalSpy ended(page(), &suiteview::SuitePage::runEnded);
    startHeldRun(stalling);
    // Without a held run the checks below would mean nothing.
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(page()->running());
    EXPECT_FALSE(page()->btnRun()->isEnabled());
    ASSERT_TRUE(page()->btnStop()->isEnabled());

    click(page()->btnStop());
    // The count is polled because the signal may already come during the click, and waiting for a
    // further one would then time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 30000)) << "the run did not stop";
    EXPECT_FALSE(page()->running());
    // The call that was cut off is counted as an error, while b and c keep an empty verdict like
    // cases that were only listed.
    EXPECT_EQ(verdictOf("a"), QStringLiteral("ERROR"));
    EXPECT_EQ(verdictOf("b"), QString()); // no case starts once stopped
    EXPECT_EQ(verdictOf("c"), QString());
    EXPECT_EQ(stalling.requests(), 1);
    EXPECT_TRUE(page()->totalsLabel()->text().startsWith(
        QStringLiteral("Stopped after 1 of 3 cases — 0 passed, 0 failed, 1 error")))
        << page()->totalsLabel()->text().toStdString();
    EXPECT_TRUE(page()->btnRun()->isEnabled());
}

// Closes the window while the first call is still held. The close has to end the run, and the
// settings must be written as they are without one.
TEST_F(SuitePageTest, ClosingTheWindowGivesUpTheRunAndSavesAsAnyClose) {
    StallingHttpServer stalling(StallingHttpServer::Mode::Hold, "<never/>");
    startHeldRun(stalling);
    if (HasFatalFailure())
        return;

    close();
    EXPECT_EQ(stalling.requests(), 1); // no case started after the close
    EXPECT_TRUE(readFile(path("qevtester.boot")).contains(("Folder=" + path("held")).toUtf8()));
}

// The second suite must start clean: no run in progress, its own two cases, and no verdict left
// from the first.
TEST_F(SuitePageTest, OpeningAnotherSuiteGivesUpTheRunUnderWay) {
    const QString held = path("held");
    writeCase(held, "a", kPing, echoOf("1"));
    const QString other = path("other");
    writeCase(other, "x", kPing, echoOf("1"));
    writeCase(other, "y", kPing, echoOf("1"));
    StallingHttpServer stalling(StallingHttpServer::Mode::Hold, "<never/>");
    eServer(*window)->setText(stalling.url());
    openSuite(held);
    click(page()->btnRun());
    // Makes sure that a call is really under way, otherwise opening the other suite would have
    // nothing to give up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalling.requests() > 0; }, 10000));

    openSuite(other);
    EXPECT_FALSE(page()->running());
    EXPECT_TRUE(page()->btnRun()->isEnabled());
    // Exactly the two cases of the new folder, so nothing of the old suite stays in the model.
    ASSERT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(model()->caseAt(0).name, QStringLiteral("x"));
    EXPECT_EQ(page()->totalsLabel()->text(), QStringLiteral("2 cases"));
    EXPECT_EQ(verdictOf("x"), QString());
}

TEST_F(SuitePageTest, AFolderThatCannotBeListedIsNamedAndARunOfItEndsAtOnce) {
    // Never created, so listing it fails and the page has to say which folder it was.
    const QString gone = path("gone");
    showSuitePage();
    prompter.answerNextDialog(gone);
    click(page()->btnOpenSuite());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->totalsLabel()->text().contains(gone); }, 10000))
        << page()->totalsLabel()->text().toStdString();
    EXPECT_EQ(model()->rowCount(), 0);

    // There is no case to run, but the run must still come to its end, or this wait would not
    // return in time. The totals must go on naming the folder and not hide the reason behind a
    // count of nothing.
    runAndWait();
    EXPECT_TRUE(page()->totalsLabel()->text().contains(gone)) << page()->totalsLabel()->text().toStdString();
    EXPECT_FALSE(page()->running());
}

// The folder goes through the settings file: it is written when the window closes and read when a
// new one starts.
TEST_F(SuitePageTest, TheSuiteFolderIsRememberedInTheSettingsFile) {
    const QString suite = mixedSuite();
    openSuite(suite);
    close();
    // The section and its key are compared with the CRLF between them, so Folder has to be the
    // first key under [SUITE].
    EXPECT_TRUE(readFile(path("qevtester.boot")).contains(("[SUITE]\r\nFolder=" + suite).toUtf8()))
        << readFile(path("qevtester.boot")).toStdString();

    start();
    // The path is known straight after the start, before the page has been shown; the cases are
    // read from disk when it is.
    EXPECT_EQ(page()->folder(), suite);
    showSuitePage(); // listed once shown
    EXPECT_TRUE(QTest::qWaitFor([&] { return model()->rowCount() == 3; }, 10000)) << model()->rowCount();
}

} // namespace
