#include "history/StoreFormat.h"

#include "history/CallBodies.h"
#include "history/Sqlite.h"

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

using Step = void (*)(SqliteConnection&);
constexpr std::array<Step, 3> kSteps{step1, step2, step3};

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
