// A load run: the calls of its requests sent on a fixed schedule (--rate, each latency counted from
// when its call should have left, so a stalled service shows in the figures) or by a number of
// callers one call after another (--users), each caller on a thread of its own with one kept-alive
// connection; warm-up calls sent and left out; every call counted by its case, its second and its end.
#pragma once

#include "load/LoadRequests.h"
#include "load/LoadResults.h"
#include "load/LoadSchedule.h"
#include "service/Call.h"

#include <functional>
#include <stop_token>

namespace qev::load {

// The limits of a run's shape (also in the README).
inline constexpr int kMaxUsers = 1024;
inline constexpr int kMaxInFlight = 1024;
inline constexpr int kDefaultMaxInFlight = 256;
inline constexpr double kMaxRate = 1'000'000;
// How long the calls under way at the end of a run may still take before they are given up.
inline constexpr Micros kDrainTime = std::chrono::seconds(10);

enum class LoadModel { Rate, Users };

struct LoadShape {
    LoadModel model = LoadModel::Rate;
    double rate = 0; // calls a second (of this shard)
    int users = 0;   // callers (of this shard)
    Micros duration{0};
    Micros ramp{0};
    Micros warmup{0};
    int maxInFlight = kDefaultMaxInFlight; // the open model's callers
    Micros timeout = std::chrono::seconds(30);
    std::int64_t firstSequence = 1; // ${seq} of the first call
};

struct LoadSetup {
    LoadShape shape;
    service::CallSetup call; // address, transport, credentials; no files are written
    variables::VariableSources values;
    bool check = false;
};

// What the status line shows, once a second.
struct LoadProgress {
    double elapsed = 0; // seconds since the start, warm-up included
    bool warmingUp = false;
    std::uint64_t lastSecondCalls = 0;
    std::uint64_t lastSecondErrors = 0;
    std::int64_t lastSecondP50 = 0; // µs
    std::int64_t lastSecondP99 = 0;
    int inFlight = 0;
    std::uint64_t errors = 0; // measured so far
};

// Runs the load; progress is called about once a second on the calling thread. A stop ends the run
// early: no call starts, those under way are given up and the results cover what ended.
LoadResults runLoad(const LoadRequests& requests, const LoadSetup& setup,
                    const std::function<void(const LoadProgress&)>& progress = {}, std::stop_token stop = {});

} // namespace qev::load
