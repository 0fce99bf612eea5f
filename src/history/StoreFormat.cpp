#include "history/StoreFormat.h"

#include "history/CallBodies.h"
#include "history/Sqlite.h"

#include <algorithm>
#include <array>

namespace qev::history {
namespace {

// 1: the calls, their compressed texts apart (so a page of the list reads only small rows), and
// the index that lists calls of one outcome newest first.
void step1(SqliteConnection& db) {
    db.execute("CREATE TABLE calls("
               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
               " started INTEGER NOT NULL," // ms since 1970, UTC
               " duration_ms INTEGER NOT NULL,"
               " address TEXT NOT NULL,"
               " ssl INTEGER NOT NULL,"
               " page TEXT NOT NULL,"
               " outcome TEXT NOT NULL,"
               " message TEXT NOT NULL,"
               " bytes_sent INTEGER NOT NULL,"
               " bytes_received INTEGER NOT NULL,"
               " answer_size INTEGER NOT NULL,"
               " bodies_kept INTEGER NOT NULL,"
               " stored_size INTEGER NOT NULL);"
               "CREATE INDEX calls_by_outcome ON calls(outcome, id);"
               "CREATE TABLE bodies(id INTEGER PRIMARY KEY, frame BLOB NOT NULL);");
}

// 2: the search index. Contentless, since the texts it reads are compressed; only the ids of the
// calls holding each word (detail=none), which keeps it a small part of the file.
void step2(SqliteConnection& db) {
    db.execute("CREATE VIRTUAL TABLE call_text USING fts5(text, content='', detail=none,"
               " tokenize='unicode61 remove_diacritics 2')");
    SqliteStatement calls(db, "SELECT c.id, c.address, c.page, b.frame FROM calls c"
                              " LEFT JOIN bodies b ON b.id = c.id");
    SqliteStatement insert(db, "INSERT INTO call_text(rowid, text) VALUES(?1, ?2)");
    while (calls.step()) {
        std::array<QByteArray, 4> texts;
        if (!calls.isNull(3))
            texts = decompressAll(calls.blob(3));
        insert.bind(1, calls.integer(0));
        insert.bindUtf8(2, indexedText(calls.text(1), calls.text(2), texts[size_t(CallPart::Request)],
                                       texts[size_t(CallPart::Answer)]));
        insert.run();
    }
}

// 3: dictionaries trained on the file's own calls, which later frames are made with (a frame names
// its dictionary by this id).
void step3(SqliteConnection& db) {
    db.execute(
        "CREATE TABLE dictionaries(id INTEGER PRIMARY KEY, trained INTEGER NOT NULL, content BLOB NOT NULL)");
}

// 4: a call's address and page kept once for all the calls that share them, and its outcome as a
// number (0 answer, 1 fault, 2 failure, 3 cancelled): the list's columns in a third of the room.
void step4(SqliteConnection& db) {
    qint64 lastId = 0; // ids are never given twice, also across this step
    {
        SqliteStatement sequence(db, "SELECT seq FROM sqlite_sequence WHERE name = 'calls'");
        if (sequence.step())
            lastId = sequence.integer(0);
    }
    db.execute("CREATE TABLE places(id INTEGER PRIMARY KEY, address TEXT NOT NULL, page TEXT NOT NULL,"
               " UNIQUE(address, page));"
               "INSERT INTO places(address, page) SELECT DISTINCT address, page FROM calls;"
               "CREATE TABLE calls4("
               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
               " started INTEGER NOT NULL,"
               " duration_ms INTEGER NOT NULL,"
               " place INTEGER NOT NULL,"
               " ssl INTEGER NOT NULL,"
               " outcome INTEGER NOT NULL,"
               " message TEXT NOT NULL,"
               " bytes_sent INTEGER NOT NULL,"
               " bytes_received INTEGER NOT NULL,"
               " answer_size INTEGER NOT NULL,"
               " bodies_kept INTEGER NOT NULL,"
               " stored_size INTEGER NOT NULL);"
               "INSERT INTO calls4 SELECT c.id, c.started, c.duration_ms, p.id, c.ssl,"
               " CASE c.outcome WHEN 'answer' THEN 0 WHEN 'fault' THEN 1 WHEN 'failure' THEN 2 ELSE 3 END,"
               " c.message, c.bytes_sent, c.bytes_received, c.answer_size, c.bodies_kept, c.stored_size"
               " FROM calls c JOIN places p ON p.address = c.address AND p.page = c.page ORDER BY c.id;"
               "DROP TABLE calls;"
               "ALTER TABLE calls4 RENAME TO calls;"
               "CREATE INDEX calls_by_outcome ON calls(outcome, id);");
    // The renamed table's counter starts from its highest id; a call deleted at the top keeps its id.
    SqliteStatement highest(db, "SELECT coalesce(max(id), 0) FROM calls");
    highest.step();
    const qint64 seq = std::max(lastId, highest.integer(0));
    highest.reset();
    db.execute("DELETE FROM sqlite_sequence WHERE name IN ('calls', 'calls4')");
    SqliteStatement(db, "INSERT INTO sqlite_sequence(name, seq) VALUES('calls', ?1)").bind(1, seq).run();
}

using Step = void (*)(SqliteConnection&);
constexpr std::array<Step, 4> kSteps{step1, step2, step3, step4};

} // namespace

int currentFormat() {
    return static_cast<int>(kSteps.size());
}

void upgradeFormat(SqliteConnection& connection, int from, int to) {
    for (int step = from + 1; step <= to; ++step)
        kSteps[static_cast<size_t>(step - 1)](connection);
    connection.execute(QByteArray("PRAGMA user_version = " + QByteArray::number(to)).constData());
}

QByteArray indexedText(const QString& address, const QString& page, QByteArrayView request,
                       QByteArrayView answer) {
    QByteArray text = address.toUtf8();
    text += '\n';
    text += page.toUtf8();
    text += '\n';
    text += request.first(qMin(request.size(), kIndexedTextLimit));
    text += '\n';
    text += answer.first(qMin(answer.size(), kIndexedTextLimit));
    return text;
}

void unindexCall(SqliteConnection& connection, qint64 id, const QString& address, const QString& page,
                 QByteArrayView frame, const DictionaryLookup& dictionaries) {
    std::array<QByteArray, 4> texts;
    if (!frame.isNull())
        texts = decompressAll(frame, dictionaries);
    SqliteStatement remove(connection,
                           "INSERT INTO call_text(call_text, rowid, text) VALUES('delete', ?1, ?2)");
    remove.bind(1, id);
    remove.bindUtf8(
        2, indexedText(address, page, texts[size_t(CallPart::Request)], texts[size_t(CallPart::Answer)]));
    remove.run();
}

} // namespace qev::history
