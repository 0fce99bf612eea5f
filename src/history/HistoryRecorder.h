// Records calls into the history on a thread of its own, in the order they are handed over, so a
// send never waits for the store. A store that cannot be used is reported once and left alone.
#pragma once

#include "history/HistoryStore.h"
#include "platform/work/BackgroundWork.h"
#include "service/CallRecord.h"

#include <functional>
#include <memory>

namespace qev::history {

class HistoryRecorder {
public:
    struct Handlers {
        // Called on the recorder's thread, once per recorder, with the tester's message.
        std::function<void(const QString& message)> failed;
        // Called on the recorder's thread after each call landed.
        std::function<void(qint64 id)> recorded;
    };

    // The store is opened with the first call recorded, on the recorder's thread.
    HistoryRecorder(QString path, HistoryOptions options, Handlers handlers);
    // Records what is still queued, then ends the thread.
    ~HistoryRecorder() = default;
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Queues the call and returns at once.
    void record(service::CallRecord call);
    // Returns once every call handed over so far has been recorded or given up.
    void waitUntilIdle() { work_.waitUntilIdle(); }

private:
    void recordOne(const service::CallRecord& call);
    void say(const QString& message);

    const QString path_;
    const HistoryOptions options_;
    const Handlers handlers_;
    std::unique_ptr<HistoryStore> store_; // the recorder's thread's only
    bool said_ = false;                   // the failure was reported
    bool givenUp_ = false;                // a lasting failure: nothing more is tried
    // Last: its thread ends first. Calls still queued at the end are recorded all the same.
    work::BackgroundWork work_{work::BackgroundWork::Order::InTurn};
};

} // namespace qev::history
