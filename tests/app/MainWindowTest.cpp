// The main window as defined: every control by name, kind, caption, value and bounds; the pages;
// the default button; the splitter; and the handlers guarded against exceptions.
#include "WindowFixture.h"

#include "app/ExceptionReport.h"
#include "platform/ui/BrowserView.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Splitter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QWebEngineView>

using namespace qev;
using namespace qev::test;

namespace {

// One row of the expected table. The texts are UTF-8 bytes and go through QString::fromUtf8 before
// a comparison, which "Pošlji" needs. The checked value is compared only when the control turns
// out to be a QCheckBox, so in the other rows it is just a filler.
struct ControlCase {
    const char* name;
    const char* kind;
    const char* parent;
    QRect bounds;
    const char* caption;
    bool checked;
};

// Reads whatever text a control shows by trying the kinds in turn. QAbstractButton covers push
// buttons and check boxes alike. A widget of another kind gives a null string, which compares
// equal to an empty caption, so a new kind in the table needs its own branch here.
QString captionOf(QWidget* w) {
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* memo = qobject_cast<ui::Memo*>(w))
        return memo->text();
    return {};
}

class MainWindowTest : public WindowFixture {};

} // namespace

TEST_F(MainWindowTest, WindowItself) {
    EXPECT_EQ(window->objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("QEV Dazive Tester"));
    EXPECT_EQ(window->pos(), QPoint(58, 35));
    EXPECT_EQ(window->size(), QSize(950, 700));
    EXPECT_EQ(window->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(window->font().pixelSize(), 11);
    EXPECT_EQ(eServer(*window)->font().pixelSize(), 11); // inherited by every control
    // The stylesheet is looked for in the test's own folder, so the tests can replace it without
    // touching a real one.
    EXPECT_EQ(window->stylesheetPath(), dir.filePath(QStringLiteral("qevportal.xslt")));
    EXPECT_EQ(window->rioRequest().objectName(), QStringLiteral("rioRequest"));
    EXPECT_EQ(window->rioRequest().httpWebNode().agent(), QStringLiteral("QEV SOAP 1.2"));
    EXPECT_FALSE(window->rioRequest().httpWebNode().useUtf8InHeader());
}

TEST_F(MainWindowTest, EveryControlByNameKindCaptionValueAndBounds) {
    const ControlCase cases[] = {
        {"eServer",
         "QLineEdit",
         "Panel1",
         {109, 11, 224, 22},
         "http://localhost:1024/soap/DUvoRuvozu",
         false},
        {"btnOpenSchema", "QPushButton", "Panel1", {10, 10, 75, 25}, "Schema ...", false},
        {"btnRequest", "QPushButton", "Panel1", {353, 10, 75, 25}, "Pošlji", false},
        {"cbCopyRequest", "QCheckBox", "Panel1", {450, 14, 113, 17}, "Shrani v Poljubno", false},
        {"cbUTF8enc", "QCheckBox", "Panel1", {580, 14, 97, 17}, "UTF8 Encoding", true},
        {"cbSSL", "QCheckBox", "Panel1", {710, 14, 97, 17}, "SSL podpora", false},
        {"mCustom", "qev::ui::Memo", "tsCustom", {20, 40, 298, 142}, "", false},
        {"btnOpenRequest", "QPushButton", "tsCustom", {20, 7, 75, 25}, "Open", false},
        {"btnSave", "QPushButton", "tsCustom", {119, 7, 75, 25}, "Save", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup is recursive from the window, so it finds a control at whatever depth it
        // sits. The parent check further down is what pins it to its panel or page.
        auto* w = window->findChild<QWidget*>(QString::fromUtf8(c.name));
        // A missing control ends the whole test here, because the lines below dereference it. The
        // trace above adds the control's name to the failure.
        ASSERT_NE(w, nullptr);
        // The class is compared by its meta-object name, so the namespace is part of it, and a
        // subclass of the expected kind passes too.
        EXPECT_TRUE(w->inherits(c.kind));
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(c.parent));
        // The geometry is relative to the parent widget. The 10, 7 style positions of the
        // "tsCustom" buttons therefore count from the page's corner, not from the window's.
        EXPECT_EQ(w->geometry(), c.bounds);
        EXPECT_EQ(captionOf(w), QString::fromUtf8(c.caption));
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            EXPECT_EQ(box->isChecked(), c.checked);
        }
    }
    EXPECT_FALSE(mCustom(*window)->wordWrap());
    EXPECT_EQ(mCustom(*window)->scrollBars(), ui::Memo::ScrollBars::Both);
}

TEST_F(MainWindowTest, PanelsStatusBarAndPageControls) {
    EXPECT_EQ(panel1(*window)->geometry(), QRect(0, 0, 950, 45));
    EXPECT_EQ(statusBar1(*window)->objectName(), QStringLiteral("StatusBar1"));
    EXPECT_EQ(statusBar1(*window)->height(), 19);
    // QRect::bottom() is top + height - 1. A bar 19 high that starts at 681 ends at 699, the last
    // row of a window 700 high.
    EXPECT_EQ(statusBar1(*window)->geometry().bottom(), 699);
    // The three lower panels share the 636 rows left between the top panel (45) and the status bar
    // (19). Their widths of 10, 930 and 10 add up to the window's 950.
    EXPECT_EQ(panel2(*window)->geometry(), QRect(0, 45, 10, 700 - 45 - 19));
    EXPECT_EQ(panel3(*window)->geometry(), QRect(940, 45, 10, 700 - 45 - 19));
    EXPECT_EQ(panel4(*window)->geometry(), QRect(10, 45, 930, 700 - 45 - 19));
    EXPECT_EQ(spMain(*window)->objectName(), QStringLiteral("spMain"));
    EXPECT_EQ(spMain(*window)->handleWidth(), 5);
    EXPECT_EQ(spMain(*window)->minPaneSize(), 110);
    EXPECT_TRUE(spMain(*window)->opaqueResize());
    EXPECT_EQ(pcRequest(*window)->geometry(), QRect(0, 0, 930, 250));
    EXPECT_EQ(pcRequest(*window)->minimumHeight(), 110);
    // The request pages take rows 0 to 249 and the splitter handle 250 to 254, so the response
    // pages begin at 255.
    EXPECT_EQ(pcResponse(*window)->geometry().top(), 255);
    EXPECT_EQ(pcResponse(*window)->geometry().bottom(), panel4(*window)->height() - 1);

    ASSERT_EQ(pcRequest(*window)->count(), 1);
    EXPECT_EQ(pcRequest(*window)->widget(0), tsCustom(*window));
    EXPECT_EQ(tsCustom(*window)->objectName(), QStringLiteral("tsCustom"));
    EXPECT_EQ(pcRequest(*window)->tabText(0), QStringLiteral("Poljubno"));
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 0);

    struct Page {
        const char* name;
        const char* caption;
        const char* content;
        const char* kind;
    };
    const Page pages[] = {{"tsXML", "XML", "wbXML", "qev::ui::BrowserView"},
                          {"tsHTML", "HTML", "wbHTML", "qev::ui::BrowserView"},
                          {"TabSheet1", "Response", "MemoResponse", "qev::ui::LargeTextView"},
                          {"TabSheet2", "Request", "MemoRequest", "qev::ui::LargeTextView"}};
    // The count is asserted before the loop, which asks for the pages 0 to 3 and uses the returned
    // pointers without a check.
    ASSERT_EQ(pcResponse(*window)->count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(pages[i].name);
        QWidget* page = pcResponse(*window)->widget(i);
        EXPECT_EQ(page->objectName(), QString::fromUtf8(pages[i].name));
        EXPECT_EQ(pcResponse(*window)->tabText(i), QString::fromUtf8(pages[i].caption));
        // The search starts at the page and not at the window, so content placed on a wrong page
        // is not found.
        auto* content = page->findChild<QWidget*>(QString::fromUtf8(pages[i].content));
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(content->inherits(pages[i].kind));
        // Only the two text pages pass this cast. The browser pages have no wrapping or scroll bar
        // policy to compare.
        if (auto* view = qobject_cast<ui::LargeTextView*>(content)) {
            EXPECT_TRUE(view->wordWrap());
            EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        }
    }
    // The window's own definition: "HTML" is the active response page.
    EXPECT_EQ(pcResponse(*window)->activePageIndex(), 1);
    // The page is made active before its content is measured, because Qt may leave a hidden page
    // without a layout until it is shown.
    pcResponse(*window)->setActivePageIndex(2);
    EXPECT_EQ(memoResponse(*window)->size(), tabSheet1(*window)->size()); // fills its page
}

// The engine starts with the first call, not with the window.
TEST_F(MainWindowTest, BrowserEngineWaitsForTheFirstCall) {
    EXPECT_FALSE(ui::BrowserView::engineLoaded());
    EXPECT_EQ(wbXML(*window)->view(), nullptr);
    EXPECT_EQ(wbHTML(*window)->view(), nullptr);
    // Searches the whole window, so an engine view created anywhere in it would be caught, not
    // just one inside the two browser pages.
    EXPECT_TRUE(window->findChildren<QWebEngineView*>().isEmpty());
    EXPECT_TRUE(wbXML(*window)->url().isEmpty());
}

TEST_F(MainWindowTest, TabOrderOfTheTopBar) {
    // Gives the chain a known start. From here every Tab goes to whichever control has the focus
    // at that moment, so one wrong step also shows in the steps after it.
    eServer(*window)->setFocus();
    const char* order[] = {"btnOpenSchema", "btnRequest", "cbCopyRequest", "cbUTF8enc", "cbSSL"};
    for (const char* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Protects the name check below and also the key click of the next round, which is sent to
        // the same focus widget.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf8(next));
    }
}

TEST_F(MainWindowTest, SplitterDragKeepsBothPanesAtLeast110AndFollowsTheMouse) {
    // Handle 0 of a Qt splitter lies before the first pane and stays hidden. Handle 1 is the one
    // between the request and response pages.
    QSplitterHandle* handle = spMain(*window)->handle(1);
    ASSERT_NE(handle, nullptr);
    // Moves the handle by dy pixels and returns the request pages' height as it was while the
    // button was still down. The callers compare that with the height after the release.
    auto drag = [&](int dy) {
        const QPoint start(handle->width() / 2, 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        const QPoint to = start + QPoint(0, dy);
        // The event is built by hand so that it carries the left button as held, without which a
        // splitter handle ignores the move. The global position is taken now, before the handle
        // travels.
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        // Live resize: the pane has its new height before the button is released.
        const int during = pcRequest(*window)->height();
        // The handle has moved under the mouse by now, so the old local point would lie elsewhere
        // on the screen. Mapping the global point back releases the button where the move ended
        // and adds no second shift.
        QTest::mouseRelease(handle, Qt::LeftButton, {},
                            handle->mapFromGlobal(move.globalPosition().toPoint()));
        return during;
    };
    // The pages start at 250, and 250 - 60 gives 190. The check after it shows that the release
    // left the height alone.
    EXPECT_EQ(drag(-60), 190);
    EXPECT_EQ(window->requestHeight(), 190);
    // 190 - 1000 would be far below zero, so the drag stops at the smallest pane size.
    EXPECT_EQ(drag(-1000), 110);
    // The height both panes share without the 5 pixel handle: 636 - 5 = 631. The largest request
    // height is then 631 - 110 = 521.
    const int panes = spMain(*window)->height() - 5;
    EXPECT_EQ(drag(+2000), panes - 110);
    EXPECT_EQ(pcResponse(*window)->height(), 110);
    EXPECT_EQ(window->requestHeight(), panes - 110);

    // A resized window keeps the request pages' height; the response pages take the rest.
    window->setRequestHeight(300);
    window->resize(950, 900);
    // Lets the pending resize and layout events run before the heights are read.
    QTest::qWait(0);
    EXPECT_EQ(pcRequest(*window)->height(), 300);
    // 305 is the request height of 300 plus the handle. With the window 900 high the splitter has
    // 900 - 45 - 19 = 836 rows, which leaves 531 for the response pages.
    EXPECT_EQ(pcResponse(*window)->height(), spMain(*window)->height() - 305);
    // A height set from code obeys the same lower limit as a drag: 40 becomes 110.
    window->setRequestHeight(40);
    EXPECT_EQ(window->requestHeight(), 110);
}

// Tells the cases apart by counting the requests that reach the server. The count goes to 1 and 2
// for the line edit and the check box, then has to stay at 2 for the memo, the focused button and
// the disabled default button.
TEST_F(MainWindowTest, EnterInASingleLineControlPressesPoslji) {
    TestHttpServer server(answering("<Response>ok</Response>"));
    eServer(*window)->setText(server.url());
    eServer(*window)->setFocus();
    QTest::keyClick(eServer(*window), Qt::Key_Return);
    waitForCallEnd();
    EXPECT_EQ(server.requests().size(), 1u);
    // Key_Enter is the keypad's key and Key_Return the main one. Both have to work, here from a
    // check box, which has no use of its own for either.
    QTest::keyClick(cbCopyRequest(*window), Qt::Key_Enter);
    waitForCallEnd();
    EXPECT_EQ(server.requests().size(), 2u);

    // The memo takes Enter as a line break; a focused button takes it itself.
    mCustom(*window)->setFocus();
    QTest::keyClick(mCustom(*window), Qt::Key_Return);
    EXPECT_EQ(mCustom(*window)->text(), QStringLiteral("\r\n"));
    btnOpenRequest(*window)->setFocus();
    QTest::keyClick(btnOpenRequest(*window), Qt::Key_Return);
    // The one dialog shows that Enter pressed "Open" itself. The unchanged request count below
    // covers both this key and the one typed into the memo.
    EXPECT_EQ(prompter.dialogs.size(), 1u);
    EXPECT_EQ(server.requests().size(), 2u);

    // Disabled (as while request tabs are generated), the default button does nothing.
    btnRequest(*window)->setEnabled(false);
    QTest::keyClick(eServer(*window), Qt::Key_Return);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'|').toStdString();
}

// The handler counts itself before it throws. Two runs with two messages show that a failed click
// is reported and leaves the button working for the next one.
TEST_F(MainWindowTest, SchemaButtonRunsItsHandlerGuarded) {
    int runs = 0;
    window->btnOpenSchemaClick = [&] {
        ++runs;
        throw Exception(QStringLiteral("no schema today"));
    };
    click(btnOpenSchema(*window));
    click(btnOpenSchema(*window));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(prompter.errors, QStringList({"no schema today", "no schema today"}));
}

namespace {

// An object whose event handler fails without any guard of its own.
class FailingReceiver : public QObject {
public:
    // The event type selects the failure: User throws the program's own Exception and User + 1 a
    // plain standard exception. Other events go to the base class, so the object otherwise behaves
    // normally.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw Exception(QStringLiteral("handler failed: <x> & y"));
        if (e->type() == QEvent::User + 1)
            throw std::runtime_error("plain failure");
        return QObject::event(e);
    }
};

} // namespace

TEST_F(MainWindowTest, ExceptionLeavingAnEventHandlerIsShownAndTheClientGoesOn) {
    FailingReceiver receiver;
    // sendEvent does not take ownership, so this event can live on the stack. The posted one below
    // must come from new, since the event queue deletes it after delivery.
    QEvent direct(QEvent::User);
    // The exception does not come out of sendEvent. The event counts as not handled, hence false.
    EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &direct));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::Type(QEvent::User + 1)));
    // Delivers the posted event, so the second failure passes through the event loop instead of a
    // direct call.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.errors, QStringList({"handler failed: <x> & y", "plain failure"}));

    // The window still answers.
    TestHttpServer server(answering("<Response>ok</Response>"));
    eServer(*window)->setText(server.url());
    sendAndWait();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(prompter.errors.size(), 2);
}

// Creates the window itself instead of using the fixture, because its destruction is part of what
// is checked. The prompter is declared first and so outlives the window, whose destructor still
// reports an error.
TEST(MainWindowLifecycle, CreateAndDestroyRunTheSettingsHooksGuarded) {
    RecordingPrompter prompter;
    QTemporaryDir dir;
    overrideExecutablePath(dir.filePath(QStringLiteral("qevtester")));
    QStringList calls;
    {
        // The inner block ends the window's life before the last checks, which look at what the
        // destructor did.
        app::MainWindow window;
        // Changes a control and then throws. The text checked further down shows that what was
        // loaded before the failure stays.
        window.loadSettings = [&] {
            calls << QStringLiteral("load");
            eServer(window)->setText(QStringLiteral("http://applied.before/failure"));
            throw Exception(QStringLiteral("Unable to read"));
        };
        // The text is recorded with " visible" added only if the window can still be seen. The
        // expected entry has no such ending, which proves both the value and the hidden window.
        window.saveSettings = [&] {
            // Every control still exists and holds its value, and the window is hidden.
            calls << eServer(window)->text() + (window.isVisible() ? QStringLiteral(" visible") : QString());
            throw Exception(QStringLiteral("Unable to write to x.boot"));
        };
        // Runs the load hook, so the hooks have to be assigned before this call. Its exception is
        // reported, and the window can be shown all the same.
        window.formCreate();
        window.show();
        EXPECT_EQ(prompter.errors, QStringList({"Unable to read"}));
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(eServer(window)->text(), QStringLiteral("http://applied.before/failure"));
    }
    EXPECT_EQ(calls, QStringList({"load", "http://applied.before/failure"}));
    EXPECT_EQ(prompter.errors, QStringList({"Unable to read", "Unable to write to x.boot"}));
    // The override points into the temporary folder, which is deleted when the test returns, so it
    // is withdrawn first.
    overrideExecutablePath({});
}

// Four calls give three messages. The program's own and the standard exceptions keep their text, a
// thrown int has none and gets a fixed one, and the call that does not throw reports nothing.
TEST(ExceptionReport, GuardedReportsEveryKindOfException) {
    RecordingPrompter prompter;
    app::guarded([] { throw Exception(QStringLiteral("own")); });
    app::guarded([] { throw std::logic_error("std"); });
    app::guarded([] { throw 42; });
    app::guarded([] {});
    EXPECT_EQ(prompter.errors, QStringList({"own", "std", "Unknown exception"}));
}
