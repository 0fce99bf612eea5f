// A thread that resumes suspended connections when their time comes: the delays and the trickled
// answers wait here instead of holding a thread of the server.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace qev::mock {

class ResumeTimer {
public:
    using Clock = std::chrono::steady_clock;

    ResumeTimer();
    // Runs every action still waiting at once, then ends the thread.
    ~ResumeTimer();
    ResumeTimer(const ResumeTimer&) = delete;
    ResumeTimer& operator=(const ResumeTimer&) = delete;

    // The action runs on the timer's thread at `when` (or at the end, whichever is first).
    void at(Clock::time_point when, std::function<void()> action);
    // Every action still waiting runs now, and later ones at once.
    void flush();

private:
    void run();
    std::mutex lock_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, std::function<void()>> waiting_;
    bool flushing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace qev::mock
