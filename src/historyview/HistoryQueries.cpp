#include "historyview/HistoryQueries.h"

namespace qev::historyview {

HistoryQueries::HistoryQueries(QString path, history::HistoryOptions options)
    : path_(std::move(path)), options_(options) {
    // A delete or a clear is never held up copying the log back: the recorder's writes do that.
    options_.checkpoints = false;
    // Lists are read once from start to end and rows a screen at a time: a small cache does.
    options_.cacheKilobytes = 512;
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
    // Tasks still waiting see the stop and end at once.
    work_.stop();
    work_.waitUntilIdle();
    // Made on the thread, ended here once it has stopped.
    store_.reset();
}

void HistoryQueries::post(Task task) {
    work_.start([this, task = std::move(task)](const work::BackgroundWork::Task&) {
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
    });
}

} // namespace qev::historyview
