// The call history in one SQLite file (write-ahead log): calls recorded with their texts compressed,
// a size cap that lets the oldest calls go, pages of the list newest first, a word search, delete
// and clear. One connection, used by one thread at a time; several processes may share the file.
// The work is done by StoreOpening, StoreWriting, StoreDictionaries and StoreSearch; this is the one
// class callers use.
#pragma once

#include "history/HistoryEntry.h"
#include "history/HistoryError.h"
#include "history/HistoryOptions.h"
#include "history/Sqlite.h"
#include "service/CallRecord.h"

#include <QList>
#include <functional>
#include <memory>

namespace qev::history {

class StoreDictionaries;

class HistoryStore {
public:
    // Opens the file, creating it when missing and bringing an older format up to date. A file
    // that is no history, or of a newer format, is left as it is. Raises HistoryError.
    HistoryStore(QString path, HistoryOptions options = {});
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const QString& path() const { return path_; }

    // Records a call in one transaction, first letting the oldest calls go while the store would
    // pass its cap; texts that alone pass the cap are not kept. Returns the call's id.
    qint64 record(const service::CallRecord& call);
    // Several calls in one transaction (one write for all of them); their ids in the same order.
    QList<qint64> recordAll(const QList<service::CallRecord>& calls);

    // Up to `count` calls older than `beforeId` (0: from the newest), newest first.
    QList<HistoryEntry> page(const HistoryFilter& filter, qint64 beforeId, int count);
    // Every id the filter finds, newest first, until `visit` returns false.
    void forEachId(const HistoryFilter& filter, const std::function<bool(qint64 id)>& visit);
    // The calls of these ids that the store holds, in the given order.
    QList<HistoryEntry> entries(const QList<qint64>& ids);
    // One call with its texts; nothing for an id the store does not hold.
    std::optional<HistoryCall> call(qint64 id);
    // False for an id the store does not hold.
    bool remove(qint64 id);
    void clear();

    // Bytes of the file in use (pages not on the free list).
    qint64 usedBytes();
    // Safe from any thread: the query running now ends, raising HistoryError.
    void interrupt() const;
    // Asked now and then while a query runs; true ends it, raising HistoryError. Nothing: never.
    void setGiveUpCheck(std::function<bool()> givenUp);

private:
    [[noreturn]] void fail(const SqliteError& error) const;

    QString path_;
    HistoryOptions options_;
    std::unique_ptr<SqliteConnection> db_;
    std::unique_ptr<StoreDictionaries> dictionaries_;
    std::function<bool()> givenUp_;
};

} // namespace qev::history
