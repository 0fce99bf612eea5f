// The call history in one SQLite file (write-ahead log): calls recorded with their texts compressed,
// a size cap that lets the oldest calls go, pages of the list newest first, a word search, delete
// and clear. One connection, used by one thread at a time; several processes may share the file.
#pragma once

#include "history/CallBodies.h"
#include "history/HistoryEntry.h"
#include "history/Sqlite.h"
#include "service/CallRecord.h"

#include <QList>
#include <functional>
#include <map>
#include <memory>

namespace qev::history {

// Why the history cannot be used; the message is the one a tester reads.
class HistoryError : public Exception {
public:
    // `lasting`: the file will not become usable during this run (no database, a newer format,
    // damaged, a folder that cannot be written); otherwise a later try may succeed (locked, full).
    HistoryError(QString message, bool lasting) : Exception(std::move(message)), lasting_(lasting) {}
    bool lasting() const noexcept { return lasting_; }

private:
    bool lasting_;
};

constexpr qint64 kDefaultHistoryCap = qint64(1) << 30;

struct HistoryOptions {
    qint64 capBytes = kDefaultHistoryCap;
    int busyTimeoutMs = 5000; // how long a write waits for another process's
    // Whether this connection's writes copy the log back into the file now and then (the last
    // connection to close does so in any case). Off where writes must be quick: another
    // connection (the recorder's) does it.
    bool checkpoints = true;
    // The pages this connection keeps in memory (SQLite's default: about 2 MB); the operating
    // system caches the file as well.
    int cacheKilobytes = 2000;
};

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
    void open();
    void setWriteAheadLog();
    // The dictionaries of the file: the newest for new frames, any one to read a frame with.
    void loadDictionaries();
    DictionaryLookup dictionaryLookup();
    // Trains the file's first dictionary once it holds enough calls to train on.
    void trainDictionary();
    void evictFor(qint64 bytes);
    QString matchExpression(const QString& text);
    [[noreturn]] void fail(const SqliteError& error) const;

    QString path_;
    HistoryOptions options_;
    std::unique_ptr<SqliteConnection> db_;
    std::function<bool()> givenUp_;
    std::map<quint32, CallDictionary> dictionaries_;
    const CallDictionary* newestDictionary_ = nullptr;
    qint64 dictionaryCount_ = -1; // as last read from the file
    bool trainingTried_ = false;
};

// The message a tester reads for a store failure (also used by those who open one).
HistoryError historyError(const QString& path, const SqliteError& error);

} // namespace qev::history
