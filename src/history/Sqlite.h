// A thin RAII layer over SQLite's C interface: a connection, a prepared statement and the error that
// carries SQLite's code beside the text a tester reads.
#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace qev::history {

class SqliteError : public Exception {
public:
    SqliteError(int code, QString message) : Exception(std::move(message)), code_(code) {}
    // SQLite's primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...).
    int code() const noexcept { return code_; }

private:
    int code_;
};

class SqliteConnection {
public:
    // Opens (creating when missing) the database file; raises SqliteError when it cannot.
    explicit SqliteConnection(const QString& path);
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return db_.get(); }
    // Runs statements without results; raises SqliteError on failure.
    void execute(const char* sql);
    // Raises SqliteError for a result code that is no success, with the connection's message.
    void check(int code) const;
    // Safe from any thread: the statement running now ends with SQLITE_INTERRUPT.
    void interrupt() const;

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Close> db_;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& connection, const char* sql);
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1, as in SQLite.
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, const QString& text);
    SqliteStatement& bindUtf8(int index, QByteArrayView utf8);
    SqliteStatement& bindBlob(int index, QByteArrayView bytes); // copied by SQLite
    SqliteStatement& bindNull(int index);

    // True while a row is there to read; raises SqliteError on failure.
    bool step();
    // Steps once, for a statement without results.
    void run();
    void reset();

    qint64 integer(int column) const;
    QString text(int column) const;
    QByteArrayView blob(int column) const; // valid until the next step or reset
    bool isNull(int column) const;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    SqliteConnection& connection_;
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// Begins a write transaction at once (BEGIN IMMEDIATE) and rolls it back unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteConnection& connection_;
    bool open_ = true;
};

} // namespace qev::history
