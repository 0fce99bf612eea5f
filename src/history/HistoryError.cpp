/*
 * Turns an SQLite error code into a sentence that names the file, and a flag that says whether a
 * later try can help.
 */
#include "history/HistoryError.h"

#include <QDir>
#include <sqlite3.h>

namespace qev::history {

HistoryError historyError(const QString& path, const SqliteError& error) {
    const QString file = QDir::toNativeSeparators(path);
    switch (error.code()) {
    case SQLITE_NOTADB:
        return HistoryError(QStringLiteral("%1 is not a history file").arg(file), true);
    case SQLITE_CORRUPT:
        return HistoryError(QStringLiteral("%1 is damaged (%2)").arg(file, error.message()), true);
    // These count as lasting, so HistoryRecorder drops its store on them, while it goes on trying
    // after a full disk or a lock.
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return HistoryError(QStringLiteral("%1 cannot be written (%2)").arg(file, error.message()), true);
    case SQLITE_FULL:
        return HistoryError(QStringLiteral("%1 cannot grow: the disk is full").arg(file), false);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return HistoryError(QStringLiteral("%1 is locked by another program").arg(file), false);
    // Codes without a case count as passing, such as SQLITE_INTERRUPT from a query ended on
    // request.
    default:
        return HistoryError(QStringLiteral("%1: %2").arg(file, error.message()), false);
    }
}

} // namespace qev::history
