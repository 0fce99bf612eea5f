// The same request sent many times over several connections at once, each call on its own.
#pragma once

#include "service/Call.h"

#include <functional>
#include <stop_token>
#include <vector>

namespace qev::cli {

struct RepeatProgress {
    int done = 0;
    int answers = 0;
    int failures = 0;
};

struct RepeatResult {
    int answers = 0;
    int failures = 0;
    std::vector<double> latenciesMs; // one per call, in the order they finished
    double seconds = 0;              // the whole run
    QString firstFailure;            // the message of the first call that did not answer
};

// The text of a call's request, by the call's index (from 0); called on the call's thread.
using RequestOfCall = std::function<QString(std::size_t)>;

// Sends the request `repeat` times, `parallel` calls at once (each with transport objects of its own).
// The progress callback runs on the calling thread about ten times a second and once at the end. A
// stop starts no further call and gives up those under way.
RepeatResult sendRepeatedly(const service::CallSetup& setup, const service::CallTransports& transports,
                            const RequestOfCall& requestOf, int repeat, int parallel,
                            const std::function<void(const RepeatProgress&)>& progress = {},
                            std::stop_token stop = {});

} // namespace qev::cli
