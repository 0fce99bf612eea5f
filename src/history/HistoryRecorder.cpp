/*
 * Passes each call to a background queue, whose thread opens the store on first need and writes
 * the call. The store and both flags need no lock, because only queued work touches them. Store
 * errors end here as a message to the failed handler.
 */
#include "history/HistoryRecorder.h"
#include "platform/core/StepTrace.h"

namespace qev::history {

HistoryRecorder::HistoryRecorder(QString path, HistoryOptions options, Handlers handlers)
    : path_(std::move(path)), options_(options), handlers_(std::move(handlers)) {
}

void HistoryRecorder::record(service::CallRecord call) {
    // The texts (and any mapped answer) go on the recorder's thread once recorded.
    work_.start([this, call = std::move(call)](const work::BackgroundWork::Task&) { recordOne(call); });
    trace::mark("history: call handed to the recorder");
}

void HistoryRecorder::recordOne(const service::CallRecord& call) {
    if (givenUp_)
        return;
    try {
        // An open that throws leaves store_ empty, so after a passing error the next call tries to
        // open it again.
        if (!store_)
            store_ = std::make_unique<HistoryStore>(path_, options_);
        const qint64 id = store_->record(call);
        trace::mark("history: call written");
        if (handlers_.recorded)
            handlers_.recorded(id);
    } catch (const HistoryError& error) {
        if (error.lasting()) {
            // Calls queued behind this one now return at the top, unwritten.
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
