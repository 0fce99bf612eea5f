// The worker pool of the command line and the suites: a count of independent pieces run a few at a
// time, each index once, until all are done or a stop is asked.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>

namespace qev::work {

// Runs fn(index, stop) for each index below count on at most `parallel` threads (at least one),
// taking the indexes in order. Once stop is asked (or fn throws) no further index starts; the pieces
// under way see it through their token. Returns when every thread has ended; the first exception of
// fn is thrown then. whileWaiting, when given, runs on the calling thread about ten times a second
// while the pool works.
void parallelFor(std::size_t count, int parallel, std::stop_token stop,
                 const std::function<void(std::size_t index, std::stop_token stop)>& fn,
                 const std::function<void()>& whileWaiting = {});

} // namespace qev::work
