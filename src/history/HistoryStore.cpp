#include "history/HistoryStore.h"

#include "history/CallBodies.h"
#include "history/StoreFormat.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTimeZone>
#include <sqlite3.h>

namespace qev::history {
namespace {

// Room a call takes beyond its texts: its row, its index entries and the pages around them.
constexpr qint64 kRowOverhead = 256;

constexpr const char* kEntryColumns =
    "c.id, c.started, c.duration_ms, p.address, c.ssl, p.page, c.outcome, c.message, c.bytes_sent,"
    " c.bytes_received, c.answer_size, c.bodies_kept";
constexpr int kEntryColumnCount = 12;

HistoryEntry entryFrom(const SqliteStatement& row) {
    HistoryEntry entry;
    entry.id = row.integer(0);
    entry.started = QDateTime::fromMSecsSinceEpoch(row.integer(1), Qt::UTC);
    entry.durationMs = row.integer(2);
    entry.address = row.text(3);
    entry.ssl = row.integer(4) != 0;
    entry.page = row.text(5);
    const qint64 end = row.integer(6);
    entry.end = end >= 0 && end <= 3 ? static_cast<service::CallEnd>(end) : service::CallEnd::Failure;
    entry.message = row.text(7);
    entry.bytesSent = row.integer(8);
    entry.bytesReceived = row.integer(9);
    entry.answerSize = row.integer(10);
    entry.bodiesKept = row.integer(11) != 0;
    return entry;
}

// The words of a filter text, as the index's tokenizer makes them: lower case, without diacritics.
QStringList filterWords(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar ch : text.normalized(QString::NormalizationForm_KD) + QLatin1Char(' ')) {
        if (ch.isMark())
            continue;
        if (ch.isLetterOrNumber()) {
            word += ch.toLower();
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    return words;
}

qint64 pragmaValue(SqliteConnection& db, const char* sql) {
    SqliteStatement statement(db, sql);
    return statement.step() ? statement.integer(0) : 0;
}

} // namespace

HistoryError historyError(const QString& path, const SqliteError& error) {
    const QString file = QDir::toNativeSeparators(path);
    switch (error.code()) {
    case SQLITE_NOTADB:
        return HistoryError(QStringLiteral("%1 is not a history file").arg(file), true);
    case SQLITE_CORRUPT:
        return HistoryError(QStringLiteral("%1 is damaged (%2)").arg(file, error.message()), true);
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
    default:
        return HistoryError(QStringLiteral("%1: %2").arg(file, error.message()), false);
    }
}

HistoryStore::HistoryStore(QString path, HistoryOptions options) : path_(std::move(path)), options_(options) {
    open();
}

HistoryStore::~HistoryStore() = default;

void HistoryStore::fail(const SqliteError& error) const {
    throw historyError(path_, error);
}

void HistoryStore::open() {
    try {
        db_ = std::make_unique<SqliteConnection>(path_);
        sqlite3_busy_timeout(db_->handle(), options_.busyTimeoutMs);
        // Read before anything is written: a file that is not ours stays as it is.
        const auto refuseOtherFormats = [this](qint64 format) {
            if (format > currentFormat())
                throw HistoryError(
                    QStringLiteral("%1 was written by a newer version of qevtester (format %2; this "
                                   "one reads up to %3)")
                        .arg(QDir::toNativeSeparators(path_))
                        .arg(format)
                        .arg(currentFormat()),
                    true);
            if (format == 0 && pragmaValue(*db_, "SELECT count(*) FROM sqlite_master") > 0)
                throw HistoryError(
                    QStringLiteral("%1 is not a history file").arg(QDir::toNativeSeparators(path_)), true);
        };
        // One snapshot for both reads: another process may be creating the file meanwhile.
        db_->execute("BEGIN");
        qint64 format = pragmaValue(*db_, "PRAGMA user_version");
        refuseOtherFormats(format);
        db_->execute("COMMIT");
        setWriteAheadLog();
        db_->execute("PRAGMA synchronous = NORMAL");
        db_->execute(
            QByteArray("PRAGMA cache_size = -" + QByteArray::number(options_.cacheKilobytes)).constData());
        if (!options_.checkpoints)
            db_->execute("PRAGMA wal_autocheckpoint = 0");
        // Freed pages are not overwritten one by one (some builds do so by default), which would
        // make clearing a large history write the whole file once more.
        db_->execute("PRAGMA secure_delete = FAST");
        if (format < currentFormat()) {
            SqliteTransaction transaction(*db_);
            // Another process may have upgraded it meanwhile.
            format = pragmaValue(*db_, "PRAGMA user_version");
            refuseOtherFormats(format);
            if (format < currentFormat())
                upgradeFormat(*db_, static_cast<int>(format), currentFormat());
            transaction.commit();
        }
        // The index's words, for the filter to look words begun up in; this connection's own.
        db_->execute(
            "CREATE VIRTUAL TABLE IF NOT EXISTS temp.call_words USING fts5vocab(main, call_text, row)");
    } catch (const SqliteError& error) {
        db_.reset();
        fail(error);
    } catch (...) {
        db_.reset();
        throw;
    }
}

// Switching a new file to the log takes its lock without waiting, so a second process that opens
// it at the same moment waits here, as long as a write would.
void HistoryStore::setWriteAheadLog() {
    QDeadlineTimer deadline(options_.busyTimeoutMs);
    for (;;) {
        try {
            SqliteStatement(*db_, "PRAGMA journal_mode = WAL").run();
            return;
        } catch (const SqliteError& error) {
            if (error.code() != SQLITE_BUSY || deadline.hasExpired())
                throw;
            sqlite3_sleep(5);
        }
    }
}

qint64 HistoryStore::usedBytes() {
    try {
        return (pragmaValue(*db_, "PRAGMA page_count") - pragmaValue(*db_, "PRAGMA freelist_count")) *
               pragmaValue(*db_, "PRAGMA page_size");
    } catch (const SqliteError& error) {
        fail(error);
    }
}

void HistoryStore::evictFor(qint64 bytes) {
    SqliteStatement oldest(*db_, "SELECT c.id, p.address, p.page, c.stored_size, b.frame FROM calls c"
                                 " JOIN places p ON p.id = c.place LEFT JOIN bodies b ON b.id = c.id"
                                 " ORDER BY c.id LIMIT 256");
    SqliteStatement removeCall(*db_, "DELETE FROM calls WHERE id = ?1");
    SqliteStatement removeBodies(*db_, "DELETE FROM bodies WHERE id = ?1");
    for (;;) {
        const qint64 excess = usedBytes() + bytes - options_.capBytes;
        if (excess <= 0)
            return;
        QList<qint64> ids;
        qint64 freed = 0;
        while (freed < excess && oldest.step()) {
            const qint64 id = oldest.integer(0);
            unindexCall(*db_, id, oldest.text(1), oldest.text(2), oldest.blob(4), dictionaryLookup());
            freed += oldest.integer(3);
            ids << id;
        }
        oldest.reset();
        if (ids.isEmpty())
            return; // nothing older left: the call goes in alone
        for (const qint64 id : ids) {
            removeCall.bind(1, id).run();
            removeBodies.bind(1, id).run();
        }
    }
}

qint64 HistoryStore::record(const service::CallRecord& call) {
    return recordAll({call}).first();
}

QList<qint64> HistoryStore::recordAll(const QList<service::CallRecord>& calls) {
    // Compressed before the transaction, so another process waits only for the writing.
    struct Prepared {
        QByteArray request;
        std::optional<QByteArray> frame;
        qint64 stored = 0;
    };
    try {
        loadDictionaries();
    } catch (const SqliteError& error) {
        fail(error);
    }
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
        p.frame = bodies.compress(options_.capBytes, newestDictionary_);
        p.stored = (p.frame ? p.frame->size() : 0) + call.address.size() + call.page.size() +
                   call.message.size() + kRowOverhead;
        room += p.stored;
    }
    try {
        SqliteTransaction transaction(*db_);
        evictFor(qMin(room, options_.capBytes));
        SqliteStatement insert(*db_, "INSERT INTO calls(started, duration_ms, place, ssl, outcome, message,"
                                     " bytes_sent, bytes_received, answer_size, bodies_kept, stored_size)"
                                     " VALUES(?1, ?2, ?3, ?4, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
        SqliteStatement addPlace(*db_, "INSERT OR IGNORE INTO places(address, page) VALUES(?1, ?2)");
        SqliteStatement findPlace(*db_, "SELECT id FROM places WHERE address = ?1 AND page = ?2");
        SqliteStatement insertBodies(*db_, "INSERT INTO bodies(id, frame) VALUES(?1, ?2)");
        SqliteStatement index(*db_, "INSERT INTO call_text(rowid, text) VALUES(?1, ?2)");
        QList<qint64> ids;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const service::CallRecord& call = calls[i];
            const Prepared& p = prepared[static_cast<size_t>(i)];
            addPlace.bind(1, call.address).bind(2, call.page).run();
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
            const qint64 id = sqlite3_last_insert_rowid(db_->handle());
            if (p.frame)
                insertBodies.bind(1, id).bindBlob(2, *p.frame).run();
            index.bind(1, id);
            if (p.frame)
                index.bindUtf8(2, indexedText(call.address, call.page, p.request, call.responseDocument));
            else
                index.bindUtf8(2, indexedText(call.address, call.page, {}, {}));
            index.run();
            ids << id;
        }
        transaction.commit();
        if (!newestDictionary_ && !trainingTried_) {
            try {
                trainDictionary();
            } catch (const SqliteError&) {
                // the calls have landed; frames go on without a dictionary
            }
        }
        return ids;
    } catch (const SqliteError& error) {
        fail(error);
    }
}

void HistoryStore::loadDictionaries() {
    const qint64 count = pragmaValue(*db_, "SELECT count(*) FROM dictionaries");
    if (count == dictionaryCount_)
        return;
    SqliteStatement rows(*db_, "SELECT content FROM dictionaries ORDER BY trained, id");
    while (rows.step()) {
        std::optional<CallDictionary> dictionary = CallDictionary::fromContent(rows.blob(0).toByteArray());
        if (!dictionary)
            continue; // not one of ours: frames that name it cannot be read, the others can
        const quint32 id = dictionary->id();
        newestDictionary_ = &dictionaries_.insert_or_assign(id, std::move(*dictionary)).first->second;
    }
    dictionaryCount_ = count;
}

DictionaryLookup HistoryStore::dictionaryLookup() {
    return [this](quint32 id) -> const CallDictionary* {
        auto found = dictionaries_.find(id);
        if (found == dictionaries_.end()) {
            loadDictionaries(); // made by another process meanwhile
            found = dictionaries_.find(id);
        }
        return found == dictionaries_.end() ? nullptr : &found->second;
    };
}

void HistoryStore::trainDictionary() {
    // Enough calls that a dictionary learns what they share rather than one call's values.
    constexpr int kTrainingCalls = 300;
    if (pragmaValue(*db_, "SELECT count(*) FROM bodies") < kTrainingCalls)
        return;
    trainingTried_ = true;
    std::vector<QByteArray> samples;
    SqliteStatement frames(*db_, "SELECT frame FROM bodies ORDER BY id DESC LIMIT ?1");
    frames.bind(1, kTrainingCalls);
    while (frames.step()) {
        try {
            samples.push_back(decompressPacked(frames.blob(0), dictionaryLookup()));
        } catch (const Exception&) {
            // a damaged frame is no sample
        }
    }
    frames.reset();
    const std::optional<CallDictionary> dictionary = CallDictionary::train(samples);
    if (!dictionary)
        return;
    SqliteTransaction transaction(*db_);
    SqliteStatement(*db_, "INSERT OR IGNORE INTO dictionaries(id, trained, content) VALUES(?1, ?2, ?3)")
        .bind(1, dictionary->id())
        .bind(2, QDateTime::currentMSecsSinceEpoch())
        .bindBlob(3, dictionary->content())
        .run();
    transaction.commit();
    dictionaryCount_ = -1;
    loadDictionaries();
}

// Each word of the filter as the words of the index that begin with it, all of them required. A
// word begun is looked up among the index's words and given as those (an index reads a few whole
// words as it goes, but a prefix only once it has merged every word it stands for); one that begins
// too many stays a prefix. Only letters and digits reach the query, so no text changes its syntax.
QString HistoryStore::matchExpression(const QString& text) {
    constexpr int kMostWords = 24;
    QStringList parts;
    for (const QString& word : filterWords(text)) {
        QStringList terms;
        SqliteStatement vocabulary(
            *db_, "SELECT term FROM temp.call_words WHERE term >= ?1 AND term < ?2 LIMIT ?3");
        vocabulary.bind(1, word).bind(2, word + QChar(0xFFFF)).bind(3, kMostWords + 1);
        while (vocabulary.step())
            terms << QLatin1Char('"') + vocabulary.text(0) + QLatin1Char('"');
        if (terms.isEmpty() || terms.size() > kMostWords)
            parts << QLatin1Char('"') + word + QStringLiteral("\"*");
        else
            parts << QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(" AND "));
}

QList<HistoryEntry> HistoryStore::page(const HistoryFilter& filter, qint64 beforeId, int count) {
    QString match;
    try {
        match = matchExpression(filter.text);
    } catch (const SqliteError& error) {
        fail(error);
    }
    QByteArray sql = "SELECT ";
    sql += kEntryColumns;
    if (match.isEmpty())
        sql += " FROM calls c JOIN places p ON p.id = c.place WHERE c.id < ?1";
    else
        sql += " FROM call_text t JOIN calls c ON c.id = t.rowid JOIN places p ON p.id = c.place"
               " WHERE call_text MATCH ?4 AND t.rowid < ?1";
    if (filter.end)
        sql += " AND c.outcome = ?2";
    sql += match.isEmpty() ? " ORDER BY c.id DESC LIMIT ?3" : " ORDER BY t.rowid DESC LIMIT ?3";
    try {
        SqliteStatement query(*db_, sql.constData());
        query.bind(1, beforeId > 0 ? beforeId : std::numeric_limits<qint64>::max());
        if (filter.end)
            query.bind(2, static_cast<qint64>(*filter.end));
        query.bind(3, count);
        if (!match.isEmpty())
            query.bind(4, match);
        QList<HistoryEntry> entries;
        while (query.step())
            entries << entryFrom(query);
        return entries;
    } catch (const SqliteError& error) {
        fail(error);
    }
}

void HistoryStore::forEachId(const HistoryFilter& filter, const std::function<bool(qint64 id)>& visit) {
    QString match;
    try {
        match = matchExpression(filter.text);
    } catch (const SqliteError& error) {
        fail(error);
    }
    QByteArray sql;
    if (match.isEmpty())
        sql = filter.end ? "SELECT id FROM calls WHERE outcome = ?2 ORDER BY id DESC"
                         : "SELECT id FROM calls ORDER BY id DESC";
    else if (filter.end)
        sql = "SELECT t.rowid FROM call_text t JOIN calls c ON c.id = t.rowid WHERE call_text MATCH ?1"
              " AND c.outcome = ?2 ORDER BY t.rowid DESC";
    else
        sql = "SELECT rowid FROM call_text WHERE call_text MATCH ?1 ORDER BY rowid DESC";
    try {
        SqliteStatement query(*db_, sql.constData());
        if (!match.isEmpty())
            query.bind(1, match);
        if (filter.end)
            query.bind(2, static_cast<qint64>(*filter.end));
        while (query.step())
            if (!visit(query.integer(0)))
                return;
    } catch (const SqliteError& error) {
        fail(error);
    }
}

QList<HistoryEntry> HistoryStore::entries(const QList<qint64>& ids) {
    try {
        QByteArray sql = "SELECT ";
        sql += kEntryColumns;
        sql += " FROM calls c JOIN places p ON p.id = c.place WHERE c.id = ?1";
        SqliteStatement query(*db_, sql.constData());
        QList<HistoryEntry> found;
        for (const qint64 id : ids) {
            query.bind(1, id);
            if (query.step())
                found << entryFrom(query);
            query.reset();
        }
        return found;
    } catch (const SqliteError& error) {
        fail(error);
    }
}

void HistoryStore::setGiveUpCheck(std::function<bool()> givenUp) {
    givenUp_ = std::move(givenUp);
    if (givenUp_)
        sqlite3_progress_handler(
            db_->handle(), 4000,
            [](void* store) { return static_cast<HistoryStore*>(store)->givenUp_() ? 1 : 0; }, this);
    else
        sqlite3_progress_handler(db_->handle(), 0, nullptr, nullptr);
}

std::optional<HistoryCall> HistoryStore::call(qint64 id) {
    try {
        QByteArray sql = "SELECT ";
        sql += kEntryColumns;
        sql += ", b.frame FROM calls c JOIN places p ON p.id = c.place LEFT JOIN bodies b ON b.id = c.id"
               " WHERE c.id = ?1";
        SqliteStatement query(*db_, sql.constData());
        query.bind(1, id);
        if (!query.step())
            return std::nullopt;
        HistoryCall call;
        call.entry = entryFrom(query);
        if (!query.isNull(kEntryColumnCount)) {
            std::array<QByteArray, 4> texts =
                decompressAll(query.blob(kEntryColumnCount), dictionaryLookup());
            call.requestText = QString::fromUtf8(texts[size_t(CallPart::Request)]);
            call.requestEnvelope = std::move(texts[size_t(CallPart::RequestEnvelope)]);
            call.responseEnvelope = std::move(texts[size_t(CallPart::ResponseEnvelope)]);
            call.responseDocument = std::move(texts[size_t(CallPart::Answer)]);
        }
        return call;
    } catch (const SqliteError& error) {
        fail(error);
    }
}

bool HistoryStore::remove(qint64 id) {
    try {
        SqliteTransaction transaction(*db_);
        SqliteStatement query(*db_,
                              "SELECT p.address, p.page, b.frame FROM calls c JOIN places p ON p.id = c.place"
                              " LEFT JOIN bodies b ON b.id = c.id WHERE c.id = ?1");
        query.bind(1, id);
        if (!query.step())
            return false;
        unindexCall(*db_, id, query.text(0), query.text(1), query.blob(2), dictionaryLookup());
        query.reset();
        SqliteStatement(*db_, "DELETE FROM calls WHERE id = ?1").bind(1, id).run();
        SqliteStatement(*db_, "DELETE FROM bodies WHERE id = ?1").bind(1, id).run();
        transaction.commit();
        return true;
    } catch (const SqliteError& error) {
        fail(error);
    }
}

void HistoryStore::clear() {
    try {
        SqliteTransaction transaction(*db_);
        db_->execute("DELETE FROM calls; DELETE FROM bodies;"
                     "INSERT INTO call_text(call_text) VALUES('delete-all');");
        transaction.commit();
    } catch (const SqliteError& error) {
        fail(error);
    }
}

void HistoryStore::interrupt() const {
    if (db_)
        db_->interrupt();
}

} // namespace qev::history
