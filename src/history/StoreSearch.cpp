/*
 * Turns a filter into SQL and the rows it finds into history entries. Filter text is split into
 * words and made into one full-text expression, which picks both the shape of the query and its
 * binds in the paged and the id-only reading. Queries that return entries share one column list
 * and one row reader, so their order must agree. The word lookup needs the temp.call_words table,
 * which openStoreFile creates on each connection it opens.
 */
#include "history/StoreSearch.h"

#include <QTimeZone>
#include <limits>

namespace qev::history {
namespace {

// entryFrom reads these by position, so a column added or moved here must change there and in
// kEntryColumnCount too. Queries using the list must name calls `c` and places `p`.
constexpr const char* kEntryColumns =
    "c.id, c.started, c.duration_ms, p.address, c.ssl, p.page, c.outcome, c.message, c.bytes_sent,"
    " c.bytes_received, c.answer_size, c.bodies_kept";
// Also the index of the first column after the list: callOf appends the frame there, as column 12.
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
    // A stored number outside 0..3 reads as Failure rather than being cast to a value the enum
    // lacks; 7, for example, gives Failure.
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
    // Decomposition splits an accented letter into its base and a mark, and the mark is dropped
    // without ending the word. The added space ends the last word: "Café-12" gives "cafe" and
    // "12".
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

// Each word of the filter as the words of the index that begin with it, all of them required. A
// word begun is looked up among the index's words and given as those (an index reads a few whole
// words as it goes, but a prefix only once it has merged every word it stands for); one that begins
// too many stays a prefix. Only letters and digits reach the query, so no text changes its syntax.
QString matchExpression(SqliteConnection& db, const QString& text) {
    constexpr int kMostWords = 24;
    QStringList parts;
    for (const QString& word : filterWords(text)) {
        QStringList terms;
        SqliteStatement vocabulary(
            db, "SELECT term FROM temp.call_words WHERE term >= ?1 AND term < ?2 LIMIT ?3");
        // The range holds the terms that begin with the word: "inv" takes in "invoice" but not
        // "inw". Asking for 25 tells exactly 24 terms from too many.
        vocabulary.bind(1, word).bind(2, word + QChar(0xFFFF)).bind(3, kMostWords + 1);
        while (vocabulary.step())
            terms << QLatin1Char('"') + vocabulary.text(0) + QLatin1Char('"');
        if (terms.isEmpty() || terms.size() > kMostWords)
            parts << QLatin1Char('"') + word + QStringLiteral("\"*");
        else
            parts << QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // With "invoice" and "invoices" indexed and nothing beginning with 42, "inv 42" becomes
    // ("invoice" OR "invoices") AND "42"*. A text without letters or digits gives an empty
    // expression, which callers take as no word filter.
    return parts.join(QStringLiteral(" AND "));
}

} // namespace

// Pages by id rather than by offset: the caller passes the last id it has, and calls recorded
// meanwhile do not shift the next page. Zero or less starts at the newest.
QList<HistoryEntry> pageOf(SqliteConnection& db, const HistoryFilter& filter, qint64 beforeId, int count) {
    const QString match = matchExpression(db, filter.text);
    QByteArray sql = "SELECT ";
    sql += kEntryColumns;
    if (match.isEmpty())
        sql += " FROM calls c JOIN places p ON p.id = c.place WHERE c.id < ?1";
    else
        sql += " FROM call_text t JOIN calls c ON c.id = t.rowid JOIN places p ON p.id = c.place"
               " WHERE call_text MATCH ?4 AND t.rowid < ?1";
    if (filter.end)
        sql += " AND c.outcome = ?2";
    // Both orders are by call id, since the index's rowid is the id of its call.
    sql += match.isEmpty() ? " ORDER BY c.id DESC LIMIT ?3" : " ORDER BY t.rowid DESC LIMIT ?3";
    SqliteStatement query(db, sql.constData());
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
}

// Hands over ids newest first until visit returns false. The query is still open while visit runs.
void forEachIdOf(SqliteConnection& db, const HistoryFilter& filter,
                 const std::function<bool(qint64 id)>& visit) {
    const QString match = matchExpression(db, filter.text);
    QByteArray sql;
    if (match.isEmpty())
        sql = filter.end ? "SELECT id FROM calls WHERE outcome = ?2 ORDER BY id DESC"
                         : "SELECT id FROM calls ORDER BY id DESC";
    else if (filter.end)
        sql = "SELECT t.rowid FROM call_text t JOIN calls c ON c.id = t.rowid WHERE call_text MATCH ?1"
              " AND c.outcome = ?2 ORDER BY t.rowid DESC";
    else
        sql = "SELECT rowid FROM call_text WHERE call_text MATCH ?1 ORDER BY rowid DESC";
    SqliteStatement query(db, sql.constData());
    if (!match.isEmpty())
        query.bind(1, match);
    // Bound only when the SQL names ?2: SQLite rejects a number beyond the highest one in the
    // statement.
    if (filter.end)
        query.bind(2, static_cast<qint64>(*filter.end));
    while (query.step())
        if (!visit(query.integer(0)))
            return;
}

// Entries come in the order of the ids given. An id not found is skipped, so the result can be
// shorter than the list.
QList<HistoryEntry> entriesOf(SqliteConnection& db, const QList<qint64>& ids) {
    QByteArray sql = "SELECT ";
    sql += kEntryColumns;
    sql += " FROM calls c JOIN places p ON p.id = c.place WHERE c.id = ?1";
    SqliteStatement query(db, sql.constData());
    QList<HistoryEntry> found;
    for (const qint64 id : ids) {
        query.bind(1, id);
        if (query.step())
            found << entryFrom(query);
        // SQLite takes new binds only on a statement that has been reset, whether or not a row was
        // found.
        query.reset();
    }
    return found;
}

std::optional<HistoryCall> callOf(SqliteConnection& db, const DictionaryLookup& dictionaries, qint64 id) {
    QByteArray sql = "SELECT ";
    sql += kEntryColumns;
    // The left join keeps a call whose texts were not stored; its frame is then null and its texts
    // stay empty.
    sql += ", b.frame FROM calls c JOIN places p ON p.id = c.place LEFT JOIN bodies b ON b.id = c.id"
           " WHERE c.id = ?1";
    SqliteStatement query(db, sql.constData());
    query.bind(1, id);
    if (!query.step())
        return std::nullopt;
    HistoryCall call;
    call.entry = entryFrom(query);
    if (!query.isNull(kEntryColumnCount)) {
        std::array<QByteArray, 4> texts = decompressAll(query.blob(kEntryColumnCount), dictionaries);
        call.requestText = QString::fromUtf8(texts[size_t(CallPart::Request)]);
        call.requestEnvelope = std::move(texts[size_t(CallPart::RequestEnvelope)]);
        call.responseEnvelope = std::move(texts[size_t(CallPart::ResponseEnvelope)]);
        call.responseDocument = std::move(texts[size_t(CallPart::Answer)]);
    }
    return call;
}

} // namespace qev::history
