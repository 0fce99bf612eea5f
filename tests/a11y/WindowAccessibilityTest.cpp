// The whole window, every part attached as the client attaches them, read through Qt's accessibility
// interfaces as a screen reader reads it and driven by the keyboard alone.
#include "app/MainWindow.h"
#include "client/ClientAssembly.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ui/LargeTextView.h"
#include "support/RecordingPrompter.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/WindowControls.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace qev::test {
namespace {

// Each test gets a whole client of its own, running in a temporary folder against a server inside
// the test. The tests act through key(), which goes to whatever holds the focus, and read the
// outcome through focusIn(), focusName() and nameOf(), so a wrong focus shows up as a wrong result
// in the next step.
class WindowAccessibilityTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The path override and the stylesheet come before the client is built, so that what it
        // looks for beside its executable is found in the temporary folder.
        overrideExecutablePath(dir.filePath(QStringLiteral("qevtester")));
        writeFile(path("qevportal.xslt"), markingStylesheet("V1"));
        assembly = std::make_unique<client::ClientAssembly>();
        window = &assembly->window();
        window->formCreate();
        eServer(*window)->setText(server.url());
        window->show();
        window->activateWindow();
        // Without an active window QApplication::focusWidget() is null and every focus check would
        // mislead; a failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override {
        // The client goes while the path override, the server and the prompter still stand. After
        // this, window points to nothing. TearDown also runs when SetUp failed early, and
        // resetting an empty pointer does no harm.
        assembly.reset();
        overrideExecutablePath({});
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    static QString nameOf(QObject* object) {
        // An object without an accessibility interface gives an empty name, so callers count it as
        // unnamed.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    // A key pressed where the focus is, as the keyboard presses it.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, key, modifiers);
    }
    // isAncestorOf() is false for the widget itself, so the focus must be on something inside the
    // area, such as its tab bar; no focus at all gives false too.
    bool focusIn(const QWidget* area) const {
        QWidget* focus = QApplication::focusWidget();
        return focus && area->isAncestorOf(focus);
    }
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("<none>");
    }

    TestHttpServer server{[](const RecordedRequest&) {
        return CannedResponse{200, "text/xml",
                              TestHttpServer::soapAnswer("<Response><Status>OK</Status></Response>")};
    }};
    RecordingPrompter prompter;
    QTemporaryDir dir;
    std::unique_ptr<client::ClientAssembly> assembly;
    // Borrowed from assembly, which owns the window.
    app::MainWindow* window = nullptr;
};

TEST_F(WindowAccessibilityTest, EveryControlListAndPageHasANameForAssistiveTechnology) {
    // Every page of both areas shown once, so that what a page makes when first shown is there too.
    for (ui::PageControl* area : {pcRequest(*window), pcResponse(*window)}) {
        EXPECT_FALSE(nameOf(area).isEmpty()) << area->objectName().toStdString();
        for (int i = 0; i < area->count(); ++i) {
            // Turning to the page and letting the events run makes its widgets exist before
            // findChildren() below collects them.
            area->setActivePageIndex(i);
            QApplication::processEvents();
            EXPECT_FALSE(area->tabText(i).isEmpty()) << area->objectName().toStdString() << " page " << i;
        }
    }
    QStringList unnamed;
    int interactive = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // The focus policy is tested as a bit: Qt::StrongFocus (11) contains Qt::TabFocus (1) and
        // counts, Qt::ClickFocus (2) does not. Buttons, lists and tab bars count whatever their
        // policy, since a screen reader meets them even when Tab passes them by.
        const bool acts = (w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(w) ||
                          qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTabBar*>(w);
        // The parts of a compound control (a spin box's or a list box's editor, an edit box's clear button, a
        // list's headers) are read as part of it.
        bool inner = false;
        // The whole chain of parents up to the window is searched, because an inner part may sit
        // several levels deep, as a list's viewport child does.
        for (QWidget* up = w->parentWidget(); up && up != window && !inner; up = up->parentWidget())
            inner = qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QComboBox*>(up) ||
                    qobject_cast<QLineEdit*>(up) || qobject_cast<QAbstractItemView*>(up);
        if (!acts || inner)
            continue;
        // Counted so that a walk that finds nothing cannot pass with an empty list of unnamed
        // controls.
        ++interactive;
        // A name of blanks only counts as missing. The names are gathered rather than checked one
        // by one, so a single failure lists them all.
        if (nameOf(w).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                     QString::fromUtf8(w->metaObject()->className()));
    }
    // The top bar, "Poljubno", the answer views and the History, Checks and Suite pages.
    EXPECT_GT(interactive, 25);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(nameOf(memoResponse(*window)), QStringLiteral("Response envelope"));
    EXPECT_EQ(nameOf(memoRequest(*window)), QStringLiteral("Request envelope"));
}

TEST_F(WindowAccessibilityTest, TabGoesThroughTheTopBarThenTheFreeTextPageFromItsTopRowDown) {
    eServer(*window)->setFocus(Qt::TabFocusReason);
    QStringList order;
    // The name is noted before each Tab, so the first entry is the starting field, and where the
    // tenth Tab leads is not checked.
    for (int i = 0; i < 10; ++i) {
        order << focusName();
        key(Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"eServer", "btnOpenSchema", "btnRequest", "cbCopyRequest", "cbUTF8enc",
                                  "cbSSL", "qt_tabwidget_tabbar", "btnOpenRequest", "btnSave", "mCustom"}))
        << order.join(u' ').toStdString();
}

TEST_F(WindowAccessibilityTest,
       OnAGeneratedPageTabGoesFromItsTabThroughItsFieldsInTheirOrderThenToTheAnswers) {
    // The answer has to be waiting before the click, which asks for the file.
    prompter.answerNextDialog(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd"));
    btnOpenSchema(*window)->click();
    ui::PageControl* requests = pcRequest(*window);
    ASSERT_GT(requests->count(), 1);
    requests->tabBar()->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(requests->activePageIndex(), 1);
    QWidget* page = requests->activePage();
    // Ctrl+Tab must leave the focus on the tab bar, so that the first Tab below enters the page
    // from its start.
    ASSERT_EQ(QApplication::focusWidget(), requests->tabBar());

    QList<QWidget*> visited;
    // The limit ends the loop should Tab circle inside the page for ever.
    for (int i = 0; i < 100; ++i) {
        key(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The first stop outside the page ends the walk and keeps the focus there; the last check
        // of this test reads it, so no key may be pressed in between.
        if (!focus || !page->isAncestorOf(focus))
            break;
        visited << focus;
    }
    ASSERT_FALSE(visited.isEmpty()) << "Tab went from the page's tab to " << focusName().toStdString();
    // Every field once, in the order the page holds them, each named for a screen reader.
    QList<int> places;
    for (QWidget* control : visited) {
        QWidget* field = control;
        // Climbs from the focused control to the direct child of the page that holds it, since
        // only direct children have a place in page->children(). It ends because the walk kept
        // only controls inside the page.
        while (field->parentWidget() != page)
            field = field->parentWidget();
        places << int(page->children().indexOf(field));
        EXPECT_FALSE(nameOf(control).trimmed().isEmpty()) << control->objectName().toStdString();
    }
    // Equal neighbours are allowed, for a field with two controls: places 0, 1, 1, 2 pass, 0, 2, 1
    // fail.
    EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
    // A control visited twice makes the set smaller than the list.
    EXPECT_EQ(QSet<QWidget*>(visited.begin(), visited.end()).size(), visited.size());
    // Then on to the answer area, not back to the top bar.
    EXPECT_TRUE(focusIn(pcResponse(*window))) << focusName().toStdString();
}

TEST_F(WindowAccessibilityTest, TabReachesEveryControlOfTheHistoryChecksAndSuitePagesAndLeavesTheirLists) {
    ui::PageControl* answers = pcResponse(*window);
    for (const char* caption : {"History", "Checks", "Suite"}) {
        int index = -1;
        for (int i = 0; i < answers->count(); ++i)
            if (answers->tabText(i) == QString::fromUtf8(caption))
                index = i;
        ASSERT_GE(index, 0) << caption;
        // The page must be shown before its controls are collected, as isVisible() is false for
        // everything on a hidden page.
        answers->setActivePageIndex(index);
        QApplication::processEvents();
        QWidget* page = answers->activePage();
        QSet<QWidget*> wanted;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            QWidget* parent = w->parentWidget();
            const bool inner =
                parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent));
            if (!inner && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled())
                wanted << w;
        }
        // Keeps an empty or nearly empty page from passing unnoticed.
        ASSERT_GE(wanted.size(), 2) << caption;
        answers->tabBar()->setFocus(Qt::TabFocusReason);
        QSet<QWidget*> reached;
        // A list that kept Tab for itself would use up the 40 presses, and the controls after it
        // would be reported as missed. Stops outside the wanted set are passed over.
        for (int i = 0; i < 40 && reached.size() < wanted.size(); ++i) {
            key(Qt::Key_Tab);
            if (wanted.contains(QApplication::focusWidget()))
                reached << QApplication::focusWidget();
        }
        QStringList missed;
        for (QWidget* w : wanted)
            if (!reached.contains(w))
                missed << w->objectName() + u' ' + nameOf(w);
        EXPECT_TRUE(missed.isEmpty()) << caption << ": " << missed.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(WindowAccessibilityTest, ShortcutsSendMoveBetweenAreasTurnPagesAndFind) {
    ui::PageControl* requests = pcRequest(*window);
    ui::PageControl* answers = pcResponse(*window);
    mCustom(*window)->setFocus();
    QTest::keyClicks(mCustom(*window), "<Order>1</Order>");
    key(Qt::Key_Return, Qt::ControlModifier);
    // The call runs on after the key press returns, so the server's record and the answer view are
    // read only once it has ended.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->callRunning(); }, 60000)) << "the call did not end";
    ASSERT_EQ(server.requests().size(), 1u);
    // Ctrl+Return sent the text as typed, without a line break added by the key.
    EXPECT_NE(server.requests()[0].body.find("&lt;Order&gt;1&lt;/Order&gt;"), std::string::npos)
        << server.requests()[0].body;
    // The view shows the envelope as received, in which the answer is escaped text, hence the
    // entities.
    EXPECT_TRUE(memoResponse(*window)->text().contains(QStringLiteral("&lt;Status&gt;OK&lt;/Status&gt;")))
        << memoResponse(*window)->text().toStdString();

    // F6 from the request area to the answer area and back.
    ASSERT_TRUE(focusIn(requests));
    key(Qt::Key_F6);
    EXPECT_TRUE(focusIn(answers)) << focusName().toStdString();
    key(Qt::Key_F6);
    EXPECT_TRUE(focusIn(requests)) << focusName().toStdString();

    // Ctrl+Tab turns the pages of the area with the focus, round to the first; Ctrl+Shift+Tab back.
    key(Qt::Key_F6);
    // Starting at the first page, as many presses as there are pages come round to it again: with
    // five pages the indexes run 1, 2, 3, 4, 0.
    answers->setActivePageIndex(0);
    QStringList seen;
    for (int i = 0; i < answers->count(); ++i) {
        key(Qt::Key_Tab, Qt::ControlModifier);
        seen << answers->tabText(answers->activePageIndex());
    }
    EXPECT_EQ(answers->activePageIndex(), 0) << seen.join(u' ').toStdString();
    for (const char* page : {"Response", "Request", "History", "Checks", "Suite"})
        EXPECT_TRUE(seen.contains(QString::fromUtf8(page))) << page << ": " << seen.join(u' ').toStdString();
    // Qt reports Shift+Tab as Key_Backtab. From the first page, turning back wraps to the last.
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(answers->activePageIndex(), answers->count() - 1);
    EXPECT_TRUE(focusIn(answers));
    // The request area's pages turn only while the focus is there.
    EXPECT_EQ(requests->activePageIndex(), 0);

    // Ctrl+F on the "Response" page opens its view's find bar with the focus in its field.
    answers->setCurrentWidget(tabSheet1(*window));
    key(Qt::Key_F, Qt::ControlModifier);
    auto* findText = memoResponse(*window)->findChild<QLineEdit*>(QStringLiteral("findText"));
    ASSERT_NE(findText, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), findText);
}

TEST_F(WindowAccessibilityTest, CtrlOAndCtrlSOpenAndSaveTheFreeTextFromAnyPage) {
    const QString file = path("request.xml");
    writeFile(file, "<Saved>1</Saved>");
    pcResponse(*window)->setCurrentWidget(tabSheet1(*window));
    // The focus is put in the answer area, so the shortcuts are tried away from the text they act
    // on.
    memoResponse(*window)->setFocus();
    prompter.answerNextDialog(file);
    key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(mCustom(*window)->text(), QStringLiteral("<Saved>1</Saved>"));
    EXPECT_EQ(pcRequest(*window)->activePage(), tsCustom(*window));
    // Saving under a second name proves that the bytes read back were written by Ctrl+S and are
    // not those of the opened file.
    const QString copy = path("copy.xml");
    prompter.answerNextDialog(copy);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readFile(copy), QByteArray("<Saved>1</Saved>"));
    // One dialog for opening and one for saving; a further question to the user would fail here.
    EXPECT_EQ(prompter.dialogs.size(), 2u);
}

} // namespace
} // namespace qev::test
