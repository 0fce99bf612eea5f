// When a load run's calls leave: the fixed schedule of the open model (--rate, rising linearly over
// the ramp), the start of each caller of the closed model (--users, spread over the ramp), the K-th of
// N equal parts of a load (--shard), and the durations the command line takes ("30s", "10m", "250ms").
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace qev::load {

using Micros = std::chrono::microseconds;

// "250ms", "30s", "10m", "1h", or a number of seconds ("1.5"); none for anything else or below zero.
std::optional<Micros> parseDuration(const QString& text);
// "1.5 s", "250 ms", "10 min": for messages and the status line.
QString durationText(Micros duration);

// The open model: `rate` calls a second, rising from 0 over `ramp`, so that a run of ramp T and
// duration D sends R·T/2 + R·(D−T) calls.
class RateSchedule {
public:
    RateSchedule(double rate, Micros ramp);
    // When the call numbered `index` (from 0) leaves, counted from the start of the run.
    Micros at(std::uint64_t index) const;
    // How many calls leave before `time`.
    std::uint64_t countBefore(Micros time) const;
    double rate() const { return rate_; }

private:
    double rate_;
    double rampSeconds_;
};

// The closed model: when caller `user` (from 0) of `users` starts, spread evenly over the ramp.
Micros userStart(int user, int users, Micros ramp);

// The K-th (from 1) of N parts of a load.
struct Shard {
    int index = 1;
    int count = 1;

    // "K/N" with 1 ≤ K ≤ N; none for anything else.
    static std::optional<Shard> parse(const QString& text);
    // The part's rate: R/N.
    double rate(double rate) const { return rate / count; }
    // The part's callers: N users shared out, the first parts taking one more of what does not divide.
    int users(int users) const { return users / count + (index <= users % count ? 1 : 0); }
    // The ${seq} of the part's first call: each part numbers its calls from a range of its own.
    std::int64_t firstSequence() const { return static_cast<std::int64_t>(index - 1) * kSequenceRange + 1; }
    static constexpr std::int64_t kSequenceRange = 1'000'000'000;
};

} // namespace qev::load
