// The schedules of both models, the shards and the durations of the command line.
#include "load/LoadSchedule.h"

#include <gtest/gtest.h>

namespace qev::load {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(LoadSchedule, AFixedRateSpacesCallsEvenly) {
    const RateSchedule schedule(200, Micros(0));
    EXPECT_EQ(schedule.at(0), Micros(0));
    EXPECT_EQ(schedule.at(1), Micros(5000));
    EXPECT_EQ(schedule.at(200), Micros(1'000'000));
    EXPECT_EQ(schedule.at(12'000), Micros(60'000'000));
    // 60 s at 200/s: exactly 12,000 calls leave before the end.
    EXPECT_EQ(schedule.countBefore(seconds(60)), 12'000u);
    EXPECT_EQ(schedule.countBefore(Micros(5001)), 2u);
    EXPECT_EQ(schedule.countBefore(Micros(0)), 0u);
}

TEST(LoadSchedule, TheRampRaisesTheRateLinearlyFromZero) {
    // 100/s reached after 10 s: 500 calls over the ramp, then 100 a second.
    const RateSchedule schedule(100, seconds(10));
    EXPECT_EQ(schedule.countBefore(seconds(10)), 500u);
    EXPECT_EQ(schedule.countBefore(seconds(20)), 1500u);
    // A quarter of the ramp's calls in its first half: the rate grows with time.
    EXPECT_EQ(schedule.countBefore(seconds(5)), 125u);
    // The spacing shrinks over the ramp and stays at 10 ms after it.
    EXPECT_GT(schedule.at(2) - schedule.at(1), schedule.at(401) - schedule.at(400));
    EXPECT_EQ(schedule.at(1001) - schedule.at(1000), milliseconds(10));
    for (std::uint64_t i = 1; i < 2000; ++i)
        ASSERT_LE(schedule.at(i - 1), schedule.at(i));
}

TEST(LoadSchedule, UsersStartSpreadOverTheRamp) {
    EXPECT_EQ(userStart(0, 4, seconds(8)), Micros(0));
    EXPECT_EQ(userStart(1, 4, seconds(8)), seconds(2));
    EXPECT_EQ(userStart(3, 4, seconds(8)), seconds(6));
    EXPECT_EQ(userStart(3, 4, Micros(0)), Micros(0));
}

TEST(LoadSchedule, ShardsShareTheLoadAndNumberTheirCallsApart) {
    const Shard second = *Shard::parse(QStringLiteral("2/4"));
    EXPECT_DOUBLE_EQ(second.rate(1000), 250);
    // 10 users in 4 parts: 3, 3, 2, 2.
    int total = 0;
    for (int k = 1; k <= 4; ++k)
        total += Shard{k, 4}.users(10);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(Shard({1, 4}).users(10), 3);
    EXPECT_EQ(Shard({4, 4}).users(10), 2);
    EXPECT_EQ(Shard({3, 4}).users(2), 0);
    EXPECT_EQ(Shard({1, 1}).firstSequence(), 1);
    EXPECT_EQ(second.firstSequence(), 1'000'000'001);
    for (const char* bad : {"0/4", "5/4", "1/0", "a/b", "1", "1/2/3", "-1/2", ""})
        EXPECT_FALSE(Shard::parse(QString::fromLatin1(bad))) << bad;
}

TEST(LoadSchedule, DurationsTakeTheirUnits) {
    struct Case {
        const char* text;
        std::int64_t micros; // -1: refused
    };
    for (const Case& c : std::vector<Case>{{"30s", 30'000'000},
                                           {"10m", 600'000'000},
                                           {"1h", 3'600'000'000},
                                           {"250ms", 250'000},
                                           {"1.5", 1'500'000},
                                           {"90", 90'000'000},
                                           {"20us", 20},
                                           {"2min", 120'000'000},
                                           {"", -1},
                                           {"-1s", -1},
                                           {"10 parsecs", -1},
                                           {"1e3s", -1},
                                           {"s", -1}}) {
        const std::optional<Micros> parsed = parseDuration(QString::fromLatin1(c.text));
        if (c.micros < 0)
            EXPECT_FALSE(parsed) << c.text;
        else
            EXPECT_EQ(parsed.value_or(Micros(-1)).count(), c.micros) << c.text;
    }
}

} // namespace
} // namespace qev::load
