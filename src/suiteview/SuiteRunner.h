// A suite folder listed and run off the window's thread: the cases, then each case's result as it
// ends, come back on the runner's thread; a run can be given up at any moment.
#pragma once

#include "platform/work/BackgroundWork.h"
#include "suite/CaseResult.h"
#include "suite/SuiteCase.h"
#include "suite/SuiteRun.h"

#include <QObject>
#include <QString>
#include <vector>

namespace qev::suiteview {

class SuiteRunner : public QObject {
    Q_OBJECT
public:
    explicit SuiteRunner(QObject* parent = nullptr);
    // Gives up what runs and waits for its threads, whose calls end at once when given up.
    ~SuiteRunner() override = default;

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
    bool running_ = false;
    // A listing or run supersedes the one before: its calls are given up and what it still reports
    // is dropped.
    work::BackgroundWork work_{this};
};

} // namespace qev::suiteview
