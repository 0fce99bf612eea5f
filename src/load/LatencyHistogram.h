// Latencies of a load run kept without loss of rank: a log-linear histogram from 1 µs to one hour at
// three significant digits, added to and merged exactly, read as percentiles, and written as a compact
// text that reads back to the same counts.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace qev::load {

class LatencyHistogram {
public:
    static constexpr std::int64_t kLowestMicros = 1;
    static constexpr std::int64_t kHighestMicros = 3'600'000'000LL; // one hour
    // Values below 2048 µs each have a bucket of their own; above, every power of two is cut into
    // 1024 buckets, so a bucket is never wider than 1/1024 of its lowest value.
    static constexpr int kSubBuckets = 1024;
    static constexpr int kExactBelow = 2 * kSubBuckets;

    // One latency; below 1 µs counts as 1 µs, above one hour as one hour (counted in clamped()).
    void add(std::int64_t micros, std::uint64_t times = 1);
    // Every count of the other added to this one's.
    void merge(const LatencyHistogram& other);
    void clear();

    std::uint64_t count() const { return count_; }
    std::uint64_t clamped() const { return clamped_; }
    std::int64_t min() const { return count_ ? min_ : 0; }
    std::int64_t max() const { return count_ ? max_ : 0; }
    double mean() const { return count_ ? static_cast<double>(sum_) / static_cast<double>(count_) : 0; }

    // The value below or at which `percent` of the latencies lie (0 < percent <= 100): the highest
    // value of the bucket that holds that rank, never above the largest latency added. 0 when empty.
    std::int64_t percentile(double percent) const;

    // The bucket of a value, and the lowest and highest value a bucket stands for.
    static int bucketOf(std::int64_t micros);
    static std::int64_t lowestOf(int bucket);
    static std::int64_t highestOf(int bucket);
    static int bucketCount();

    // Every non-empty bucket in order, with its count.
    struct Bucket {
        int index;
        std::uint64_t count;
    };
    std::vector<Bucket> buckets() const;

    // "v1:" and base64 of varints: runs of empty buckets and counts, then the minimum, maximum, sum
    // and clamped count. Reads back to an equal histogram; a text that is not one throws an Exception
    // naming what is wrong.
    QByteArray encoded() const;
    static LatencyHistogram decoded(const QByteArray& text);

    bool operator==(const LatencyHistogram& other) const;

    // Keeps the counts in their encoded form only, a few bytes per bucket used instead of eight per
    // bucket up to the highest: for the many histograms of a run's seconds. Reading one packed decodes
    // it for the while; adding to it unpacks it.
    void pack();
    bool packed() const { return !packed_.isEmpty(); }

private:
    void unpack();

    QByteArray packed_;
    std::vector<std::uint64_t> counts_; // grown to the highest bucket used
    std::uint64_t count_ = 0;
    std::uint64_t clamped_ = 0;
    std::uint64_t sum_ = 0;
    std::int64_t min_ = 0;
    std::int64_t max_ = 0;
};

} // namespace qev::load
