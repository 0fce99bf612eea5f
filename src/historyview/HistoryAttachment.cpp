/*
 * Joins the history to the main window: finished calls flow from the window's event to the
 * recorder, and the recorder's news flows back to the page and to a notice in the status area. The
 * recorder's handlers only queue work on the notice label, so the page and the label are touched
 * on the label's thread. The page is made on demand, so callers wanting it early leave a callback.
 */
#include "historyview/HistoryAttachment.h"

#include "compare/view/CompareView.h"
#include "history/HistoryLocation.h"
#include "historyview/HistoryPage.h"
#include "seam/WindowSeam.h"

#include <QLabel>
#include <utility>

namespace qev::historyview {

HistoryAttachment::HistoryAttachment(seam::WindowSeam& window)
    : HistoryAttachment(window, history::historyFilePath(), history::historyOptions()) {
}

HistoryAttachment::HistoryAttachment(seam::WindowSeam& window, const QString& path,
                                     history::HistoryOptions options)
    : window_(window), path_(path), options_(options) {
    // Made when first shown: a start-up pays for neither its widgets nor its threads.
    slot_ = window.addPage(QStringLiteral("History"), {QStringLiteral("Request")}, [this] { return makePage(); });
    notice_ = new QLabel;
    notice_->setObjectName(QStringLiteral("lblHistoryNotice"));
    notice_->hide();
    noticePlace_ = window_.addStatusWidget(notice_);

    // The label is also the context of the queued calls: Qt drops those still waiting when it is
    // destroyed.
    QLabel* notice = notice_;
    recorder_ = std::make_unique<history::HistoryRecorder>(
        path, options,
        history::HistoryRecorder::Handlers{
            [this, notice](const QString& message) {
                QMetaObject::invokeMethod(
                    notice, [this, message] { say(message); }, Qt::QueuedConnection);
            },
            [this, notice](qint64 id) {
                // A page not made yet lists the call when it is first shown.
                QMetaObject::invokeMethod(
                    notice,
                    [this, id] {
                        if (page_)
                            page_->addRecorded(id);
                    },
                    Qt::QueuedConnection);
            }});
    // After the answer is shown: the recorder copies nothing, it shares the record's texts.
    recording_ = QObject::connect(&window_.events(), &seam::WindowEvents::callRecorded, notice_,
                                  [this](const service::CallRecord& record) { recorder_->record(record); });
}

HistoryAttachment::~HistoryAttachment() {
    // The order matters: the connection calls the recorder, and the recorder's handlers use this
    // object, so each is stopped before what it relies on goes.
    QObject::disconnect(recording_);
    recorder_.reset();
    slot_.reset();
}

HistoryPage* HistoryAttachment::page() const {
    return static_cast<HistoryPage*>(slot_->widget());
}

// Runs the callback at once if the page exists; otherwise makePage runs it, in the order given.
void HistoryAttachment::whenPageMade(std::function<void(HistoryPage&)> made) {
    if (page_)
        made(*page_);
    else
        pageMade_.push_back(std::move(made));
}

HistoryPage* HistoryAttachment::makePage() {
    auto* page = new HistoryPage(window_, path_, options_);
    page->failed = [this](const QString& message) {
        say(message);
    };
    page->compare = [this](const QByteArray& first, const QString& firstName, const QByteArray& second,
                           const QString& secondName) {
        window_.showWindow(compare::CompareView::makeWindow(
            QStringLiteral("Compare %1 with %2").arg(firstName, secondName), {firstName, first},
            {secondName, second}));
    };
    // Set before the callbacks run, so one that calls whenPageMade again is served at once. The
    // exchange empties the list first, so each runs once.
    page_ = page;
    for (const auto& made : std::exchange(pageMade_, {}))
        made(*page);
    return page;
}

void HistoryAttachment::say(const QString& message) {
    // Only the first message is shown; later ones are dropped and do not replace it.
    if (said_)
        return;
    said_ = true;
    notice_->setText(QStringLiteral("History: %1").arg(message));
    notice_->setToolTip(message);
    notice_->show();
}

} // namespace qev::historyview
