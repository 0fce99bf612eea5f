#include "historyview/HistoryAttachment.h"

#include "app/CompareView.h"
#include "app/MainWindow.h"
#include "history/HistoryLocation.h"
#include "historyview/HistoryPage.h"
#include "platform/ui/PageControl.h"

#include <QLabel>
#include <QStatusBar>

namespace qev::historyview {

HistoryAttachment::HistoryAttachment(app::MainWindow& window)
    : HistoryAttachment(window, history::historyFilePath(), history::historyOptions()) {
}

HistoryAttachment::HistoryAttachment(app::MainWindow& window, const QString& path,
                                     history::HistoryOptions options)
    : window_(window), page_(new HistoryPage(window, path, options)) {
    window_.pcResponse()->addTab(page_, QStringLiteral("History"));
    notice_ = new QLabel(window_.statusBar1());
    notice_->setObjectName(QStringLiteral("lblHistoryNotice"));
    notice_->hide();
    window_.statusBar1()->addPermanentWidget(notice_);
    page_->failed = [this](const QString& message) {
        say(message);
    };
    page_->compare = [this](const QByteArray& first, const QString& firstName, const QByteArray& second,
                            const QString& secondName) {
        app::CompareView::openWindow(&window_,
                                     QStringLiteral("Compare %1 with %2").arg(firstName, secondName),
                                     {firstName, first}, {secondName, second});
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
    recording_ = QObject::connect(&window_, &app::MainWindow::callRecorded, page_,
                                  [this](const service::CallRecord& record) { recorder_->record(record); });
}

HistoryAttachment::~HistoryAttachment() {
    QObject::disconnect(recording_);
    recorder_.reset();
    delete page_;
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
