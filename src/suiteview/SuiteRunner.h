// A suite folder listed and run off the window's thread: the cases, then each case's result as it
// ends, come back on the runner's thread; a run can be given up at any moment.
#pragma once

#include "suite/CaseResult.h"
#include "suite/SuiteCase.h"
#include "suite/SuiteRun.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace qev::suiteview {

class SuiteRunner : public QObject {
    Q_OBJECT
public:
    explicit SuiteRunner(QObject* parent = nullptr);
    // Gives up what runs and waits for its threads, whose calls end at once when given up.
    ~SuiteRunner() override;

    // Lists the folder's cases: listed(), or failed(). Gives up a run under way.
    void list(const QString& folder);
    // Lists the folder anew and runs its cases: listed(), caseEnded() for each, finished(). Gives up
    // a run under way.
    void run(const QString& folder, const suite::RunSetup& setup);
    // A run under way starts no more cases and gives up its calls; finished() follows.
    void stop();
    bool running() const { return running_; }

signals:
    void listed(const std::vector<suite::SuiteCase>& cases);
    void caseEnded(const suite::CaseResult& result);
    void finished(const suite::RunTotals& totals, bool stopped);
    void failed(const QString& message);

private:
    struct Job {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Gives up the current job and starts the next; results of a job given up are dropped.
    void start(std::function<void(std::stop_token, unsigned generation)> work);
    // Runs f on this object's thread if the job of that generation is still the current one.
    void deliver(unsigned generation, std::function<void()> f);

    std::vector<Job> jobs_; // the current one last; those given up until they have ended
    unsigned generation_ = 0;
    bool running_ = false;
};

} // namespace qev::suiteview
