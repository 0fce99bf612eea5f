// The call object without a window, an event loop or a display: many calls at once on plain
// threads, each with its own transport, and a call given up from another thread.
#include "service/SendCall.h"
#include "platform/soap/HttpRio.h"
#include "service/ErrorDocument.h"
#include "service/QevPortalIntf.h"
#include "support/StallingServers.h"
#include "support/TestHttpServer.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <regex>
#include <thread>
#include <vector>

using namespace qev;
using namespace qev::service;
using qev::test::CannedResponse;
using qev::test::RecordedRequest;
using qev::test::StallingHttpServer;
using qev::test::TestHttpServer;

namespace {

// Drives SendCall over a transport wrapped around an HttpRio, against test servers that echo,
// trickle or hold. callOnThisThread runs one call to its end on the calling thread and returns its
// outcome, so the tests get concurrency by starting threads around it. To abort from outside, a
// test passes an atomic pointer, which holds the call's address from before run until after it.
// The last test uses start instead and learns of the end through waitForEnd. Type registration and
// library setup run once, ahead of all tests.
class SendCallTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        registerQevPortalIntf();
        SendCall::initialiseLibraries();
    }
};

// One call as a command-line sender makes it: its own invocation object, no files.
SendOutcome callOnThisThread(const QString& address, const QString& request,
                             std::atomic<SendCall*>* running = nullptr) {
    // Declared first and so destroyed last: it owns rio, which the transport and the call still
    // refer to until they are gone.
    QObject owner;
    auto* rio = new soap::HttpRio(&owner);
    RioTransport<soap::HttpRio> transport(*rio);
    SendCall call(transport);
    call.setWritesFiles(false);
    if (running)
        *running = &call;
    bool finished = false;
    // Connected without a context object, the lambda runs directly in the emitting thread, so the
    // flag needs no event loop. run must emit finished before it returns.
    QObject::connect(&call, &SendCall::finished, [&] { finished = true; });
    call.run(address, [&] { return request; }, {});
    EXPECT_TRUE(finished);
    if (running)
        *running = nullptr;
    // The call dies on return, so its address must be withdrawn from running before this point.
    return call.takeOutcome();
}

} // namespace

TEST_F(SendCallTest, CallsOnPlainThreadsAtOnceAreIndependent) {
    TestHttpServer server([](const RecordedRequest& request) {
        // The id sent by the caller comes back in its answer, so an answer delivered to the wrong
        // thread would show.
        std::smatch id;
        std::regex_search(request.body, id, std::regex("caller-[0-9]+"));
        return CannedResponse{200, "text/xml",
                              TestHttpServer::soapAnswer("<Response><Id>" + id.str() + "</Id></Response>")};
    });
    constexpr int kCallers = 8;
    constexpr int kCallsEach = 5;
    // Sized before the threads start and not resized after; each thread appends only to its own
    // inner vector, hence no lock.
    std::vector<std::vector<QByteArray>> answers(kCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
            for (int n = 0; n < kCallsEach; ++n)
                answers[static_cast<std::size_t>(i)].push_back(
                    callOnThisThread(server.url(), QStringLiteral("caller-%1").arg(i)).answer);
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    for (int i = 0; i < kCallers; ++i) {
        ASSERT_EQ(answers[static_cast<std::size_t>(i)].size(), static_cast<std::size_t>(kCallsEach));
        for (const QByteArray& answer : answers[static_cast<std::size_t>(i)])
            EXPECT_EQ(answer, QStringLiteral("<Response><Id>caller-%1</Id></Response>").arg(i).toUtf8());
    }
    // 8 callers with 5 calls each make 40 requests, none lost or repeated.
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kCallers * kCallsEach));
}

TEST_F(SendCallTest, AbortFromAnotherThreadGivesTheCancelDocument) {
    StallingHttpServer server(StallingHttpServer::Mode::Trickle, "<never/>", 60000);
    std::atomic<SendCall*> running{nullptr};
    SendOutcome outcome;
    std::thread caller([&] { outcome = callOnThisThread(server.url(), QStringLiteral("x"), &running); });
    // Given up once the first bytes of the body have come.
    for (int i = 0; i < 3000 && !(running.load() && running.load()->bytesReceived() > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop ends after at most 3000 sleeps of 10 ms, about 30 s. Null here means the call has
    // not begun or is already over.
    SendCall* call = running.load();
    ASSERT_NE(call, nullptr);
    call->abort();
    // The caller thread writes outcome, so it is read only after the join.
    caller.join();
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.callFailed);
    EXPECT_EQ(outcome.answer, errorDocument(QStringLiteral("The call was cancelled")).toUtf8());
}

TEST_F(SendCallTest, WaitForEndIsBoundedAndReturnsOnceTheCallIsGivenUp) {
    StallingHttpServer server(StallingHttpServer::Mode::Hold, TestHttpServer::soapAnswer("<late/>"));
    QObject owner;
    auto* rio = new soap::HttpRio(&owner);
    RioTransport<soap::HttpRio> transport(*rio);
    SendCall call(transport);
    call.setWritesFiles(false);
    // With no call running there is nothing to wait for, so even a zero limit reports the end.
    EXPECT_TRUE(call.waitForEnd(std::chrono::milliseconds(0))) << "nothing started yet";
    call.start(server.url(), [] { return QStringLiteral("x"); }, {});
    // The server holds the answer: the wait gives up at its limit while the call goes on.
    EXPECT_FALSE(call.waitForEnd(std::chrono::milliseconds(50)));
    call.abort();
    // Five minutes is only the upper limit; the wait returns as soon as the aborted call has
    // ended.
    EXPECT_TRUE(call.waitForEnd(std::chrono::minutes(5)));
    EXPECT_TRUE(call.outcome().cancelled);
    EXPECT_EQ(call.outcome().answer, errorDocument(QStringLiteral("The call was cancelled")).toUtf8());
}
