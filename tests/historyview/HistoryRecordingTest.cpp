// Every call of the window lands in the history, whatever its end, and a history that cannot be
// used is said once in the status bar while the sends go on as before.
#include "HistoryWindow.h"

#include "platform/ui/Memo.h"
#include "support/StallingServers.h"

#include <QLabel>
#include <QLineEdit>

using namespace qev;
using namespace qev::test;
using history::HistoryStore;
using service::CallEnd;

namespace {

// Sends through the window and reads the history back with a separate store, so that the file is
// checked and not just the list. One test takes a call through each of four ends; the other starts
// from an unusable file and checks that sending still works.
class HistoryRecordingTest : public HistoryWindow {};

TEST_F(HistoryRecordingTest, EveryCallOfTheWindowIsRecordedWhateverItsEnd) {
    attach();
    showHistory();
    // Holds its call without answering, which gives the cancelled case a call in flight to end.
    StallingHttpServer stalling(StallingHttpServer::Mode::Hold, "<never/>");
    struct Case {
        const char* name;
        std::function<void()> send;
        CallEnd end;
        const char* answerHolds;
    };
    // The order matters, since each case leaves its changes behind: the fault replaces the handler
    // of the fixture's server, which the window must still point to, and only then do the last two
    // change the address.
    const Case cases[] = {
        {"answer", [&] { sendAndWait(); }, CallEnd::Answer, "accepted"},
        {"fault",
         [&] {
             server.setHandler([](const RecordedRequest&) {
                 return CannedResponse{
                     500, "text/xml",
                     "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
                     "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                     "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                     "<faultstring>No such "
                     "customer</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>"};
             });
             sendAndWait();
         },
         CallEnd::Fault, "No such customer"},
        {"failure",
         [&] {
             eServer(*window)->setText(QStringLiteral("http://127.0.0.1:1/soap/DUvoRuvozu"));
             sendAndWait();
         },
         CallEnd::Failure, "2000"},
        {"cancelled",
         [&] {
             eServer(*window)->setText(stalling.url());
             click(btnRequest(*window));
             // Cancels only after the request has reached the server, so that a running call is
             // ended and not one that has yet to start.
             ASSERT_TRUE(QTest::qWaitFor([&] { return stalling.requests() > 0; }, 10000));
             window->cancelCall();
             waitForCallEnd();
         },
         CallEnd::Cancelled, "cancelled"},
    };
    // Each round asks for a higher id on top than the round before, so an old row cannot pass for
    // the new call.
    qint64 id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mCustom(*window)->setText(
            QStringLiteral("<Query><Name>%1</Name></Query>").arg(QLatin1String(c.name)));
        c.send();
        history->waitUntilRecorded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model()->rowCount() > 0 && model()->idAt(0) > id; }, 10000))
            << "the call did not come on top of the list";
        id = model()->idAt(0);
        const std::optional<history::HistoryCall> call = HistoryStore(historyFile()).call(id);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->entry.end, c.end);
        EXPECT_EQ(call->entry.page, QStringLiteral("Poljubno"));
        // The address box still holds what the case sent to.
        EXPECT_EQ(call->entry.address, eServer(*window)->text());
        EXPECT_TRUE(call->requestText.contains(QLatin1String(c.name)));
        EXPECT_TRUE(call->responseDocument.contains(c.answerHolds)) << call->responseDocument.constData();
        // This holds for the failed and the cancelled call too: they have a document describing
        // their end, and the history keeps the same bytes as tmp.xml.
        EXPECT_EQ(call->responseDocument, readFile(path("tmp.xml")));
        if (c.end != CallEnd::Cancelled) {
            EXPECT_TRUE(call->requestEnvelope.contains(QByteArray(c.name)));
        }
    }
    EXPECT_FALSE(history->notice()->isVisible());
}

TEST_F(HistoryRecordingTest, AHistoryThatCannotBeUsedIsSaidOnceAndTheSendsGoOn) {
    // Present but no history file. The bytes are compared again at the end, as an unknown file
    // must be left as it was.
    writeFile(historyFile(), QByteArray(8192, 'x'));
    attach();
    // Sends twice, so that the second send also meets the unusable history; neither may fail or
    // raise an error box.
    for (int i = 0; i < 2; ++i) {
        sendAndWait();
        history->waitUntilRecorded();
        QTest::qWait(0);
        EXPECT_TRUE(memoResponse(*window)->text().contains(QStringLiteral("accepted")));
        EXPECT_TRUE(readFile(path("tmp.xml")).contains("accepted"));
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return history->notice()->isVisible(); }, 10000));
    EXPECT_EQ(
        history->notice()->text(),
        QStringLiteral("History: %1 is not a history file").arg(QDir::toNativeSeparators(historyFile())));
    EXPECT_TRUE(prompter.errors.isEmpty()) << "said in the status bar, not in a box";
    EXPECT_EQ(readFile(historyFile()), QByteArray(8192, 'x'));
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
