// The background helper with a real event loop: results on the receiver's thread, latest only,
// pieces in turn, and an end that stops and waits for every thread.
#include "platform/work/BackgroundWork.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace qev::work;
using namespace std::chrono_literals;

namespace {

// Runs BackgroundWork on real threads and checks where results arrive, which are dropped and how
// the work ends. Results are posted to the receiver, which lives on the test's thread, so nothing
// is delivered until a test runs the event loop: spinUntil() does so until a condition holds,
// drain() for what is already posted. Tests that expect no delivery first wait for the work to be
// idle or gone and then drain, so that a missing result was dropped and is not merely late.
// waitForStop() holds a piece until its stop is asked for.
class BackgroundWorkTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QCoreApplication keeps references to argc and argv, which must stay valid
        // as long as it lives. The application itself is created on the first pass and kept until
        // the process ends.
        static int argc = 1;
        static char name[] = "work_tests";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    // Runs the event loop until `done` holds; a generous bound so a stuck test fails instead of hanging.
    template <class Done> static bool spinUntil(Done done) {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        // Each round handles pending events for up to about 10 ms and then looks at the condition
        // again.
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more, so a condition met by the last round of events counts even if the time
        // ran out.
        return done();
    }
    // Delivers what is posted so far.
    static void drain() {
        // Several passes, because handling one event may post another.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QObject receiver;
};

// Blocks its piece until the piece is asked to stop.
void waitForStop(std::stop_token stop) {
    std::mutex mutex;
    // The _any variant is needed: std::condition_variable has no wait that takes a stop token.
    std::condition_variable_any asked;
    std::unique_lock lock(mutex);
    // The predicate is never true, so only the stop request ends the wait. If it was made before
    // the piece got here, the wait returns at once, so no request is missed.
    asked.wait(lock, stop, [] { return false; });
}

} // namespace

TEST_F(BackgroundWorkTest, ResultRunsOnTheReceiversThreadAndTheWorkOffIt) {
    BackgroundWork work(&receiver);
    std::optional<std::thread::id> workedOn;
    std::optional<std::pair<int, bool>> delivered;
    work.run<int>(
        [&](std::stop_token) {
            // Written on the worker's thread and read by the test after the delivery, when the
            // work function has returned.
            workedOn = std::this_thread::get_id();
            return 42;
        },
        [&](int result) {
            // Compares threads inside the callback, since afterwards it could no longer be told
            // where it ran.
            delivered = {result, QThread::currentThread() == receiver.thread()};
        });
    ASSERT_TRUE(spinUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(delivered->first, 42);
    EXPECT_TRUE(delivered->second) << "delivered on the receiver's thread";
    ASSERT_TRUE(workedOn.has_value());
    EXPECT_NE(*workedOn, std::this_thread::get_id());
}

TEST_F(BackgroundWorkTest, LatestOnlyStopsAndDropsTheOlderPieces) {
    BackgroundWork work(&receiver);
    std::vector<std::string> delivered;
    std::atomic<int> olderStopped{0};
    // The second piece supersedes the first, and "third" below supersedes the second. Each copies
    // its name, as the loop variable moves on while the thread may still be running.
    for (const char* name : {"first", "second"}) {
        work.startLatest([&, name](const BackgroundWork::Task& task) {
            // A part delivered while still current runs; what it delivers once superseded does not.
            task.deliver([&delivered, name] { delivered.push_back(std::string(name) + " started"); });
            waitForStop(task.stopToken());
            // Counted after the wait, so 2 shows that superseded pieces run on to their end and
            // are not cut off.
            ++olderStopped;
            task.deliver([&delivered, name] { delivered.push_back(std::string(name) + " ended"); });
        });
    }
    work.runLatest<std::string>([](std::stop_token) { return std::string("third"); },
                                [&](std::string result) { delivered.push_back(result); });
    // The event loop has not been run by the test up to here, so what the older pieces posted is
    // handled only when "third" is already the latest.
    ASSERT_TRUE(work.waitUntilIdle(60s));
    drain();
    EXPECT_EQ(olderStopped.load(), 2);
    EXPECT_EQ(delivered, std::vector<std::string>{"third"})
        << "the parts the older pieces posted are handled after they were superseded: dropped";
}

TEST_F(BackgroundWorkTest, SupersedeDropsTheLatestWithoutStartingAnother) {
    BackgroundWork work(&receiver);
    bool delivered = false;
    std::atomic<bool> stopped{false};
    work.runLatest<int>(
        [&](std::stop_token stop) {
            waitForStop(stop);
            stopped = true;
            return 1;
        },
        [&](int) { delivered = true; });
    // Asks the piece to stop, without which it would wait on and waitUntilIdle() would time out.
    // Its result of 1 is still returned but no longer delivered.
    work.supersede();
    ASSERT_TRUE(work.waitUntilIdle(60s));
    drain();
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(delivered);
}

TEST_F(BackgroundWorkTest, PlainPiecesAreNotSupersededByEachOther) {
    BackgroundWork work(&receiver);
    std::vector<int> delivered;
    // The vector needs no lock, since the callbacks run on the receiver's thread.
    for (int i = 0; i < 3; ++i)
        work.run<int>([i](std::stop_token) { return i; }, [&](int result) { delivered.push_back(result); });
    ASSERT_TRUE(spinUntil([&] { return delivered.size() == 3; }));
    // The pieces may finish in any order, so only the set of results is compared.
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2}));
}

TEST_F(BackgroundWorkTest, EndAsksEveryPieceToStopWaitsForItAndDeliversNothingMore) {
    // Atomic, as three threads count it up. Both variables are declared outside the block below so
    // that they outlive the helper and its threads.
    std::atomic<int> ended{0};
    bool delivered = false;
    {
        BackgroundWork work(&receiver);
        for (int i = 0; i < 3; ++i) {
            work.start([&](const BackgroundWork::Task& task) {
                waitForStop(task.stopToken());
                // Delivered after the stop was asked for, and so expected to be dropped.
                task.deliver([&] { delivered = true; });
                // Comes last in the piece, so a count of 3 means that each one has passed its
                // deliver() call.
                ++ended;
            });
        }
        // The pieces cannot end by themselves, so the short wait has to run out and report false.
        EXPECT_FALSE(work.waitUntilIdle(20ms)) << "the pieces wait for their stop";
        EXPECT_FALSE(work.idle());
    }
    EXPECT_EQ(ended.load(), 3) << "every thread has ended when the helper is gone";
    drain();
    EXPECT_FALSE(delivered);
}

TEST_F(BackgroundWorkTest, StopLeavesTheHelperUsable) {
    BackgroundWork work(&receiver);
    work.start([](const BackgroundWork::Task& task) { waitForStop(task.stopToken()); });
    work.stop();
    ASSERT_TRUE(work.waitUntilIdle(60s));
    EXPECT_TRUE(work.idle());
    std::optional<int> delivered;
    // Returns -1 if its token is already stopped, so 7 shows that the earlier stop() does not
    // carry over to new work.
    work.run<int>([](std::stop_token stop) { return stop.stop_requested() ? -1 : 7; },
                  [&](int result) { delivered = result; });
    ASSERT_TRUE(spinUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(*delivered, 7) << "a piece started after stop() is not stopped";
}

TEST_F(BackgroundWorkTest, InTurnRunsInOrderOnOneThreadAndRunsWhatWaitsAtTheEnd) {
    // Declared before the block so that they are still there when the helper's destructor runs the
    // last pieces, which write to them.
    std::vector<int> order;
    std::vector<bool> stopSeen;
    std::vector<std::thread::id> threads;
    std::mutex mutex;
    std::atomic<bool> release{false};
    {
        BackgroundWork work(&receiver, BackgroundWork::Order::InTurn);
        for (int i = 0; i < 5; ++i) {
            work.start([&, i](const BackgroundWork::Task& task) {
                // Only piece 0 waits here. It also watches for a stop, so that it cannot hold up
                // the end of the helper if it is never released.
                while (i == 0 && !release && !task.stopRequested())
                    std::this_thread::yield(); // the first holds the others back until released
                const std::lock_guard lock(mutex);
                order.push_back(i);
                stopSeen.push_back(task.stopRequested());
                threads.push_back(std::this_thread::get_id());
            });
        }
        // Released after all five are queued, so the order below comes from the queue and not from
        // each piece ending before the next is started.
        release = true;
        ASSERT_TRUE(work.waitUntilIdle(60s));
        // Queued behind one that waits for its stop: at the end they still run, stop asked.
        work.start([](const BackgroundWork::Task& task) { waitForStop(task.stopToken()); });
        // These wait behind the blocked piece until the block closes. The helper's destructor then
        // asks for the stop, the blocked piece returns and 5, 6 and 7 run with the stop already
        // visible.
        for (int i = 5; i < 8; ++i) {
            work.start([&, i](const BackgroundWork::Task& task) {
                const std::lock_guard lock(mutex);
                order.push_back(i);
                stopSeen.push_back(task.stopRequested());
                threads.push_back(std::this_thread::get_id());
            });
        }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // False for 0 to 4, which ran before the end, and true for 5 to 7, which ran during it.
    EXPECT_EQ(stopSeen, (std::vector<bool>{false, false, false, false, false, true, true, true}));
    // One thread serves both batches, even though the helper was idle between them.
    for (const std::thread::id& id : threads)
        EXPECT_EQ(id, threads.front());
}
