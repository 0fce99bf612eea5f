// The same request sent many times over several connections at once, each call on its own.
#pragma once

#include "service/FreeTextCall.h"

#include <functional>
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

// Sends the request `repeat` times, `parallel` calls at once (each on a thread of its own). The
// progress callback runs on the calling thread about ten times a second and once at the end.
RepeatResult sendRepeatedly(const service::FreeTextSetup& setup, const QString& requestText, int repeat,
                            int parallel, const std::function<void(const RepeatProgress&)>& progress = {});

} // namespace qev::cli
