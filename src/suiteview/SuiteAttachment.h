// Gives the main window its suites: the "Suite" page after "History", "Save as test case…" on the
// last call and on a history entry, the suite folder remembered in the settings file.
#pragma once

#include "seam/Registration.h"
#include "suiteview/CaseRecording.h"

#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <optional>

namespace qev::seam {
class AddedPage;
class WindowSeam;
} // namespace qev::seam

namespace qev::work {
class BackgroundWork;
}

namespace qev::historyview {
class HistoryAttachment;
class HistoryPage;
} // namespace qev::historyview

namespace qev::suite {
struct CaseResult;
}

namespace qev::suiteview {

class SuitePage;

class SuiteAttachment {
public:
    // history: the history whose page gets "Save as test case…", when the window has one.
    explicit SuiteAttachment(seam::WindowSeam& window, historyview::HistoryAttachment* history = nullptr);
    // Gives up a run under way and takes the page and the button away.
    ~SuiteAttachment();
    SuiteAttachment(const SuiteAttachment&) = delete;
    SuiteAttachment& operator=(const SuiteAttachment&) = delete;

    // The page, made now when it has not been shown yet.
    SuitePage* page() const;
    // "Save as test case…" on the "History" page; null without one.
    QPushButton* historyButton() const { return historyButton_; }

private:
    SuitePage* makePage();
    void addHistoryButton(historyview::HistoryPage& historyPage);
    void saveCall(const CallToKeep& call);
    void compare(const suite::CaseResult& result);

    seam::WindowSeam& window_;
    std::unique_ptr<seam::AddedPage> slot_;
    QPointer<SuitePage> page_; // once made
    QString pendingFolder_;    // the remembered folder, opened when the page is made
    QPointer<QPushButton> historyButton_; // the history page's child
    // Reading and writing a suite's files; its threads end before the page goes.
    std::unique_ptr<work::BackgroundWork> work_;
    std::optional<CallToKeep> lastCall_; // the last call of the window
    QMetaObject::Connection recording_;
    seam::Registration storedOptions_;
};

} // namespace qev::suiteview
