// The worker pool: each index once on at most the threads asked for, a stop that starts no further
// index, and a failure that ends the pool and comes back to the caller.
#include "platform/work/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using qev::work::parallelFor;

namespace {

struct PoolCase {
    std::size_t count;
    int parallel;
    int expectedThreads; // at most
};

class ParallelForCases : public testing::TestWithParam<PoolCase> {};

} // namespace

TEST_P(ParallelForCases, EachIndexRunsOnceOnAtMostTheThreadsAsked) {
    const PoolCase c = GetParam();
    std::vector<std::atomic<int>> runs(c.count);
    std::atomic<int> atOnce{0};
    std::atomic<int> mostAtOnce{0};
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    parallelFor(c.count, c.parallel, {}, [&](std::size_t i, std::stop_token) {
        const int now = ++atOnce;
        int seen = mostAtOnce.load();
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
        }
        ++runs[i];
        {
            const std::lock_guard lock(mutex);
            if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
                threads.push_back(std::this_thread::get_id());
        }
        std::this_thread::yield();
        --atOnce;
    });
    for (std::size_t i = 0; i < c.count; ++i)
        EXPECT_EQ(runs[i].load(), 1) << "index " << i;
    EXPECT_LE(mostAtOnce.load(), c.expectedThreads);
    EXPECT_LE(static_cast<int>(threads.size()), c.expectedThreads);
    if (c.count > 0) {
        EXPECT_EQ(std::find(threads.begin(), threads.end(), std::this_thread::get_id()), threads.end())
            << "the caller only waits";
    }
}

INSTANTIATE_TEST_SUITE_P(Pools, ParallelForCases,
                         testing::Values(PoolCase{0, 4, 0}, PoolCase{1, 8, 1}, PoolCase{100, 1, 1},
                                         PoolCase{100, 4, 4}, PoolCase{3, 0, 1}, PoolCase{5, 256, 5}));

TEST(ParallelFor, AStopStartsNoFurtherIndexAndReachesThePiecesUnderWay) {
    std::stop_source stop;
    std::atomic<int> started{0};
    std::atomic<int> sawStop{0};
    parallelFor(1000, 4, stop.get_token(), [&](std::size_t, std::stop_token token) {
        if (++started == 8)
            stop.request_stop();
        if (token.stop_requested())
            ++sawStop;
    });
    // At most the three other threads had taken an index when the stop came.
    EXPECT_GE(started.load(), 8);
    EXPECT_LE(started.load(), 8 + 3);
    EXPECT_GE(sawStop.load(), 1);
}

TEST(ParallelFor, AFailureEndsThePoolAndIsThrownToTheCaller) {
    std::atomic<int> started{0};
    EXPECT_THROW(parallelFor(1000, 2, {},
                             [&](std::size_t i, std::stop_token stop) {
                                 ++started;
                                 if (i == 10)
                                     throw std::runtime_error("case 10");
                                 // The index after the failing one is under way until the pool has
                                 // taken the failure in.
                                 while (i > 10 && !stop.stop_requested())
                                     std::this_thread::yield();
                             }),
                 std::runtime_error);
    EXPECT_LE(started.load(), 10 + 1 + 1) << "after the failure no index starts but the one under way";
}

TEST(ParallelFor, WhileWaitingRunsOnTheCallersThread) {
    std::atomic<bool> waited{false};
    std::thread::id waitedOn;
    parallelFor(
        1, 1, {},
        [&](std::size_t, std::stop_token) {
            while (!waited)
                std::this_thread::yield(); // the pool runs until the caller has been called back
        },
        [&] {
            waitedOn = std::this_thread::get_id();
            waited = true;
        });
    EXPECT_EQ(waitedOn, std::this_thread::get_id());
}
