// Writing the history: calls recorded in one transaction, the oldest let go while the file would pass
// its size cap, a call removed, all cleared.
#pragma once

#include "history/StoreDictionaries.h"
#include "service/CallRecord.h"

#include <QList>

namespace qev::history {

// Bytes of the file in use (pages not on the free list).
qint64 usedBytes(SqliteConnection& db);

// Records the calls, their texts compressed with the newest dictionary, first letting the oldest calls
// go while the store would pass capBytes; texts that alone pass the cap are not kept. Trains the
// file's first dictionary once there are calls enough. Returns the calls' ids. Raises SqliteError.
QList<qint64> writeCalls(SqliteConnection& db, StoreDictionaries& dictionaries, qint64 capBytes,
                         const QList<service::CallRecord>& calls);

// False for an id the store does not hold. Raises SqliteError.
bool removeCall(SqliteConnection& db, StoreDictionaries& dictionaries, qint64 id);
void clearCalls(SqliteConnection& db);

} // namespace qev::history
