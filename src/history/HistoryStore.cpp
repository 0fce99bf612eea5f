/*
 * Puts one object in front of the free functions that do the work, giving them the connection, the
 * dictionaries and the cap it holds. Each call into them runs in a try block that turns an
 * SqliteError into a HistoryError naming the file. Other exceptions pass through unchanged.
 */
#include "history/HistoryStore.h"

#include "history/StoreDictionaries.h"
#include "history/StoreOpening.h"
#include "history/StoreSearch.h"
#include "history/StoreWriting.h"

#include <sqlite3.h>

namespace qev::history {

HistoryStore::HistoryStore(QString path, HistoryOptions options) : path_(std::move(path)), options_(options) {
    try {
        db_ = openStoreFile(path_, options_);
    } catch (const SqliteError& error) {
        fail(error);
    }
    // Needs the open connection, to which it keeps a reference. As the later member it is also
    // destroyed first, before db_ closes.
    dictionaries_ = std::make_unique<StoreDictionaries>(*db_);
}

// Defaulted here because the header only declares StoreDictionaries, and unique_ptr needs the full
// type to delete it.
HistoryStore::~HistoryStore() = default;

void HistoryStore::fail(const SqliteError& error) const {
    throw historyError(path_, error);
}

qint64 HistoryStore::usedBytes() {
    try {
        return history::usedBytes(*db_);
    } catch (const SqliteError& error) {
        fail(error);
    }
}

qint64 HistoryStore::record(const service::CallRecord& call) {
    // A single call is a batch of one, so both ways of recording share the same transaction and
    // cap handling.
    return recordAll({call}).first();
}

QList<qint64> HistoryStore::recordAll(const QList<service::CallRecord>& calls) {
    try {
        return writeCalls(*db_, *dictionaries_, options_.capBytes, calls);
    } catch (const SqliteError& error) {
        fail(error);
    }
}

QList<HistoryEntry> HistoryStore::page(const HistoryFilter& filter, qint64 beforeId, int count) {
    try {
        return pageOf(*db_, filter, beforeId, count);
    } catch (const SqliteError& error) {
        fail(error);
    }
}

void HistoryStore::forEachId(const HistoryFilter& filter, const std::function<bool(qint64 id)>& visit) {
    try {
        forEachIdOf(*db_, filter, visit);
    } catch (const SqliteError& error) {
        fail(error);
    }
}

QList<HistoryEntry> HistoryStore::entries(const QList<qint64>& ids) {
    try {
        return entriesOf(*db_, ids);
    } catch (const SqliteError& error) {
        fail(error);
    }
}

std::optional<HistoryCall> HistoryStore::call(qint64 id) {
    try {
        // The lookup lets a frame be read whose dictionary another process added after this
        // connection last looked.
        return callOf(*db_, dictionaries_->lookup(), id);
    } catch (const SqliteError& error) {
        fail(error);
    }
}

bool HistoryStore::remove(qint64 id) {
    try {
        return removeCall(*db_, *dictionaries_, id);
    } catch (const SqliteError& error) {
        fail(error);
    }
}

void HistoryStore::clear() {
    try {
        clearCalls(*db_);
    } catch (const SqliteError& error) {
        fail(error);
    }
}

void HistoryStore::setGiveUpCheck(std::function<bool()> givenUp) {
    givenUp_ = std::move(givenUp);
    // SQLite asks about every 4000 steps of its virtual machine, on the thread that runs the
    // query, so the check must be quick. The handler gets this object's address, which stays valid
    // because a store cannot be copied or moved. An empty function removes the handler, so
    // givenUp_ is not called while empty.
    if (givenUp_)
        sqlite3_progress_handler(
            db_->handle(), 4000,
            [](void* store) { return static_cast<HistoryStore*>(store)->givenUp_() ? 1 : 0; }, this);
    else
        sqlite3_progress_handler(db_->handle(), 0, nullptr, nullptr);
}

void HistoryStore::interrupt() const {
    if (db_)
        db_->interrupt();
}

} // namespace qev::history
