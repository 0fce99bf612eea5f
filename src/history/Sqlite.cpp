/*
 * Wraps SQLite's handles in owners that free them, and its result codes in exceptions. A statement
 * is prepared on a connection, bound, stepped and read, then reset for its next use. It keeps a
 * reference to the connection for error texts, so the connection must outlive it, as it must
 * outlive a transaction.
 */
#include "history/Sqlite.h"

#include <sqlite3.h>

namespace qev::history {

SqliteConnection::SqliteConnection(const QString& path) {
    sqlite3* db = nullptr;
    const int code =
        sqlite3_open_v2(path.toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(db); // closed even when the open failed
    // The low byte is the primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5 (SQLITE_BUSY),
    // which historyError can match.
    if (code != SQLITE_OK)
        throw SqliteError(code & 0xff, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                          : QString::fromUtf8(sqlite3_errstr(code)));
    sqlite3_extended_result_codes(db, 0);
}

void SqliteConnection::Close::operator()(sqlite3* db) const {
    // The v2 form puts off the real close while statements are still unfinalized, where the older
    // call would refuse.
    sqlite3_close_v2(db);
}

void SqliteConnection::execute(const char* sql) {
    // One string may hold several statements split by semicolons; the first that fails ends the
    // run, and those before it stay done unless a transaction is rolled back.
    check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr));
}

void SqliteConnection::check(int code) const {
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        throw SqliteError(code & 0xff, QString::fromUtf8(sqlite3_errmsg(db_.get())));
}

void SqliteConnection::interrupt() const {
    sqlite3_interrupt(db_.get());
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql) : connection_(connection) {
    sqlite3_stmt* statement = nullptr;
    // On failure SQLite leaves the pointer null, so the throw leaks nothing.
    connection.check(sqlite3_prepare_v2(connection.handle(), sql, -1, &statement, nullptr));
    statement_.reset(statement);
}

void SqliteStatement::Finalize::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
    connection_.check(sqlite3_bind_int64(statement_.get(), index, value));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& text) {
    // The UTF-8 copy dies when this line ends, which is fine since bindUtf8 has SQLite take its
    // own copy.
    return bindUtf8(index, text.toUtf8());
}

SqliteStatement& SqliteStatement::bindUtf8(int index, QByteArrayView utf8) {
    // An empty text is still a text, never NULL.
    connection_.check(sqlite3_bind_text64(statement_.get(), index, utf8.data() ? utf8.data() : "",
                                          static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                                          SQLITE_UTF8));
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, QByteArrayView bytes) {
    // Unlike bindUtf8, a view with a null pointer is bound as NULL here.
    connection_.check(sqlite3_bind_blob64(statement_.get(), index, bytes.data(),
                                          static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    connection_.check(sqlite3_bind_null(statement_.get(), index));
    return *this;
}

bool SqliteStatement::step() {
    const int code = sqlite3_step(statement_.get());
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    const int primary = code & 0xff;
    // Ends the failed run so that the statement holds no locks and can be used again; its bindings
    // stay.
    sqlite3_reset(statement_.get());
    throw SqliteError(primary, QString::fromUtf8(sqlite3_errmsg(connection_.handle())));
}

void SqliteStatement::run() {
    // Rows, if there are some, are skipped until the statement is done.
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_.get());
    // sqlite3_reset alone keeps the bound values; cleared, a parameter not bound again reads as
    // NULL instead of the last row's value.
    sqlite3_clear_bindings(statement_.get());
}

qint64 SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

QString SqliteStatement::text(int column) const {
    // The text is fetched before its size, because fetching may convert the value to UTF-8 and
    // change the byte count.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement_.get(), column));
}

QByteArrayView SqliteStatement::blob(int column) const {
    // Both NULL and a blob of no bytes give a null pointer; isNull tells them apart.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_.get(), column));
    return {data, sqlite3_column_bytes(statement_.get(), column)};
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection) {
    // Taking the write lock now makes a busy file fail here, before work is done. If this throws,
    // the destructor does not run.
    connection_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (open_)
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    connection_.execute("COMMIT");
    // Reached only when COMMIT worked; after a failed one the destructor still rolls back.
    open_ = false;
}

} // namespace qev::history
