#include "suiteview/SuiteRunner.h"

#include "platform/core/Exception.h"
#include "suite/SuiteFolder.h"

#include <algorithm>
#include <utility>

namespace qev::suiteview {

SuiteRunner::SuiteRunner(QObject* parent) : QObject(parent) {
}

SuiteRunner::~SuiteRunner() {
    for (Job& job : jobs_)
        job.thread.request_stop();
    jobs_.clear();
}

void SuiteRunner::start(std::function<void(std::stop_token, unsigned)> work) {
    const unsigned generation = ++generation_;
    running_ = false;
    for (Job& job : jobs_)
        job.thread.request_stop();
    // Those that have ended are joined at once; the others end soon, given up, and go next time.
    std::erase_if(jobs_, [](const Job& job) { return job.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    jobs_.push_back({std::jthread([work = std::move(work), done, generation](std::stop_token stop) {
                         work(stop, generation);
                         done->store(true);
                     }),
                     done});
}

void SuiteRunner::deliver(unsigned generation, std::function<void()> f) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, f = std::move(f)] {
            if (generation == generation_)
                f();
        },
        Qt::QueuedConnection);
}

void SuiteRunner::list(const QString& folder) {
    start([this, folder](std::stop_token, unsigned generation) {
        try {
            deliver(generation, [this, cases = suite::listCases(folder)] { emit listed(cases); });
        } catch (const std::exception& error) {
            deliver(generation, [this, message = messageOf(error)] { emit failed(message); });
        }
    });
}

void SuiteRunner::run(const QString& folder, const suite::RunSetup& setup) {
    start([this, folder, setup](std::stop_token stop, unsigned generation) {
        const auto fail = [this, generation](const QString& message) {
            deliver(generation, [this, message] {
                running_ = false;
                emit failed(message);
            });
        };
        try {
            const std::vector<suite::SuiteCase> cases = suite::listCases(folder);
            deliver(generation, [this, cases] { emit listed(cases); });
            const suite::RunTotals totals = suite::runCases(
                cases, setup,
                [this, generation](suite::CaseResult&& result) {
                    deliver(generation, [this, result = std::move(result)] { emit caseEnded(result); });
                },
                stop);
            deliver(generation, [this, totals, stopped = stop.stop_requested()] {
                running_ = false;
                emit finished(totals, stopped);
            });
        } catch (const std::exception& error) {
            fail(messageOf(error));
        }
    });
    running_ = true;
}

void SuiteRunner::stop() {
    if (running_ && !jobs_.empty())
        jobs_.back().thread.request_stop();
}

} // namespace qev::suiteview
