#include "history/StoreOpening.h"

#include "history/HistoryError.h"
#include "history/StoreFormat.h"

#include <QDeadlineTimer>
#include <QDir>
#include <sqlite3.h>

namespace qev::history {
namespace {

// Switching a new file to the log takes its lock without waiting, so a second process that opens
// it at the same moment waits here, as long as a write would.
void setWriteAheadLog(SqliteConnection& db, const HistoryOptions& options) {
    QDeadlineTimer deadline(options.busyTimeoutMs);
    for (;;) {
        try {
            SqliteStatement(db, "PRAGMA journal_mode = WAL").run();
            return;
        } catch (const SqliteError& error) {
            if (error.code() != SQLITE_BUSY || deadline.hasExpired())
                throw;
            sqlite3_sleep(5);
        }
    }
}

} // namespace

qint64 pragmaValue(SqliteConnection& db, const char* sql) {
    SqliteStatement statement(db, sql);
    return statement.step() ? statement.integer(0) : 0;
}

std::unique_ptr<SqliteConnection> openStoreFile(const QString& path, const HistoryOptions& options) {
    auto db = std::make_unique<SqliteConnection>(path);
    sqlite3_busy_timeout(db->handle(), options.busyTimeoutMs);
    // Read before anything is written: a file that is not ours stays as it is.
    const auto refuseOtherFormats = [&](qint64 format) {
        if (format > currentFormat())
            throw HistoryError(
                QStringLiteral("%1 was written by a newer version of qevtester (format %2; this "
                               "one reads up to %3)")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(format)
                    .arg(currentFormat()),
                true);
        if (format == 0 && pragmaValue(*db, "SELECT count(*) FROM sqlite_master") > 0)
            throw HistoryError(QStringLiteral("%1 is not a history file").arg(QDir::toNativeSeparators(path)),
                               true);
    };
    // One snapshot for both reads: another process may be creating the file meanwhile.
    db->execute("BEGIN");
    qint64 format = pragmaValue(*db, "PRAGMA user_version");
    refuseOtherFormats(format);
    db->execute("COMMIT");
    setWriteAheadLog(*db, options);
    db->execute("PRAGMA synchronous = NORMAL");
    db->execute(QByteArray("PRAGMA cache_size = -" + QByteArray::number(options.cacheKilobytes)).constData());
    if (!options.checkpoints)
        db->execute("PRAGMA wal_autocheckpoint = 0");
    // Freed pages are not overwritten one by one (some builds do so by default), which would
    // make clearing a large history write the whole file once more.
    db->execute("PRAGMA secure_delete = FAST");
    if (format < currentFormat()) {
        SqliteTransaction transaction(*db);
        // Another process may have upgraded it meanwhile.
        format = pragmaValue(*db, "PRAGMA user_version");
        refuseOtherFormats(format);
        if (format < currentFormat())
            upgradeFormat(*db, static_cast<int>(format), currentFormat());
        transaction.commit();
    }
    // The index's words, for the filter to look words begun up in; this connection's own.
    db->execute("CREATE VIRTUAL TABLE IF NOT EXISTS temp.call_words USING fts5vocab(main, call_text, row)");
    return db;
}

} // namespace qev::history
