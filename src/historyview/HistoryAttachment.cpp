#include "historyview/HistoryAttachment.h"

#include "compare/view/CompareView.h"
#include "history/HistoryLocation.h"
#include "historyview/HistoryPage.h"
#include "seam/WindowSeam.h"

#include <QLabel>

namespace qev::historyview {

HistoryAttachment::HistoryAttachment(seam::WindowSeam& window)
    : HistoryAttachment(window, history::historyFilePath(), history::historyOptions()) {
}

HistoryAttachment::HistoryAttachment(seam::WindowSeam& window, const QString& path,
                                     history::HistoryOptions options)
    : window_(window),
      slot_(window.addPage(QStringLiteral("History"), {QStringLiteral("Request")},
                           [&window, path, options] { return new HistoryPage(window, path, options); })),
      page_(static_cast<HistoryPage*>(slot_->widget())) {
    notice_ = new QLabel;
    notice_->setObjectName(QStringLiteral("lblHistoryNotice"));
    notice_->hide();
    noticePlace_ = window_.addStatusWidget(notice_);
    page_->failed = [this](const QString& message) {
        say(message);
    };
    page_->compare = [this](const QByteArray& first, const QString& firstName, const QByteArray& second,
                            const QString& secondName) {
        window_.showWindow(compare::CompareView::makeWindow(
            QStringLiteral("Compare %1 with %2").arg(firstName, secondName), {firstName, first},
            {secondName, second}));
    };

    HistoryPage* page = page_;
    QLabel* notice = notice_;
    recorder_ = std::make_unique<history::HistoryRecorder>(
        path, options,
        history::HistoryRecorder::Handlers{
            [this, notice](const QString& message) {
                QMetaObject::invokeMethod(
                    notice, [this, message] { say(message); }, Qt::QueuedConnection);
            },
            [page](qint64 id) {
                QMetaObject::invokeMethod(
                    page, [page, id] { page->addRecorded(id); }, Qt::QueuedConnection);
            }});
    // After the answer is shown: the recorder copies nothing, it shares the record's texts.
    recording_ = QObject::connect(&window_.events(), &seam::WindowEvents::callRecorded, page_,
                                  [this](const service::CallRecord& record) { recorder_->record(record); });
}

HistoryAttachment::~HistoryAttachment() {
    QObject::disconnect(recording_);
    recorder_.reset();
    slot_.reset();
}

void HistoryAttachment::say(const QString& message) {
    if (said_)
        return;
    said_ = true;
    notice_->setText(QStringLiteral("History: %1").arg(message));
    notice_->setToolTip(message);
    notice_->show();
}

} // namespace qev::historyview
