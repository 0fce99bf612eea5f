// The latency histogram against known latencies, against a sorted array of the same latencies, through
// its encoded form, and merged.
#include "load/LatencyHistogram.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace qev::load {
namespace {

// The value at a percentile of sorted latencies, by the same rank rule: the ceil(p·n)-th smallest.
std::int64_t referencePercentile(const std::vector<std::int64_t>& sorted, double percent) {
    // Rounding up makes the rank 1-based: 50 percent of 200,000 values is rank 100,000, read at
    // index 99,999. The lower limit of 1 keeps a very small percentile from reaching index -1. The
    // array must be sorted and must not be empty, because the smallest rank still reads sorted[0].
    const auto rank = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::ceil(percent / 100 * static_cast<double>(sorted.size()))));
    return sorted[rank - 1];
}

TEST(LatencyHistogram, KnownLatencies) {
    // 1 ms to 100 ms in steps of 1 ms, once each; then the exact region below 2048 µs.
    LatencyHistogram histogram;
    for (int ms = 1; ms <= 100; ++ms)
        histogram.add(ms * 1000);
    struct Case {
        double percent;
        std::int64_t low;
        std::int64_t high;
    };
    // The value reported is the highest of its bucket: never below the true one, never more than
    // 1/1024 above it.
    for (const Case& c : std::vector<Case>{{50, 50'000, 50'047},
                                           {90, 90'000, 90'111},
                                           {99, 99'000, 99'095},
                                           {99.9, 100'000, 100'000},
                                           {100, 100'000, 100'000},
                                           {1, 1000, 1000}}) {
        // With 100 latencies the percentile is also the rank, so 50 falls on 50,000 µs. 99.9
        // rounds up to rank 100, the largest latency, and must come back as exactly 100,000 rather
        // than as the upper edge of a bucket.
        const std::int64_t value = histogram.percentile(c.percent);
        EXPECT_GE(value, c.low) << c.percent;
        EXPECT_LE(value, c.high) << c.percent;
    }
    EXPECT_EQ(histogram.count(), 100u);
    EXPECT_EQ(histogram.min(), 1000);
    EXPECT_EQ(histogram.max(), 100'000);
    // The sum of 1 to 100 is 5050, so the mean is 50.5 ms. A mean built from the upper ends of the
    // buckets would come out higher.
    EXPECT_DOUBLE_EQ(histogram.mean(), 50'500);

    LatencyHistogram exact;
    for (const std::int64_t us : {1, 2, 3, 2047, 2047, 5})
        exact.add(us);
    // Sorted, the six values are 1, 2, 3, 5, 2047, 2047. Rank 3 gives 3, rank 6 gives 2047, and 1
    // percent of six rounds up to rank 1.
    EXPECT_EQ(exact.percentile(50), 3);
    EXPECT_EQ(exact.percentile(100), 2047);
    EXPECT_EQ(exact.percentile(1), 1);
}

TEST(LatencyHistogram, BucketsKeepThreeSignificantDigitsOverTheWholeRange) {
    // Each step grows the value by about half (1, 2, 4, 7, 11, 17), so the range up to one hour
    // takes only some fifty steps. The + 1 is needed at the start: 1 * 3 / 2 is 1 again in
    // integers and the loop would not end.
    for (std::int64_t value = 1; value <= LatencyHistogram::kHighestMicros; value = value * 3 / 2 + 1) {
        const int bucket = LatencyHistogram::bucketOf(value);
        ASSERT_LE(LatencyHistogram::lowestOf(bucket), value);
        ASSERT_GE(LatencyHistogram::highestOf(bucket), value);
        // Both ends belong to the bucket, hence the + 1: a bucket holding a single value has width
        // 1.
        const double width =
            static_cast<double>(LatencyHistogram::highestOf(bucket) - LatencyHistogram::lowestOf(bucket) + 1);
        // Below 2048 µs every microsecond has its bucket; above, a bucket is within 1/1000 of its value.
        if (value < LatencyHistogram::kExactBelow)
            ASSERT_EQ(width, 1) << value;
        else
            ASSERT_LE(width / static_cast<double>(LatencyHistogram::lowestOf(bucket)), 1.0 / 1000) << value;
        ASSERT_LT(bucket, LatencyHistogram::bucketCount());
        if (bucket > 0) {
            // Neighbouring buckets must meet without a gap or an overlap, otherwise a latency
            // could belong to no bucket or to two. Bucket 0 has no neighbour below it.
            ASSERT_EQ(LatencyHistogram::highestOf(bucket - 1) + 1, LatencyHistogram::lowestOf(bucket))
                << value;
        }
    }
    // One hour lies in the last power of two.
    EXPECT_LT(LatencyHistogram::bucketOf(LatencyHistogram::kHighestMicros), LatencyHistogram::bucketCount());
    // If the table had a whole spare power of two at its end, the highest value would fall below
    // this limit.
    EXPECT_GE(LatencyHistogram::bucketOf(LatencyHistogram::kHighestMicros),
              LatencyHistogram::bucketCount() - LatencyHistogram::kSubBuckets);
}

TEST(LatencyHistogram, PercentilesMatchASortedArrayWithinTheBucketWidth) {
    // The fixed seed repeats the same sequence on each run. The expected percentiles come from the
    // very values drawn, so nothing depends on how a standard library shapes the distribution.
    std::mt19937_64 random(31);
    // Log-normal latencies around 2 ms with a long tail, and a few stalls of seconds.
    std::lognormal_distribution<double> latency(std::log(2000.0), 1.2);
    std::vector<std::int64_t> values;
    LatencyHistogram histogram;
    for (int i = 0; i < 200'000; ++i) {
        // Every 5000th value is a stall of 3 s, 40 in all, which puts the percentiles from 99.99
        // up among them. The lower limit of 1 catches draws below 1 µs, which the cast would cut
        // to 0.
        const auto us =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(i % 5000 == 0 ? 3e6 : latency(random)));
        values.push_back(us);
        histogram.add(us);
    }
    std::sort(values.begin(), values.end());
    for (const double percent : {0.1, 1.0, 25.0, 50.0, 75.0, 90.0, 99.0, 99.9, 99.99, 99.999, 100.0}) {
        const std::int64_t expected = referencePercentile(values, percent);
        const std::int64_t found = histogram.percentile(percent);
        EXPECT_GE(found, expected) << percent;
        // The difference is a whole number, so for an expected value below 1000 µs this demands
        // equality.
        EXPECT_LE(static_cast<double>(found - expected), static_cast<double>(expected) / 1000) << percent;
    }
    // The extremes are compared with the exact latencies, not within a bucket's width.
    EXPECT_EQ(histogram.min(), values.front());
    EXPECT_EQ(histogram.max(), values.back());
}

TEST(LatencyHistogram, TwoHalvesMergedEqualOneHistogramOfAll) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::int64_t> latency(1, 5'000'000);
    LatencyHistogram all;
    LatencyHistogram first;
    LatencyHistogram second;
    // The split is uneven on purpose of the modulo: indexes divisible by 3 go to the second
    // histogram, 16,667 values, and the other 33,333 to the first.
    for (int i = 0; i < 50'000; ++i) {
        const std::int64_t us = latency(random);
        all.add(us);
        (i % 3 ? first : second).add(us);
    }
    LatencyHistogram merged = first;
    merged.merge(second);
    EXPECT_EQ(merged, all);
    // Equal contents must also encode to equal text, whatever the order in which the values
    // arrived.
    EXPECT_EQ(merged.encoded(), all.encoded());
    for (const double percent : {50.0, 99.0, 99.99})
        EXPECT_EQ(merged.percentile(percent), all.percentile(percent));
    // Packed histograms merge the same.
    second.pack();
    // This starts from first again, because merged already holds the second part and would count
    // it twice.
    LatencyHistogram fromPacked = first;
    fromPacked.merge(second);
    EXPECT_EQ(fromPacked, all);
}

TEST(LatencyHistogram, EncodedFormReadsBackToTheSameCounts) {
    LatencyHistogram histogram;
    for (const std::int64_t us : {1LL, 1LL, 999LL, 2048LL, 70'000LL, 70'001LL, 1'000'000'000LL})
        histogram.add(us);
    histogram.add(5'000'000'000LL); // above one hour: counted as one hour
    // 5,000,000,000 µs is 5000 s, beyond the 3600 s of the hour. The value is still counted, at
    // the highest latency, and the clamped count records that this happened.
    EXPECT_EQ(histogram.clamped(), 1u);
    EXPECT_EQ(histogram.max(), LatencyHistogram::kHighestMicros);
    const QByteArray text = histogram.encoded();
    EXPECT_TRUE(text.startsWith("v1:"));
    const LatencyHistogram back = LatencyHistogram::decoded(text);
    EXPECT_EQ(back, histogram);
    EXPECT_EQ(back.clamped(), 1u);
    EXPECT_EQ(back.percentile(50), histogram.percentile(50));
    // An empty histogram has an encoded form too, and it reads back as empty.
    EXPECT_EQ(LatencyHistogram::decoded(LatencyHistogram().encoded()).count(), 0u);

    // A thousand calls of one bucket and a wide spread stay small.
    LatencyHistogram spread;
    // The values run from 500 to 3499, so each of the 3000 occurs 33 or 34 times.
    for (int i = 0; i < 100'000; ++i)
        spread.add(500 + i % 3000);
    EXPECT_LT(spread.encoded().size(), 8000);

    LatencyHistogram packed = histogram;
    packed.pack();
    EXPECT_TRUE(packed.packed());
    EXPECT_EQ(packed.percentile(99), histogram.percentile(99));
    // Adding to a packed histogram unpacks it first, and the earlier counts must survive that.
    packed.add(3);
    EXPECT_FALSE(packed.packed());
    EXPECT_EQ(packed.count(), histogram.count() + 1);
}

TEST(LatencyHistogram, BrokenEncodingsAreRefusedWithTheirReason) {
    const QByteArray good = [] {
        LatencyHistogram h;
        h.add(10);
        h.add(5000);
        return h.encoded();
    }();
    struct Case {
        QByteArray text;
        const char* reason;
    };
    // Skips the three characters of "v1:" to reach the bytes themselves, so that a row can drop
    // the last byte or append one and encode the result again.
    const QByteArray raw = QByteArray::fromBase64(good.mid(3));
    // Binary rows state their length because they may contain zero bytes, where a length taken
    // from the C string would stop early.
    for (const Case& c : std::vector<Case>{
             {"v2:AAAA", "v1:"},
             {"v1:@@@", "base64"},
             {"v1:" + raw.left(raw.size() - 1).toBase64(), "ends inside"},
             {"v1:" + (raw + '\x01').toBase64(), "bytes follow"},
             {"v1:" + QByteArray("\xff\xff\xff\xff\x0f", 5).toBase64(), "past the last"},
             {"v1:" + QByteArray("\x02\x00\x05\x05\x05\x00", 6).toBase64(), "minimum or maximum"},
             {"v1:" + QByteArray("\x00\x01\x00\x00\x00", 5).toBase64(), "no latency"},
             {"v1:" + QByteArray(12, '\xff').toBase64(), "64 bits"},
         }) {
        try {
            LatencyHistogram::decoded(c.text);
            ADD_FAILURE() << "read: " << c.text.constData();
        } catch (const Exception& e) {
            // Matching the reason shows that the text failed at the intended check and not at an
            // earlier one.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.reason))) << e.message().toStdString();
        }
    }
}

} // namespace
} // namespace qev::load
