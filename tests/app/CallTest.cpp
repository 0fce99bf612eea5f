// A call in progress as the tester sees it: the window keeps answering while the server holds the
// answer, a second "Pošlji" starts nothing, Esc or "Prekliči" gives the call up whatever the
// transport is doing, and closing the window gives it up and still saves the settings.
#include "BrowserPages.h"
#include "WindowFixture.h"

#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"
#include "support/StallingServers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace qev;
using namespace qev::test;

namespace {

const std::string kAnswer = TestHttpServer::soapAnswer("<Response><Status>accepted</Status></Response>");

struct Transport {
    const char* name;
    bool nx; // "SSL podpora": the per-call client of our own, here over plain http
};

const Transport kTransports[] = {{"Default", false}, {"Nx", true}};

class CallTest : public WindowFixture {
protected:
    void useTransport(const Transport& transport) { cbSSL(*window)->setChecked(transport.nx); }
    QString answerText(const char* element) const { return elementText(path("tmp.xml"), element); }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 30000); }
};

class HeldAnswer : public CallTest, public testing::WithParamInterface<Transport> {};

TEST_P(HeldAnswer, WindowAnswersAndASecondPressStartsNothing) {
    useTransport(GetParam());
    StallingHttpServer server(StallingHttpServer::Mode::Hold, kAnswer);
    eServer(*window)->setText(server.url());
    window->xdResponse() = xml::XmlDocument::parse("<Response><Status>earlier</Status></Response>");
    click(btnRequest(*window));
    ASSERT_TRUE(waitFor([&] { return server.requests() == 1; }));
    EXPECT_TRUE(window->xdResponse().isNull()); // the last answer is held until the click

    // The window's thread is free: posted events run, input is taken, the call shows itself.
    bool posted = false;
    QTimer::singleShot(0, window, [&] { posted = true; });
    EXPECT_TRUE(waitFor([&] { return posted; }));
    mCustom(*window)->setFocus();
    QTest::keyClicks(mCustom(*window), QStringLiteral("typed meanwhile"));
    EXPECT_TRUE(mCustom(*window)->text().contains(QStringLiteral("typed meanwhile")));
    EXPECT_TRUE(window->callRunning());
    EXPECT_TRUE(btnCancel(*window)->isVisible());
    EXPECT_EQ(pcRequest(*window)->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(callStatus(*window)->text().startsWith(server.url()))
        << callStatus(*window)->text().toStdString();
    EXPECT_TRUE(callStatus(*window)->text().contains(QStringLiteral("bytes received")));

    click(btnRequest(*window));
    QTest::qWait(200);
    EXPECT_EQ(server.connections(), 1);

    server.release();
    waitForCallEnd();
    EXPECT_EQ(answerText("Status"), QStringLiteral("accepted"));
    EXPECT_TRUE(window->xdResponse().toText().contains(QStringLiteral("accepted")));
    EXPECT_EQ(server.connections(), 1);
    EXPECT_FALSE(btnCancel(*window)->isVisible());
    EXPECT_NE(pcRequest(*window)->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(callStatus(*window)->text().isEmpty());
    EXPECT_TRUE(memoResponse(*window)->text().contains(QStringLiteral("accepted")));
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, HeldAnswer, testing::ValuesIn(kTransports),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Stall { Connect, SlowBody };
enum class GiveUp { Escape, CancelButton };

struct CancelCase {
    const char* name;
    Transport transport;
    Stall stall;
    GiveUp giveUp;
};

class CancelledCall : public CallTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledCall, EndsWithTheCancelErrorDocument) {
    const CancelCase& c = GetParam();
    useTransport(c.transport);
    memoResponse(*window)->setText(QStringLiteral("previous answer"));
    std::unique_ptr<FullBacklogListener> listener;
    std::unique_ptr<StallingHttpServer> server;
    if (c.stall == Stall::Connect) {
        listener = std::make_unique<FullBacklogListener>();
        eServer(*window)->setText(listener->url());
    } else {
        server = std::make_unique<StallingHttpServer>(StallingHttpServer::Mode::Trickle, kAnswer, 60000);
        eServer(*window)->setText(server->url());
    }
    click(btnRequest(*window));
    if (server) {
        // The first bytes of the body have come and show in the status bar.
        EXPECT_TRUE(waitFor([&] {
            return !callStatus(*window)->text().endsWith(QStringLiteral(" 0 bytes received"));
        })) << callStatus(*window)->text().toStdString();
    } else {
        QTest::qWait(300); // well inside the connect limit
    }
    ASSERT_TRUE(window->callRunning());

    if (c.giveUp == GiveUp::Escape) {
        mCustom(*window)->setFocus();
        QTest::keyClick(mCustom(*window), Qt::Key_Escape);
    } else {
        click(btnCancel(*window));
    }
    waitForCallEnd();
    EXPECT_EQ(answerText("ErrorCode"), QStringLiteral("2000"));
    EXPECT_EQ(answerText("ErrorMessage"), QStringLiteral("The call was cancelled"));
    EXPECT_TRUE(readFile(path("tmp.html")).contains("V1:2000"));
    // This call's envelope; no answer came, and nothing of the previous one is left.
    EXPECT_TRUE(memoRequest(*window)->text().contains(QStringLiteral("<ARequest")));
    EXPECT_TRUE(memoResponse(*window)->text().isEmpty());
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CancelledCall,
    testing::Values(CancelCase{"DefaultConnect", kTransports[0], Stall::Connect, GiveUp::Escape},
                    CancelCase{"DefaultSlowBody", kTransports[0], Stall::SlowBody, GiveUp::Escape},
                    CancelCase{"NxConnect", kTransports[1], Stall::Connect, GiveUp::Escape},
                    CancelCase{"NxSlowBody", kTransports[1], Stall::SlowBody, GiveUp::CancelButton}),
    [](const auto& info) { return std::string(info.param.name); });

// The browser views' engine starts while the first call of the run waits, its views hidden: the
// views show nothing of it, and report no page, until the answer, which both then show. The
// answer may come before the engine is ready (a quick call) or after (a held one).
class FirstAnswerOfTheRun : public CallTest, public testing::WithParamInterface<bool> {};

TEST_P(FirstAnswerOfTheRun, BrowserViewsStartDuringTheCallAndShowTheAnswer) {
    const bool held = GetParam();
    StallingHttpServer heldServer(StallingHttpServer::Mode::Hold, kAnswer);
    TestHttpServer quickServer(answering("<Response><Status>accepted</Status></Response>"));
    eServer(*window)->setText(held ? heldServer.url() : quickServer.url());
    QSignalSpy xmlPages(wbXML(*window), &ui::BrowserView::loadFinished);
    QSignalSpy htmlPages(wbHTML(*window), &ui::BrowserView::loadFinished);
    click(btnRequest(*window));
    if (held) {
        // Both engine views made, hidden, and their blank pages loaded while the server holds the answer.
        const auto blankPagesLoaded = [&] {
            const auto engineViews = window->findChildren<QWebEngineView*>();
            return engineViews.size() == 2 &&
                   std::all_of(engineViews.begin(), engineViews.end(), [](auto* v) {
                       return v->url() == QUrl(QStringLiteral("about:blank")) &&
                              v->page()->renderProcessPid() != 0 && !v->page()->isLoading();
                   });
        };
        ASSERT_TRUE(waitFor(blankPagesLoaded));
        for (QWebEngineView* engineView : window->findChildren<QWebEngineView*>())
            EXPECT_FALSE(engineView->isVisible());
        EXPECT_TRUE(window->callRunning());
        EXPECT_EQ(wbXML(*window)->view(), nullptr);
        EXPECT_EQ(wbHTML(*window)->view(), nullptr);
        EXPECT_TRUE(xmlPages.isEmpty());
        EXPECT_TRUE(htmlPages.isEmpty());
        heldServer.release();
    }
    waitForCallEnd();
    ASSERT_TRUE(waitForPage(xmlPages));
    ASSERT_TRUE(waitForPage(htmlPages));
    EXPECT_TRUE(pageText(*wbXML(*window)).contains(QStringLiteral("accepted")));
    EXPECT_TRUE(pageText(*wbHTML(*window)).contains(QStringLiteral("V1:accepted")));
    // "HTML" is the page that shows.
    EXPECT_TRUE(wbHTML(*window)->view()->isVisible());
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, FirstAnswerOfTheRun, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Held" : "Quick"); });

TEST_F(CallTest, EscWithoutACallChangesNothing) {
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->callRunning());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(CallTest, ClosingTheWindowDuringACallGivesItUpAndSavesTheSettings) {
    StallingHttpServer server(StallingHttpServer::Mode::Hold, kAnswer);
    bool saved = false;
    window->saveSettings = [&] {
        saved = true;
    };
    eServer(*window)->setText(server.url());
    click(btnRequest(*window));
    ASSERT_TRUE(waitFor([&] { return server.requests() == 1; }));

    EXPECT_TRUE(window->close());
    // As the client ends: hidden, then the close-time save.
    window->formDestroy();
    EXPECT_TRUE(saved);
    EXPECT_FALSE(window->callRunning());
    closeWindow();
}

} // namespace
