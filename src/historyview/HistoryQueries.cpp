#include "historyview/HistoryQueries.h"

namespace qev::historyview {

HistoryQueries::HistoryQueries(QString path, history::HistoryOptions options)
    : path_(std::move(path)), options_(options), context_(std::make_unique<QObject>()) {
    // A delete or a clear is never held up copying the log back: the recorder's writes do that.
    options_.checkpoints = false;
    // Lists are read once from start to end and rows a screen at a time: a small cache does.
    options_.cacheKilobytes = 512;
    thread_.setObjectName(QStringLiteral("history"));
    context_->moveToThread(&thread_);
    thread_.start();
}

void HistoryQueries::giveUpUnlessCurrent(history::HistoryStore& store, int list) {
    store.setGiveUpCheck([this, list] { return stopping_.load() || !isCurrentList(list); });
}

void HistoryQueries::giveUpOnlyAtStop(history::HistoryStore& store) {
    store.setGiveUpCheck([this] { return stopping_.load(); });
}

HistoryQueries::~HistoryQueries() {
    stopping_ = true;
    ++list_;
    thread_.quit();
    thread_.wait();
    // Made on the thread, ended here once it has stopped.
    store_.reset();
}

void HistoryQueries::post(Task task) {
    QMetaObject::invokeMethod(
        context_.get(),
        [this, task = std::move(task)] {
            if (stopping_)
                return;
            if (!store_ && !givenUp_) {
                try {
                    store_ = std::make_unique<history::HistoryStore>(path_, options_);
                    store_->setGiveUpCheck([this] { return stopping_.load(); });
                } catch (const history::HistoryError& error) {
                    givenUp_ = error.lasting(); // a locked file may open at the next task
                    failure_ = error.message();
                } catch (const std::exception& error) {
                    failure_ = messageOf(error);
                }
            }
            task(store_.get(), failure_);
        },
        Qt::QueuedConnection);
}

} // namespace qev::historyview
