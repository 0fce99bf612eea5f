// Opening the history file: its format read before anything is written, a file that is not ours or of
// a newer format refused, an older one brought up to date by the numbered steps, the connection set up.
#pragma once

#include "history/HistoryOptions.h"
#include "history/Sqlite.h"

#include <memory>

namespace qev::history {

// Creates the file when missing. Raises HistoryError for a file it refuses, SqliteError otherwise.
std::unique_ptr<SqliteConnection> openStoreFile(const QString& path, const HistoryOptions& options);

// One value of a query that returns one row (0 when it returns none).
qint64 pragmaValue(SqliteConnection& db, const char* sql);

} // namespace qev::history
