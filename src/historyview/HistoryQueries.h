// The window's work on the history, on a thread of its own with its own connection: a task posted
// here never holds the window, and one of a superseded list is given up, even mid-query.
#pragma once

#include "history/HistoryStore.h"
#include "platform/work/BackgroundWork.h"

#include <atomic>
#include <functional>
#include <memory>

namespace qev::historyview {

class HistoryQueries {
public:
    HistoryQueries(QString path, history::HistoryOptions options);
    // Gives up the task running, drops those waiting and ends the thread.
    ~HistoryQueries();
    HistoryQueries(const HistoryQueries&) = delete;
    HistoryQueries& operator=(const HistoryQueries&) = delete;

    // Runs on the thread with the store, opened at the first task; nullptr when it cannot be
    // opened, and `failure` says why.
    using Task = std::function<void(history::HistoryStore* store, const QString& failure)>;
    void post(Task task);

    // The list being shown. A task of an older list stops at its next row (or its query's next
    // step), which is how a filter typed on gives up the search of the text before.
    int startList() { return ++list_; }
    bool isCurrentList(int list) const { return list_.load() == list && !stopping_; }
    // On the thread: the store's queries end once `list` is superseded, or only when the thread stops.
    void giveUpUnlessCurrent(history::HistoryStore& store, int list);
    void giveUpOnlyAtStop(history::HistoryStore& store);

private:
    QString path_;
    history::HistoryOptions options_;
    std::atomic<int> list_{0};
    std::atomic<bool> stopping_{false};
    std::unique_ptr<history::HistoryStore> store_; // made and used on the thread of work_
    QString failure_;
    bool givenUp_ = false; // a lasting failure: the file is not opened again
    // Last: its thread ends before the store goes.
    work::BackgroundWork work_{work::BackgroundWork::Order::InTurn};
};

} // namespace qev::historyview
