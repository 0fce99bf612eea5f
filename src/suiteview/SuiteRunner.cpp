/*
 * Lists a suite folder and runs its cases in a background task, turning each outcome into a
 * signal. list() and run() use the same work object, so a new listing or run replaces the one
 * before. The task body itself emits nothing: it hands closures to deliver(), and those emit and
 * reset running_.
 */
#include "suiteview/SuiteRunner.h"

#include "platform/core/Exception.h"
#include "suite/SuiteFolder.h"

namespace qev::suiteview {

SuiteRunner::SuiteRunner(QObject* parent) : QObject(parent) {
}

void SuiteRunner::list(const QString& folder) {
    // A run replaced here has its later reports dropped, so its finished() will not come to clear
    // the flag.
    running_ = false;
    work_.startLatest([this, folder](const work::BackgroundWork::Task& task) {
        try {
            task.deliver([this, cases = suite::listCases(folder)] { emit listed(cases); });
        } catch (const std::exception& error) {
            task.deliver([this, message = messageOf(error)] { emit failed(message); });
        }
    });
}

void SuiteRunner::run(const QString& folder, const suite::RunSetup& setup) {
    running_ = false;
    work_.startLatest([this, folder, setup](const work::BackgroundWork::Task& task) {
        const std::stop_token stop = task.stopToken();
        try {
            const std::vector<suite::SuiteCase> cases = suite::listCases(folder);
            task.deliver([this, cases] { emit listed(cases); });
            const suite::RunTotals totals = suite::runCases(
                cases, setup,
                [this, &task](suite::CaseResult&& result) {
                    task.deliver([this, result = std::move(result)] { emit caseEnded(result); });
                },
                stop);
            task.deliver([this, totals, stopped = stop.stop_requested()] {
                running_ = false;
                emit finished(totals, stopped);
            });
        } catch (const std::exception& error) {
            task.deliver([this, message = messageOf(error)] {
                running_ = false;
                emit failed(message);
            });
        }
    });
    // Set after the start, so a start that throws leaves the flag false.
    running_ = true;
}

void SuiteRunner::stop() {
    if (running_)
        work_.stop();
}

} // namespace qev::suiteview
