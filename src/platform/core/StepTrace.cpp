/*
 * Collects time stamps in a fixed array without a lock and lays them out as a table. Marking
 * threads claim slots from one atomic counter; take() copies out the filled slots, sorts them by
 * time and starts the count again, and table() expects its steps in that order.
 */
#include "platform/core/StepTrace.h"

#include <algorithm>
#include <array>

namespace qev::trace {
namespace {

std::atomic<bool> switchedOn{false};

struct Steps {
    std::array<Step, kMaxSteps> steps{};
    std::atomic<int> next{0};
};

Steps& noted() {
    static Steps all;
    return all;
}

} // namespace

bool enabled() noexcept {
    return switchedOn.load(std::memory_order_relaxed);
}

void on() noexcept {
    switchedOn.store(true, std::memory_order_relaxed);
}

void mark(const char* name, long long detail) noexcept {
    if (enabled())
        markAt(std::chrono::steady_clock::now(), name, detail);
}

void markAt(std::chrono::steady_clock::time_point at, const char* name, long long detail) noexcept {
    if (!enabled())
        return;
    Steps& all = noted();
    // Each call gets a slot number of its own. The counter runs on past the array, so take() can
    // tell how many found no room: 300 marks keep 256 and drop 44.
    const int slot = all.next.fetch_add(1, std::memory_order_relaxed);
    if (slot < kMaxSteps)
        all.steps[static_cast<std::size_t>(slot)] = {at, name, detail};
}

std::vector<Step> take(int* dropped) {
    Steps& all = noted();
    const int count = all.next.exchange(0, std::memory_order_acq_rel);
    const int kept = std::min(count, kMaxSteps);
    std::vector<Step> steps(all.steps.begin(), all.steps.begin() + kept);
    // Slot order can differ from time order when threads race or markAt() is given an earlier
    // time; steps with equal times stay in slot order.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    if (dropped)
        *dropped = count - kept;
    return steps;
}

QString table(const std::vector<Step>& steps) {
    if (steps.empty())
        return {};
    const auto ms = [](std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const double whole = ms(steps.back().at - steps.front().at);
    QString text = QStringLiteral("%1 %2 %3  %4\n")
                       .arg(QStringLiteral("at ms"), 8)
                       .arg(QStringLiteral("step ms"), 8)
                       .arg(QStringLiteral("share"), 6)
                       .arg(QStringLiteral("step"));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double since = i == 0 ? 0.0 : ms(steps[i].at - steps[i - 1].at);
        // With steps at 0, 2 and 8 ms the shares are 0, 25 and 75; when the first and last times
        // are equal, the test avoids dividing by zero.
        const double share = whole > 0 ? 100.0 * since / whole : 0.0;
        QString name = QString::fromUtf8(steps[i].name);
        if (steps[i].detail >= 0)
            name += QStringLiteral(" (%1)").arg(steps[i].detail);
        text += QStringLiteral("%1 %2 %3%  %4\n")
                    .arg(ms(steps[i].at - steps.front().at), 8, 'f', 2)
                    .arg(since, 8, 'f', 2)
                    .arg(share, 5, 'f', 1)
                    .arg(name);
    }
    return text;
}

} // namespace qev::trace
