#include "platform/core/StepTrace.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

namespace qev::trace {
namespace {

using namespace std::chrono_literals;

// The steps of all threads come back in the order of their time stamps, each once, and a take
// starts the next trace empty.
TEST(StepTrace, StepsOfSeveralThreadsComeBackInTheOrderOfTheirTime) {
    on();
    take();
    const auto start = std::chrono::steady_clock::now();
    markAt(start + 3ms, "third", 3);
    std::thread([&] { markAt(start + 1ms, "first"); }).join();
    std::thread([&] { markAt(start + 2ms, "second", 42); }).join();
    int dropped = -1;
    const std::vector<Step> steps = take(&dropped);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_STREQ(steps[0].name, "first");
    EXPECT_STREQ(steps[1].name, "second");
    EXPECT_STREQ(steps[2].name, "third");
    EXPECT_EQ(steps[1].detail, 42);
    EXPECT_EQ(steps[0].detail, -1);
    EXPECT_EQ(dropped, 0);
    EXPECT_TRUE(take().empty());
}

// Past the room of a trace the steps are counted, not written over the ones kept.
TEST(StepTrace, StepsBeyondItsRoomAreCountedAndTheFirstOnesKept) {
    on();
    take();
    for (int i = 0; i < kMaxSteps + 5; ++i)
        mark(i == 0 ? "first" : "later", i);
    int dropped = 0;
    const std::vector<Step> steps = take(&dropped);
    ASSERT_EQ(steps.size(), static_cast<std::size_t>(kMaxSteps));
    EXPECT_EQ(dropped, 5);
    EXPECT_STREQ(steps.front().name, "first");
    EXPECT_EQ(steps.back().detail, kMaxSteps - 1);
}

// Each row holds the time since the first step, the time since the one before, its share of the
// whole and the step's name with its detail.
TEST(StepTrace, TableGivesEachStepItsTimeAndShare) {
    const auto start = std::chrono::steady_clock::time_point{};
    const QString text =
        table({{start, "click", -1}, {start + 1ms, "sent", 1024}, {start + 4ms, "shown", -1}});
    const QStringList rows = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].simplified(), QStringLiteral("0.00 0.00 0.0% click"));
    EXPECT_EQ(rows[2].simplified(), QStringLiteral("1.00 1.00 25.0% sent (1024)"));
    EXPECT_EQ(rows[3].simplified(), QStringLiteral("4.00 3.00 75.0% shown"));
    EXPECT_TRUE(table({}).isEmpty());
}

} // namespace
} // namespace qev::trace
