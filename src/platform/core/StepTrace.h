// Time stamps of the steps of a call, from any thread, to see where the time of one click goes.
// Off until a program that reads the trace switches it on (bench_window_send --trace): until then a
// step costs a look at one flag. A trace holds at most kMaxSteps steps; later ones are counted, not
// kept.
#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <vector>

namespace qev::trace {

inline constexpr int kMaxSteps = 256;

struct Step {
    std::chrono::steady_clock::time_point at;
    const char* name; // a literal: steps are named by the code that marks them
    long long detail; // a size or a count the step is about; -1: none
};

// Whether steps are being noted; once on, for the rest of the run.
bool enabled() noexcept;
void on() noexcept;

// Notes a step now (or at a given time) when the trace is on; any thread.
void mark(const char* name, long long detail = -1) noexcept;
void markAt(std::chrono::steady_clock::time_point at, const char* name, long long detail = -1) noexcept;

// The steps noted since the last take, in the order of their time stamps, and how many were dropped
// for want of room. Not to be called while another thread notes steps.
std::vector<Step> take(int* dropped = nullptr);

// The steps as a table: each step's time since the first, the time since the step before and that
// time's share of the whole.
QString table(const std::vector<Step>& steps);

} // namespace qev::trace
