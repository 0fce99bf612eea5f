/*
 * Counts latencies in buckets whose width grows with the value, and answers percentiles by walking
 * the counts up to a rank. All histograms share one fixed bucket layout, so merging is adding
 * counts index by index. A histogram is either open, with its counts in a vector, or packed, with
 * only their encoded text; the totals stay readable in both states. Adding or merging into a
 * packed one opens it first, while reads decode a temporary copy and leave it packed. Decoding
 * checks the text against the layout and its own totals before handing out a histogram.
 */
#include "load/LatencyHistogram.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace qev::load {
namespace {

constexpr int kHighestBucketShift = 21; // 2^(21+11) > one hour in µs

// Writes seven bits a byte, lowest first, with the high bit set on all but the last byte: 300
// becomes 0xAC 0x02.
void putVarint(QByteArray& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
std::uint64_t zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

[[noreturn]] void refuse(const QString& why) {
    throw Exception(QStringLiteral("The latency histogram cannot be read: %1").arg(why));
}

// Reads varints one after another. It holds a reference, so the bytes must outlive the reader.
class VarintReader {
public:
    explicit VarintReader(const QByteArray& bytes) : bytes_(bytes) {}
    bool atEnd() const { return at_ >= bytes_.size(); }
    std::uint64_t next() {
        std::uint64_t value = 0;
        // Shifts run from 0 to 63, so a number takes ten bytes at most; an eleventh is refused.
        for (int shift = 0; shift < 64; shift += 7) {
            if (atEnd())
                refuse(QStringLiteral("it ends inside a number"));
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
        refuse(QStringLiteral("a number is longer than 64 bits"));
    }

private:
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

} // namespace

int LatencyHistogram::bucketCount() {
    // 2048 + 21 * 1024 = 23552 buckets. One hour falls into bucket 23220, so every clamped value
    // has its place.
    return kExactBelow + kHighestBucketShift * kSubBuckets;
}

int LatencyHistogram::bucketOf(std::int64_t micros) {
    const auto value = static_cast<std::uint64_t>(std::clamp(micros, kLowestMicros, kHighestMicros));
    if (value < static_cast<std::uint64_t>(kExactBelow))
        return static_cast<int>(value);
    // For 5000 the bit width is 13, so the shift is 2 and 5000 >> 2 is 1250; the bucket is 2048 +
    // 1 * 1024 + 226 = 3298.
    const int shift = std::bit_width(value) - 11; // value >> shift lies in [1024, 2047]
    return kExactBelow + (shift - 1) * kSubBuckets + static_cast<int>((value >> shift) - kSubBuckets);
}

std::int64_t LatencyHistogram::lowestOf(int bucket) {
    if (bucket < kExactBelow)
        return bucket;
    // Undoes bucketOf(): bucket 3298 lies 1250 past the exact ones, which gives shift 2 and
    // sub-bucket 226 + 1024 = 1250, and 1250 << 2 is 5000. Its highest value is 5003.
    const int shift = (bucket - kExactBelow) / kSubBuckets + 1;
    const std::int64_t sub = (bucket - kExactBelow) % kSubBuckets + kSubBuckets;
    return sub << shift;
}

std::int64_t LatencyHistogram::highestOf(int bucket) {
    if (bucket < kExactBelow)
        return bucket;
    const int shift = (bucket - kExactBelow) / kSubBuckets + 1;
    return lowestOf(bucket) + (std::int64_t{1} << shift) - 1;
}

// Count, sum, minimum and maximum stay in their fields, so they can be read without decoding. Even
// an empty histogram encodes to a text with the "v1:" prefix, which is what packed() relies on.
void LatencyHistogram::pack() {
    if (packed())
        return;
    packed_ = encoded();
    counts_ = {};
}

void LatencyHistogram::unpack() {
    // The decoded histogram is complete before the assignment replaces packed_, and its own
    // packed_ is empty, so this one is open afterwards.
    if (packed())
        *this = decoded(packed_);
}

void LatencyHistogram::add(std::int64_t micros, std::uint64_t times) {
    if (times == 0)
        return;
    unpack();
    if (micros > kHighestMicros)
        clamped_ += times;
    // The clamped value also goes into the sum, so a latency of two hours adds one hour to the
    // mean.
    const std::int64_t value = std::clamp(micros, kLowestMicros, kHighestMicros);
    const auto bucket = static_cast<std::size_t>(bucketOf(value));
    if (counts_.size() <= bucket)
        counts_.resize(bucket + 1);
    counts_[bucket] += times;
    // Must run before count_ grows: a count of 0 marks the first value, when min_ and max_ hold
    // nothing to compare with.
    min_ = count_ ? std::min(min_, value) : value;
    max_ = count_ ? std::max(max_, value) : value;
    count_ += times;
    sum_ += static_cast<std::uint64_t>(value) * times;
}

void LatencyHistogram::merge(const LatencyHistogram& other) {
    // An empty histogram has a min_ of 0, which would otherwise become the minimum here.
    if (other.count_ == 0)
        return;
    if (other.packed()) {
        merge(decoded(other.packed_));
        return;
    }
    unpack();
    if (counts_.size() < other.counts_.size())
        counts_.resize(other.counts_.size());
    for (std::size_t i = 0; i < other.counts_.size(); ++i)
        counts_[i] += other.counts_[i];
    min_ = count_ ? std::min(min_, other.min_) : other.min_;
    max_ = count_ ? std::max(max_, other.max_) : other.max_;
    count_ += other.count_;
    clamped_ += other.clamped_;
    sum_ += other.sum_;
}

void LatencyHistogram::clear() {
    *this = LatencyHistogram();
}

std::int64_t LatencyHistogram::percentile(double percent) const {
    if (count_ == 0)
        return 0;
    if (packed())
        return decoded(packed_).percentile(percent);
    // The rank is rounded up: the 50th percentile of three latencies is ceil(1.5), the second
    // lowest. The lower bound of 1 lets 0 percent mean the lowest bucket in use.
    const double wanted = std::ceil(std::clamp(percent, 0.0, 100.0) / 100.0 * static_cast<double>(count_));
    const std::uint64_t rank = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(wanted));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < counts_.size(); ++i) {
        seen += counts_[i];
        if (seen >= rank)
            return std::clamp(highestOf(static_cast<int>(i)), min_, max_);
    }
    // Reached only if rounding in the double arithmetic puts the rank above the count.
    return max_;
}

std::vector<LatencyHistogram::Bucket> LatencyHistogram::buckets() const {
    // Each read of a packed histogram decodes the whole text again, so many reads in a row are
    // cheaper on an open one.
    if (packed())
        return decoded(packed_).buckets();
    std::vector<Bucket> out;
    for (std::size_t i = 0; i < counts_.size(); ++i)
        if (counts_[i])
            out.push_back({static_cast<int>(i), counts_[i]});
    return out;
}

QByteArray LatencyHistogram::encoded() const {
    if (packed())
        return packed_;
    QByteArray raw;
    std::int64_t empty = 0;
    std::size_t used = counts_.size();
    // Empty buckets at the end are left out, so equal counts give equal texts whatever the
    // vector's size; operator==() compares packed histograms by text.
    while (used > 0 && counts_[used - 1] == 0)
        --used;
    for (std::size_t i = 0; i < used; ++i) {
        if (counts_[i] == 0) {
            ++empty;
            continue;
        }
        // Runs of empty buckets are negative numbers, counts are positive, and 0 is left free to
        // mark the end. One latency of 3 µs gives the tokens -3, 1, 0, written as 5, 2, 0,
        // followed by 3, 3, 3, 0.
        if (empty)
            putVarint(raw, zigzag(-empty));
        empty = 0;
        // Counts above 2^62 do not occur: a run at a million calls a second takes 146,000 years.
        putVarint(raw, zigzag(static_cast<std::int64_t>(counts_[i])));
    }
    putVarint(raw, zigzag(0)); // the end of the counts
    putVarint(raw, static_cast<std::uint64_t>(min()));
    putVarint(raw, static_cast<std::uint64_t>(max()));
    putVarint(raw, sum_);
    putVarint(raw, clamped_);
    return QByteArrayLiteral("v1:") + raw.toBase64();
}

LatencyHistogram LatencyHistogram::decoded(const QByteArray& text) {
    if (!text.startsWith("v1:"))
        refuse(QStringLiteral("it does not begin with \"v1:\""));
    const auto base64 = QByteArray::fromBase64Encoding(text.mid(3), QByteArray::AbortOnBase64DecodingErrors);
    if (!base64)
        refuse(QStringLiteral("it is not base64"));
    VarintReader reader(*base64);
    LatencyHistogram histogram;
    std::size_t at = 0;
    for (;;) {
        const std::int64_t token = unzigzag(reader.next());
        if (token == 0)
            break;
        if (token < 0) {
            if (static_cast<std::uint64_t>(-token) > static_cast<std::uint64_t>(bucketCount()))
                refuse(QStringLiteral("a run of empty buckets goes past the last one"));
            at += static_cast<std::size_t>(-token);
            continue;
        }
        // Checked before the vector grows, so a text cannot make it larger than bucketCount()
        // entries.
        if (at >= static_cast<std::size_t>(bucketCount()))
            refuse(QStringLiteral("it holds more buckets than a histogram has"));
        if (histogram.counts_.size() <= at)
            histogram.counts_.resize(at + 1);
        histogram.counts_[at] = static_cast<std::uint64_t>(token);
        // Compares with the room left, as the sum itself would wrap around unnoticed.
        if (histogram.count_ > std::numeric_limits<std::uint64_t>::max() - histogram.counts_[at])
            refuse(QStringLiteral("its counts overflow"));
        histogram.count_ += histogram.counts_[at];
        ++at;
    }
    const std::uint64_t min = reader.next();
    const std::uint64_t max = reader.next();
    histogram.sum_ = reader.next();
    histogram.clamped_ = reader.next();
    if (!reader.atEnd())
        refuse(QStringLiteral("bytes follow its end"));
    if (histogram.count_ == 0) {
        if (min || max || histogram.sum_ || histogram.clamped_)
            refuse(QStringLiteral("it holds no latency but a minimum, maximum or sum"));
        return histogram;
    }
    histogram.min_ = static_cast<std::int64_t>(min);
    histogram.max_ = static_cast<std::int64_t>(max);
    const auto first = static_cast<int>(
        std::find_if(histogram.counts_.begin(), histogram.counts_.end(), [](auto c) { return c != 0; }) -
        histogram.counts_.begin());
    // The vector grows only when a count above 0 is stored, so its last entry is the highest
    // bucket in use.
    const int last = static_cast<int>(histogram.counts_.size()) - 1;
    // bucketOf() clamps, so a maximum above one hour would pass as the top bucket; it is therefore
    // compared with the limit first.
    if (min > max || max > static_cast<std::uint64_t>(kHighestMicros) || bucketOf(histogram.min_) != first ||
        bucketOf(histogram.max_) != last)
        refuse(QStringLiteral("its minimum or maximum lies outside its buckets"));
    if (histogram.clamped_ > histogram.count_)
        refuse(QStringLiteral("it counts more latencies above one hour than it holds"));
    return histogram;
}

bool LatencyHistogram::operator==(const LatencyHistogram& other) const {
    if (packed() || other.packed())
        return encoded() == other.encoded();
    if (count_ != other.count_ || min() != other.min() || max() != other.max() || sum_ != other.sum_ ||
        clamped_ != other.clamped_)
        return false;
    // The vectors may differ in length; buckets past the end of the shorter one count as 0.
    const std::size_t n = std::max(counts_.size(), other.counts_.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t a = i < counts_.size() ? counts_[i] : 0;
        const std::uint64_t b = i < other.counts_.size() ? other.counts_[i] : 0;
        if (a != b)
            return false;
    }
    return true;
}

} // namespace qev::load
