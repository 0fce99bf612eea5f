/*
 * Keeps the tables calls and bodies and the word index call_text in step, each change to them made
 * inside one transaction. Recording compresses the texts first, then evicts old calls for room,
 * then inserts the row, the frame and the indexed text under one id. Removing goes the other way:
 * the index entry goes first, because its text must be rebuilt from the frame that is deleted
 * next.
 */
#include "history/StoreWriting.h"

#include "history/StoreFormat.h"
#include "history/StoreOpening.h"

#include <sqlite3.h>

namespace qev::history {
namespace {

// Room a call takes beyond its texts: its row, its index entries and the pages around them.
constexpr qint64 kRowOverhead = 256;

// Lets the oldest calls go until `bytes` more fit under the cap, or nothing older is left.
void evictFor(SqliteConnection& db, StoreDictionaries& dictionaries, qint64 capBytes, qint64 bytes) {
    // Oldest first, since ids order the calls, and at most 256 a pass. The frame comes along
    // because unindexCall rebuilds the indexed text from it.
    SqliteStatement oldest(db, "SELECT c.id, p.address, p.page, c.stored_size, b.frame FROM calls c"
                               " JOIN places p ON p.id = c.place LEFT JOIN bodies b ON b.id = c.id"
                               " ORDER BY c.id LIMIT 256");
    SqliteStatement removeCall(db, "DELETE FROM calls WHERE id = ?1");
    SqliteStatement removeBodies(db, "DELETE FROM bodies WHERE id = ?1");
    for (;;) {
        // Measured again on each pass: stored_size only estimates what a call frees, so the loop
        // ends on the real page count. With an excess of 1000 and calls of 400, a pass takes three
        // of them, then looks again.
        const qint64 excess = usedBytes(db) + bytes - capBytes;
        if (excess <= 0)
            return;
        QList<qint64> ids;
        qint64 freed = 0;
        while (freed < excess && oldest.step()) {
            const qint64 id = oldest.integer(0);
            unindexCall(db, id, oldest.text(1), oldest.text(2), oldest.blob(4), dictionaries.lookup());
            freed += oldest.integer(3);
            ids << id;
        }
        // Ends the read before its rows are deleted, and lets the next pass start from what is
        // then the oldest call.
        oldest.reset();
        if (ids.isEmpty())
            return; // nothing older left: the call goes in alone
        for (const qint64 id : ids) {
            removeCall.bind(1, id).run();
            removeBodies.bind(1, id).run();
        }
    }
}

} // namespace

// Free pages are left out because SQLite fills them again before the file grows, so evicting
// lowers this figure even if the file keeps its length. With 1000 pages of 4096 bytes, 200 of them
// free, it gives 3,276,800.
qint64 usedBytes(SqliteConnection& db) {
    return (pragmaValue(db, "PRAGMA page_count") - pragmaValue(db, "PRAGMA freelist_count")) *
           pragmaValue(db, "PRAGMA page_size");
}

QList<qint64> writeCalls(SqliteConnection& db, StoreDictionaries& dictionaries, qint64 capBytes,
                         const QList<service::CallRecord>& calls) {
    // Compressed before the transaction, so another process waits only for the writing.
    struct Prepared {
        // Kept for the second loop, so the index is given the same bytes that went into the frame.
        QByteArray request;
        // Empty when the texts are not kept; the call then gets no bodies row and is indexed by
        // address and page alone.
        std::optional<QByteArray> frame;
        qint64 stored = 0;
    };
    dictionaries.load();
    std::vector<Prepared> prepared(static_cast<size_t>(calls.size()));
    qint64 room = 0;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const service::CallRecord& call = calls[i];
        Prepared& p = prepared[static_cast<size_t>(i)];
        p.request = call.requestText.toUtf8();
        CallBodies bodies;
        bodies.parts[size_t(CallPart::Request)] = p.request;
        bodies.parts[size_t(CallPart::RequestEnvelope)] = call.requestEnvelope.view();
        bodies.parts[size_t(CallPart::ResponseEnvelope)] = call.responseEnvelope.view();
        bodies.parts[size_t(CallPart::Answer)] = call.responseDocument;
        p.frame = bodies.compress(capBytes, dictionaries.newest());
        // An estimate of the call's cost, stored with it and counted as freed when it is evicted.
        // A frame of 5000, an address of 60, a page of 20 and no message give 5336.
        p.stored = (p.frame ? p.frame->size() : 0) + call.address.size() + call.page.size() +
                   call.message.size() + kRowOverhead;
        room += p.stored;
    }
    SqliteTransaction transaction(db);
    // Asks for no more than the cap: a batch of 130 MB under a cap of 100 MB asks for 100 and lets
    // the older calls go. The batch itself is not yet in the table, so it cannot be evicted here.
    evictFor(db, dictionaries, capBytes, qMin(room, capBytes));
    // The numbers skip ?5, and the binds below skip it too.
    SqliteStatement insert(db, "INSERT INTO calls(started, duration_ms, place, ssl, outcome, message,"
                               " bytes_sent, bytes_received, answer_size, bodies_kept, stored_size)"
                               " VALUES(?1, ?2, ?3, ?4, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    SqliteStatement addPlace(db, "INSERT OR IGNORE INTO places(address, page) VALUES(?1, ?2)");
    SqliteStatement findPlace(db, "SELECT id FROM places WHERE address = ?1 AND page = ?2");
    SqliteStatement insertBodies(db, "INSERT INTO bodies(id, frame) VALUES(?1, ?2)");
    SqliteStatement index(db, "INSERT INTO call_text(rowid, text) VALUES(?1, ?2)");
    QList<qint64> ids;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const service::CallRecord& call = calls[i];
        const Prepared& p = prepared[static_cast<size_t>(i)];
        addPlace.bind(1, call.address).bind(2, call.page).run();
        // Looked up by its values because an ignored insert leaves SQLite's last rowid as it was,
        // which would be the id of some other row.
        findPlace.bind(1, call.address).bind(2, call.page);
        const qint64 place = findPlace.step() ? findPlace.integer(0) : 0;
        findPlace.reset();
        insert.bind(1, call.started.toMSecsSinceEpoch())
            .bind(2, call.durationMs)
            .bind(3, place)
            .bind(4, call.ssl ? 1 : 0)
            .bind(6, static_cast<qint64>(call.end))
            .bind(7, call.message)
            .bind(8, call.bytesSent)
            .bind(9, call.bytesReceived)
            .bind(10, call.responseDocument.size())
            .bind(11, p.frame ? 1 : 0)
            .bind(12, p.stored)
            .run();
        // Read before the inserts below, which set the connection's last rowid anew. The same id
        // keys the frame and the index entry.
        const qint64 id = sqlite3_last_insert_rowid(db.handle());
        if (p.frame)
            insertBodies.bind(1, id).bindBlob(2, *p.frame).run();
        index.bind(1, id);
        // What is indexed must be what unindexCall can rebuild later. Without a frame the request
        // and the answer could not be read back, so they are left out.
        if (p.frame)
            index.bindUtf8(2, indexedText(call.address, call.page, p.request, call.responseDocument));
        else
            index.bindUtf8(2, indexedText(call.address, call.page, {}, {}));
        index.run();
        ids << id;
    }
    transaction.commit();
    try {
        // Runs after the commit, so a failed training cannot take the calls back.
        dictionaries.trainWhenDue();
    } catch (const SqliteError&) {
        // the calls have landed; frames go on without a dictionary
    }
    return ids;
}

bool removeCall(SqliteConnection& db, StoreDictionaries& dictionaries, qint64 id) {
    SqliteTransaction transaction(db);
    SqliteStatement query(db, "SELECT p.address, p.page, b.frame FROM calls c JOIN places p ON p.id = c.place"
                              " LEFT JOIN bodies b ON b.id = c.id WHERE c.id = ?1");
    query.bind(1, id);
    // Nothing has been written yet, so leaving without a commit loses nothing.
    if (!query.step())
        return false;
    // Must come before the deletes, while the address, page and frame are still at hand. The reset
    // then ends the read on the rows about to go.
    unindexCall(db, id, query.text(0), query.text(1), query.blob(2), dictionaries.lookup());
    query.reset();
    SqliteStatement(db, "DELETE FROM calls WHERE id = ?1").bind(1, id).run();
    SqliteStatement(db, "DELETE FROM bodies WHERE id = ?1").bind(1, id).run();
    transaction.commit();
    return true;
}

void clearCalls(SqliteConnection& db) {
    SqliteTransaction transaction(db);
    // FTS5's delete-all command empties the index at once, without the text of each row that a
    // single removal needs. The rows of places stay.
    db.execute("DELETE FROM calls; DELETE FROM bodies;"
               "INSERT INTO call_text(call_text) VALUES('delete-all');");
    transaction.commit();
}

} // namespace qev::history
