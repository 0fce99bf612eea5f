// The window's seam as its add-ons use it: request checks and preparations registered by several
// at once, asked in turn and gone with their registration; pages placed after a named one and made
// when first shown; a call shown without sending; the call target.
#include "WindowFixture.h"

#include "platform/core/Exception.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/PageControl.h"
#include "seam/WindowSeam.h"

#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTabBar>

using namespace qev;
using namespace qev::test;

namespace {

// Uses the main window through seam::WindowSeam, the way its add-ons do, with a local server that
// records what is really sent. A request passes the preparations, then the checks, and only then
// goes to the server, so the tests compare what each stage saw with what arrived. Checks,
// preparations, pages and status widgets last as long as the object returned for them, and
// dropping that object is how the tests take them away. Callbacks capture locals of the test by
// reference, so those locals are declared before the registrations and outlive them.
class WindowSeamTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        eServer(*window)->setText(server.url());
        mCustom(*window)->setText(QStringLiteral("<Request><Id>${id}</Id></Request>"));
    }
    seam::WindowSeam& seam() { return *window; }
    QStringList captions() const {
        QStringList all;
        for (int i = 0; i < pcResponse(*window)->count(); ++i)
            all << pcResponse(*window)->tabText(i);
        return all;
    }

    // Created before SetUp, which needs its address, and destroyed after TearDown has closed the
    // window.
    TestHttpServer server{answering("<Response><Status>accepted</Status></Response>")};
};

TEST_F(WindowSeamTest, RequestChecksAreAskedInTurnAndTheFirstRefusalHoldsTheRequestBack) {
    QStringList asked;
    bool secondAgrees = false;
    seam::Registration first = seam().addRequestCheck([&](const seam::OutgoingRequest& request) {
        // No preparation is registered in this test, so the check sees ${id} just as it was typed.
        asked << QStringLiteral("first:") + request.text;
        return true;
    });
    seam::Registration second = seam().addRequestCheck([&](const seam::OutgoingRequest& request) {
        asked << QStringLiteral("second");
        EXPECT_EQ(request.requestTab, nullptr) << "free text has no request tab";
        return secondAgrees;
    });
    memoResponse(*window)->setText(QStringLiteral("before"));
    // The refusal takes effect within the click itself, so the state can be read right after it
    // without waiting for a call.
    click(btnRequest(*window));
    EXPECT_FALSE(window->callRunning());
    EXPECT_EQ(asked, (QStringList{QStringLiteral("first:<Request><Id>${id}</Id></Request>"),
                                  QStringLiteral("second")}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(memoResponse(*window)->text(), QStringLiteral("before"))
        << "a request held back changes no view";

    // A check whose registration is gone is not asked again; the one left lets the call go.
    second.reset();
    asked.clear();
    // secondAgrees is still false, so the call could not go out if the second check were still
    // asked.
    sendAndWait();
    EXPECT_EQ(asked, QStringList{QStringLiteral("first:<Request><Id>${id}</Id></Request>")});
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WindowSeamTest, PreparationsTurnTheTextInTurnBeforeTheChecksAndTheSend) {
    QString checked;
    // The check is registered before both preparations and yet sees their result: the kind of
    // callback decides the stage, not the order of registration.
    seam::Registration check = seam().addRequestCheck([&](const seam::OutgoingRequest& request) {
        checked = request.text;
        return true;
    });
    seam::Registration id = seam().addRequestPreparation([](const QString& text) {
        return QString(text).replace(QStringLiteral("${id}"), QStringLiteral("${seven}"));
    });
    // The two preparations show their order: ${id} becomes ${seven} and then 7. Run the other way
    // round they would leave ${seven} in the text.
    seam::Registration seven = seam().addRequestPreparation([](const QString& text) {
        return QString(text).replace(QStringLiteral("${seven}"), QStringLiteral("7"));
    });
    sendAndWait();
    EXPECT_EQ(checked, QStringLiteral("<Request><Id>7</Id></Request>"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests().back().body.find("&lt;Id&gt;7&lt;/Id&gt;"), std::string::npos)
        << server.requests().back().body;

    // A preparation that fails ends the call in the error document with its message; nothing is sent.
    seam::Registration failing = seam().addRequestPreparation([](const QString&) -> QString {
        throw Exception(QStringLiteral("The variable \"id\" is not defined"));
    });
    sendAndWait();
    // Still the one request from the first send, so the failed preparation stopped the second
    // before it left.
    EXPECT_EQ(server.requests().size(), 1u);
    const QByteArray shown = readFile(path("tmp.xml"));
    EXPECT_TRUE(shown.contains("The variable \"id\" is not defined")) << shown.toStdString();
}

TEST_F(WindowSeamTest, APageIsPlacedAfterTheFirstNamedPageFoundAndMadeWhenFirstShown) {
    int made = 0;
    // A QPointer turns null when its widget is deleted, which is how the end of the test sees that
    // the page is gone.
    QPointer<QWidget> page;
    const auto factory = [&] {
        ++made;
        page = new QLabel(QStringLiteral("extra"));
        page->setObjectName(QStringLiteral("tsExtra"));
        return page.data();
    };
    // The names are tried in order: Nowhere matches no tab, so the page goes right after Response.
    // The page added next finds none of its names and lands at the end.
    std::unique_ptr<seam::AddedPage> extra = seam().addPage(
        QStringLiteral("Extra"), {QStringLiteral("Nowhere"), QStringLiteral("Response")}, factory);
    std::unique_ptr<seam::AddedPage> last =
        seam().addPage(QStringLiteral("Last"), {QStringLiteral("Nowhere")}, [] { return new QLabel; });
    EXPECT_EQ(captions(),
              (QStringList{QStringLiteral("XML"), QStringLiteral("HTML"), QStringLiteral("Response"),
                           QStringLiteral("Extra"), QStringLiteral("Request"), QStringLiteral("Last")}));
    EXPECT_EQ(made, 0) << "a page not shown is not made";

    // Chosen as a tester chooses it: the page takes its place and shows.
    pcResponse(*window)->tabBar()->setCurrentIndex(3);
    // Choosing the tab ran the factory. The assertion guards the lines below, which use the page
    // it made.
    ASSERT_EQ(made, 1);
    // The made page sits at the index its tab already had, so showing it does not move the tabs.
    EXPECT_EQ(pcResponse(*window)->widget(3), page.data());
    EXPECT_EQ(pcResponse(*window)->currentIndex(), 3);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(extra->widget(), page.data());
    EXPECT_EQ(made, 1) << "made once";

    pcResponse(*window)->setCurrentIndex(0);
    // Returning to a page already made shows the same widget again; the factory is not run a
    // second time.
    extra->bringToFront();
    EXPECT_EQ(pcResponse(*window)->currentWidget(), page.data());

    // Dropped, the page and its tab go.
    extra.reset();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(captions(),
              (QStringList{QStringLiteral("XML"), QStringLiteral("HTML"), QStringLiteral("Response"),
                           QStringLiteral("Request"), QStringLiteral("Last")}));
}

TEST_F(WindowSeamTest, APageShownAndDroppedAsTheClientClosesMakesNoOtherPage) {
    // Counts only the pages made for First, the neighbour that could be chosen once Second is
    // dropped.
    int made = 0;
    std::unique_ptr<seam::AddedPage> first =
        seam().addPage(QStringLiteral("First"), {QStringLiteral("Request")}, [&] {
            ++made;
            return new QLabel;
        });
    std::unique_ptr<seam::AddedPage> second =
        seam().addPage(QStringLiteral("Second"), {QStringLiteral("First")}, [] { return new QLabel; });
    second->bringToFront();
    // As the client closes: the window hidden, then the add-ons taken away in reverse.
    window->hide();
    second.reset();
    // Gives the event loop a turn, so that a page whose making was merely put off would be counted
    // before the check.
    QTest::qWait(0);
    EXPECT_EQ(made, 0) << "the page chosen in its stead is not made while the client closes";

    // While the window is shown, the page chosen in the dropped one's stead is made as it shows.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    second = seam().addPage(QStringLiteral("Second"), {QStringLiteral("First")}, [] { return new QLabel; });
    second->bringToFront();
    second.reset();
    // Waits instead of checking at once, since the page may be made only after control is back in
    // the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return made == 1; }, 5000));
    EXPECT_EQ(pcResponse(*window)->currentWidget(), first->widget());
}

TEST_F(WindowSeamTest, ACallIsShownWithoutSendingAndTheTargetIsTheTopBars) {
    // Only the two envelopes are given and the other fields stay empty. Both memos change, yet the
    // server records nothing.
    seam().showCall({QByteArray("<request-envelope/>"), QByteArray("<response-envelope/>"), {}, {}});
    EXPECT_EQ(memoRequest(*window)->text(), QStringLiteral("<request-envelope/>"));
    EXPECT_EQ(memoResponse(*window)->text(), QStringLiteral("<response-envelope/>"));
    EXPECT_TRUE(server.requests().empty());

    cbSSL(*window)->setChecked(true);
    // Read after SSL was ticked, so the target has to reflect the top bar's present state.
    const seam::CallTarget target = seam().callTarget();
    EXPECT_EQ(target.address, server.url());
    EXPECT_TRUE(target.ssl);
    EXPECT_EQ(target.stylesheetPath, window->stylesheetPath());

    // Starts with no active request page, so the check for index 0 below shows that setting the
    // text also brings its page forward.
    pcRequest(*window)->setActivePageIndex(-1);
    seam().setRequestText(QStringLiteral("<Again/>"));
    EXPECT_EQ(mCustom(*window)->text(), QStringLiteral("<Again/>"));
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 0);

    QPointer<QLabel> notice = new QLabel(QStringLiteral("lasting"));
    {
        // The registration has to live to the end of this block; its end there is what removes the
        // label.
        seam::Registration place = seam().addStatusWidget(notice);
        EXPECT_EQ(notice->parentWidget(), statusBar1(*window));
        seam().sayNotice(QStringLiteral("passing"));
        EXPECT_EQ(statusBar1(*window)->currentMessage(), QStringLiteral("passing"));
        // An empty notice clears the message that is showing.
        seam().sayNotice({});
        EXPECT_TRUE(statusBar1(*window)->currentMessage().isEmpty());
    }
    EXPECT_TRUE(notice.isNull()) << "the window deletes a status widget whose registration is gone";
}

} // namespace
