// --fail-if conditions read, refused with their reason, and judged against results.
#include "load/FailCondition.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace qev::load {
namespace {

// 1000 calls in 10 s: latencies 1..1000 ms, 20 of them failed (one in fifty: 2 %).
LoadResults sampleResults() {
    // The figures the cases below rest on: 1000 calls in 10 s are 100 a second, 20 errors leave
    // 980 answers, and the mean latency is 500.5 ms.
    LoadResults results;
    results.model = QStringLiteral("rate");
    results.seconds = 10;
    for (int i = 1; i <= 1000; ++i) {
        ++results.overall.calls;
        if (i % 50 == 0)
            ++results.overall.errors[static_cast<std::size_t>(ErrorKind::Fault)];
        else
            ++results.overall.answers;
        // The latency is added in microseconds, so the last call counts 1,000,000, which is 1 s.
        // Failed calls are timed as well as answered ones.
        results.overall.latency.add(i * 1000);
    }
    return results;
}

TEST(FailCondition, JudgesEachMeasure) {
    const LoadResults results = sampleResults();
    struct Case {
        const char* text;
        bool crossed;
    };
    // Most limits lie close to the measured value on either side: a mean of 500.5 ms crosses 500
    // but not 501, and 100 calls a second are below 101 but not at or below 99. Where the limit
    // equals the value, ">" and ">=" differ, as for "max" at 1 s and "errors" at 2%. An error
    // limit with a percent sign is a share, a bare number a count, so 20 errors cross 19 and not
    // 20. Spaces and a capital P are accepted.
    for (const Case& c : std::vector<Case>{{"p99>200ms", true},
                                           {"p99>1s", false},
                                           {"p50 > 499ms", true},
                                           {"p50>=501ms", false},
                                           {"p99.9>999ms", true},
                                           {"max>=1s", true},
                                           {"max>1s", false},
                                           {"mean>500ms", true},
                                           {"mean>501ms", false},
                                           {"errors>1%", true},
                                           {"errors>2%", false},
                                           {"errors>=2%", true},
                                           {"errors>19", true},
                                           {"errors>20", false},
                                           {"throughput<101", true},
                                           {"throughput<=99", false},
                                           {"P99>200ms", true}}) {
        const FailCondition condition = FailCondition::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(condition.crossed(results), c.crossed) << c.text;
    }
    // The text repeats the condition and adds the measured value, a share with two decimals and a
    // latency in milliseconds with one.
    EXPECT_EQ(FailCondition::parse(QStringLiteral("errors>1%")).describe(results),
              QStringLiteral("errors>1% (was 2.00%)"));
    EXPECT_EQ(FailCondition::parse(QStringLiteral("p99>200ms")).describe(results),
              QStringLiteral("p99>200ms (was 990.2 ms)"));
}

TEST(FailCondition, RefusesWhatIsNoConditionWithItsReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // The reason is only a part of the expected message, so the wording around it may change. The
    // cases cover a missing or unknown comparison, a duration without a unit, percentiles out of
    // range at 0 and 101, an unknown measure, a share above 100% and empty text.
    for (const Case& c : std::vector<Case>{{"p99", "no comparison"},
                                           {"p99=200ms", "no comparison"},
                                           {"p99>200", "needs its unit"},
                                           {"p99>fast", "no duration"},
                                           {"p0>1s", "percentile"},
                                           {"p101>1s", "percentile"},
                                           {"pxx>1s", "percentile"},
                                           {"latency>1s", "the measure is"},
                                           {"errors>many", "a count or a share"},
                                           {"errors>101%", "a count or a share"},
                                           {"throughput<fast", "calls a second"},
                                           {"", "no comparison"}}) {
        try {
            FailCondition::parse(QString::fromLatin1(c.text));
            // Reached only if parse returned instead of throwing. It does not end the test, so the
            // remaining cases are still tried.
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const Exception& e) {
            // Both checks apply to each message: it names the reason, and it shows the user one
            // well-formed condition as an example, whichever part was wrong.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason)))
                << c.text << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String("'p99>200ms'")))
                << "the message shows a condition";
        }
    }
}

} // namespace
} // namespace qev::load
