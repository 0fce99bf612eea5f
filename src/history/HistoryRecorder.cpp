#include "history/HistoryRecorder.h"

namespace qev::history {

HistoryRecorder::HistoryRecorder(QString path, HistoryOptions options, Handlers handlers)
    : path_(std::move(path)), options_(options), handlers_(std::move(handlers)), thread_([this] { run(); }) {
}

HistoryRecorder::~HistoryRecorder() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HistoryRecorder::record(service::CallRecord call) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(call));
    }
    changed_.notify_all();
}

void HistoryRecorder::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void HistoryRecorder::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty())
            return; // stopping, and nothing left
        service::CallRecord call = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        recordOne(call);
        call = {}; // the texts (and any mapped answer) go before the next wait
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void HistoryRecorder::recordOne(const service::CallRecord& call) {
    if (givenUp_)
        return;
    try {
        if (!store_)
            store_ = std::make_unique<HistoryStore>(path_, options_);
        const qint64 id = store_->record(call);
        if (handlers_.recorded)
            handlers_.recorded(id);
    } catch (const HistoryError& error) {
        if (error.lasting()) {
            givenUp_ = true;
            store_.reset();
        }
        say(error.message());
    } catch (const std::exception& error) {
        say(messageOf(error));
    }
}

void HistoryRecorder::say(const QString& message) {
    if (said_)
        return;
    said_ = true;
    if (handlers_.failed)
        handlers_.failed(message);
}

} // namespace qev::history
