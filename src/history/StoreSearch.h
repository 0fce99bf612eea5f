// Reading the history: pages of the list newest first, the word search that narrows them, the calls of
// given ids, one call with its texts.
#pragma once

#include "history/CallBodies.h"
#include "history/HistoryEntry.h"
#include "history/Sqlite.h"

#include <QList>
#include <functional>
#include <optional>

namespace qev::history {

// Each raises SqliteError.
QList<HistoryEntry> pageOf(SqliteConnection& db, const HistoryFilter& filter, qint64 beforeId, int count);
void forEachIdOf(SqliteConnection& db, const HistoryFilter& filter,
                 const std::function<bool(qint64 id)>& visit);
QList<HistoryEntry> entriesOf(SqliteConnection& db, const QList<qint64>& ids);
std::optional<HistoryCall> callOf(SqliteConnection& db, const DictionaryLookup& dictionaries, qint64 id);

} // namespace qev::history
