// Gives the main window its call history: every call it makes recorded off its thread, the
// "History" page after "Request", and the history's failure said once in the status bar.
#pragma once

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "seam/Registration.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace qev::seam {
class AddedPage;
class WindowSeam;
} // namespace qev::seam

namespace qev::historyview {

class HistoryPage;

class HistoryAttachment {
public:
    // The history beside the settings file, with the cap the settings name.
    explicit HistoryAttachment(seam::WindowSeam& window);
    HistoryAttachment(seam::WindowSeam& window, const QString& path, history::HistoryOptions options);
    // Records what is still queued, then takes the page away.
    ~HistoryAttachment();
    HistoryAttachment(const HistoryAttachment&) = delete;
    HistoryAttachment& operator=(const HistoryAttachment&) = delete;

    // The page, made now when it has not been shown yet.
    HistoryPage* page() const;
    // Runs `made` with the page once it is made (at once when it is).
    void whenPageMade(std::function<void(HistoryPage&)> made);
    // The status bar's word on the history, once it has failed.
    QLabel* notice() const { return notice_; }
    // Returns once every call handed to the recorder so far has been recorded or given up.
    void waitUntilRecorded() { recorder_->waitUntilIdle(); }

private:
    void say(const QString& message);
    HistoryPage* makePage();

    seam::WindowSeam& window_;
    QString path_;
    history::HistoryOptions options_;
    std::unique_ptr<seam::AddedPage> slot_;
    QPointer<HistoryPage> page_; // once made
    std::vector<std::function<void(HistoryPage&)>> pageMade_;
    QLabel* notice_;
    seam::Registration noticePlace_;
    bool said_ = false;
    std::unique_ptr<history::HistoryRecorder> recorder_;
    QMetaObject::Connection recording_;
};

} // namespace qev::historyview
