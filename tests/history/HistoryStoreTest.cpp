// The store on real SQLite files: what a call keeps, the list and its filters, delete and clear,
// the cap, and files of older formats brought up to date.
#include "history/HistoryStore.h"
#include "history/CallBodies.h"
#include "history/HistoryCalls.h"
#include "history/Sqlite.h"
#include "history/StoreFormat.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::history;
using service::CallEnd;
using test::sampleCall;

namespace {

// Gives each test a new temporary folder and one file name in it, so a test can open the same file
// again through a second store or a bare SQLite connection.
class HistoryStoreTest : public testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("qevtester.history")); }

    // Keeps the order of the entries, so one comparison checks both which calls came back and how
    // they were sorted.
    static QList<qint64> ids(const QList<HistoryEntry>& entries) {
        QList<qint64> out;
        for (const HistoryEntry& entry : entries)
            out << entry.id;
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(HistoryStoreTest, EachEndIsKeptWithAllItsParts) {
    HistoryStore store(file());
    for (const CallEnd end : {CallEnd::Answer, CallEnd::Fault, CallEnd::Failure, CallEnd::Cancelled}) {
        SCOPED_TRACE(service::callEndName(end).toStdString());
        const service::CallRecord sent =
            sampleCall(end, QStringLiteral("Maribor"), 3000, QStringLiteral("Shipment"));
        const qint64 id = store.record(sent);
        const std::optional<HistoryCall> kept = HistoryStore(file()).call(id); // read by another connection
        ASSERT_TRUE(kept);
        const HistoryEntry& entry = kept->entry;
        EXPECT_EQ(entry.id, id);
        EXPECT_EQ(entry.started, sent.started);
        EXPECT_EQ(entry.durationMs, sent.durationMs);
        EXPECT_EQ(entry.address, sent.address);
        // sampleCall sets ssl for a fault only, so both values are covered over the four ends.
        EXPECT_EQ(entry.ssl, sent.ssl);
        EXPECT_EQ(entry.page, sent.page);
        EXPECT_EQ(entry.end, end);
        // An answer has an empty message and the other three ends a filled one, so both kinds have
        // to come back unchanged.
        EXPECT_EQ(entry.message, sent.message);
        EXPECT_EQ(entry.bytesSent, sent.bytesSent);
        EXPECT_EQ(entry.bytesReceived, sent.bytesReceived);
        // The size is that of the answer document itself, not of the longer envelope with the
        // escaped copy.
        EXPECT_EQ(entry.answerSize, sent.responseDocument.size());
        EXPECT_TRUE(entry.bodiesKept);
        EXPECT_EQ(kept->requestText, sent.requestText);
        EXPECT_EQ(kept->requestEnvelope, sent.requestEnvelope.view().toByteArray());
        EXPECT_EQ(kept->responseEnvelope, sent.responseEnvelope.view().toByteArray());
        EXPECT_EQ(kept->responseDocument, sent.responseDocument);
    }
    EXPECT_FALSE(store.call(999));
}

TEST_F(HistoryStoreTest, PagesGoNewestFirstWithoutRepeatsOrGaps) {
    HistoryStore store(file());
    QList<qint64> recorded;
    // Prepending gives the newest-first order that the store is expected to list in. Every third
    // call, from i = 0 to i = 21, is a failure, eight in all.
    for (int i = 0; i < 23; ++i)
        recorded.prepend(store.record(sampleCall(i % 3 ? CallEnd::Answer : CallEnd::Failure)));
    QList<qint64> paged;
    qint64 before = 0;
    // A `before` of 0 asks for the newest page, and each later page starts below the last id of
    // the one before. The 23 calls come as pages of 5, 5, 5, 5 and 3, then an empty page ends the
    // loop.
    for (QList<HistoryEntry> page; !(page = store.page({}, before, 5)).isEmpty(); before = page.last().id)
        paged += ids(page);
    EXPECT_EQ(paged, recorded);

    QList<qint64> failures;
    // `recorded` is newest first, so call i stands at 22 - i: the first call at 22, the last
    // failure (i = 21) at 1. Prepending again puts the newest failure in front.
    for (int i = 0; i < 23; ++i)
        if (i % 3 == 0)
            failures.prepend(recorded[22 - i]);
    EXPECT_EQ(ids(store.page({QString(), CallEnd::Failure}, 0, 100)), failures);
    EXPECT_TRUE(store.page({QString(), CallEnd::Cancelled}, 0, 100).isEmpty());
}

TEST_F(HistoryStoreTest, TheFilterFindsWordsOfAddressPageRequestAndAnswer) {
    HistoryStore store(file());
    // The order of these three records matters: the expected lists below name koper before kranj
    // before ljubljana, the newest first.
    const qint64 ljubljana = store.record(sampleCall(CallEnd::Answer, QStringLiteral("Ljubljana")));
    const qint64 kranj =
        store.record(sampleCall(CallEnd::Fault, QStringLiteral("Kranj"), 0, QStringLiteral("OrderStatus"),
                                QStringLiteral("https://qev.example/x")));
    const qint64 koper = store.record(sampleCall(CallEnd::Answer, QStringLiteral("Koper Nova")));
    struct Case {
        const char* text;
        std::optional<CallEnd> end;
        QList<qint64> found;
    };
    // sampleCall gives each record the same request text, so a word of the request finds all
    // three. The answer's city differs in each, and only kranj has its own address and page. An
    // empty end means calls of any end.
    const Case cases[] = {
        {"Ljubljana", {}, {ljubljana}},
        {"ljub", {}, {ljubljana}},   // a word's beginning, any case
        {"k", {}, {koper, kranj}},   // newest first
        {"nova koper", {}, {koper}}, // every word, in any order
        {"koper kranj", {}, {}},
        {"qev.example", {}, {kranj}},                     // the address
        {"OrderStatus", {}, {kranj}},                     // the page
        {"posl cez zico", {}, {koper, kranj, ljubljana}}, // the request, without diacritics
        {"Pošlji", {}, {koper, kranj, ljubljana}},
        {"k", CallEnd::Fault, {kranj}},
        {"Ljubljana", CallEnd::Fault, {}},
        {"\"*)(-: ^", {}, {koper, kranj, ljubljana}}, // no words: no text filter
        {"NOT kranj OR", {}, {}},                     // words only, never query syntax
        {"nikjer", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ids(store.page({QString::fromUtf8(c.text), c.end}, 0, 10)), c.found);
    }
    // Keyset pages of a search.
    EXPECT_EQ(ids(store.page({QStringLiteral("posl"), {}}, koper, 10)), (QList<qint64>{kranj, ljubljana}));
}

TEST_F(HistoryStoreTest, DeleteAndClearRemoveCallsAndTheirWords) {
    HistoryStore store(file());
    const qint64 first = store.record(sampleCall(CallEnd::Answer, QStringLiteral("Celje")));
    // Both calls hold the same word, so the search after the removal shows whether only the first
    // one's entry left the index.
    const qint64 second = store.record(sampleCall(CallEnd::Answer, QStringLiteral("Celje")));
    EXPECT_TRUE(store.remove(first));
    // Removing an id that is already gone is no error; the result just says that nothing was
    // deleted.
    EXPECT_FALSE(store.remove(first));
    EXPECT_FALSE(store.call(first));
    EXPECT_EQ(ids(store.page({QStringLiteral("Celje"), {}}, 0, 10)), QList<qint64>{second});
    store.clear();
    EXPECT_TRUE(store.page({}, 0, 10).isEmpty());
    // The plain list and the word search are asked separately, because a word left behind in the
    // index would not show in the list.
    EXPECT_TRUE(store.page({QStringLiteral("Celje"), {}}, 0, 10).isEmpty());
    // Ids are never given again, so an id printed once names one call for good.
    EXPECT_GT(store.record(sampleCall(CallEnd::Answer)), second);

    SqliteConnection db(file());
    // An insert that names the table itself as its column is a command to SQLite's full-text
    // index, not a new row: the index checks itself, and the statement fails if it finds a fault.
    SqliteStatement check(db, "INSERT INTO call_text(call_text) VALUES('integrity-check')");
    EXPECT_NO_THROW(check.run()); // the index holds no words of removed calls
}

TEST_F(HistoryStoreTest, TheCapLetsTheOldestCallsGo) {
    constexpr qint64 kCap = 256 * 1024;
    HistoryStore store(file(), {kCap, 5000});
    QList<qint64> recorded;
    // The cap is 262,144 bytes. Random filler of 10,000 bytes hardly goes below 5,900 when
    // compressed, so 60 calls need more than 350,000 and some have to go. The size is checked
    // after each call, not just at the end.
    for (int i = 0; i < 60; ++i) {
        recorded << store.record(sampleCall(CallEnd::Answer, QStringLiteral("Ptuj"), 10'000));
        EXPECT_LE(store.usedBytes(), kCap) << "after call " << i;
    }
    const QList<qint64> kept = ids(store.page({}, 0, 100));
    // The lower bound catches a store that throws away far more than it must, the upper one proves
    // that the cap was reached at all.
    ASSERT_GE(kept.size(), 10);
    ASSERT_LT(kept.size(), 60);
    // The newest calls, every one of them, and none older.
    EXPECT_EQ(kept, QList<qint64>(recorded.crbegin(), recorded.crbegin() + kept.size()));
    // The word search has to return the same calls as the list, so the words of dropped calls must
    // be gone and those of kept calls still there.
    EXPECT_EQ(ids(store.page({QStringLiteral("Ptuj"), {}}, 0, 100)), kept);
}

TEST_F(HistoryStoreTest, ACallWhoseTextsAlonePassTheCapIsKeptWithoutThem) {
    constexpr qint64 kCap = 64 * 1024;
    HistoryStore store(file(), {kCap, 5000});
    // Recorded first, this is the oldest call and so the one to go if the store tried to make room
    // for the large one.
    const qint64 small = store.record(sampleCall(CallEnd::Answer, QStringLiteral("Bled")));
    // The filler alone takes about 119,000 bytes compressed, nearly twice the cap of 65,536, so
    // removing other calls could not make it fit.
    const service::CallRecord large = sampleCall(CallEnd::Answer, QStringLiteral("Bohinj"), 200'000);
    const qint64 id = store.record(large);
    const std::optional<HistoryCall> kept = store.call(id);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->entry.bodiesKept);
    // The size still tells how long the answer was, although its text is not there.
    EXPECT_EQ(kept->entry.answerSize, large.responseDocument.size());
    EXPECT_TRUE(kept->responseDocument.isEmpty());
    EXPECT_TRUE(kept->requestText.isEmpty());
    EXPECT_TRUE(store.call(small)) << "a call without texts takes no room from the others";
    // A call without texts must be deletable like any other, with remove reporting that it found
    // it.
    EXPECT_TRUE(store.remove(id));
}

// A file written by each earlier format, with a call in it, opens with the call found by a word of
// its answer.
TEST_F(HistoryStoreTest, EveryEarlierFormatIsBroughtUpToDate) {
    // The current format is left out, as there is nothing to upgrade. Each format gets a file of
    // its own, so no round sees what another one left.
    for (int format = 0; format < currentFormat(); ++format) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("format%1.history").arg(format));
        {
            SqliteConnection db(path);
            db.execute("BEGIN");
            // The upgrade steps themselves build the old file by stopping at `format`, so a newly
            // added format is covered by this loop without a stored sample file.
            upgradeFormat(db, 0, format);
            if (format >= 1) { // the calls as the first format holds them
                const QByteArray answer = "<Response>Velenje</Response>";
                CallBodies bodies;
                bodies.parts[size_t(CallPart::Request)] = "<Q/>";
                bodies.parts[size_t(CallPart::Answer)] = answer;
                // With no column list, the insert has to give a value for each column of calls. A
                // format that adds a column there needs its own insert here.
                SqliteStatement(db,
                                "INSERT INTO calls VALUES(7, 1700000000000, 12, 'http://h/x', 0, 'Poljubno',"
                                " 'fault', 'No such customer', 10, 20, 27, 1, 300)")
                    .run();
                // Id 7 ties the three tables together: the call, its compressed texts and its
                // words in the index.
                SqliteStatement(db, "INSERT INTO bodies VALUES(7, ?1)")
                    .bindBlob(1, *bodies.compress(1 << 20))
                    .run();
                // The file of format 1 gets no words here, so the search below finds its call only
                // if the upgrade builds the index from the stored texts.
                if (format >= 2) // and in the word index
                    SqliteStatement(db, "INSERT INTO call_text(rowid, text) VALUES(7, ?1)")
                        .bindUtf8(1, indexedText(QStringLiteral("http://h/x"), QStringLiteral("Poljubno"),
                                                 "<Q/>", answer))
                        .run();
            }
            db.execute("COMMIT");
        }
        // The store has to be opened before the version is read: opening it is what brings the
        // file up to date.
        HistoryStore store(path);
        SqliteConnection db(path);
        SqliteStatement version(db, "PRAGMA user_version");
        ASSERT_TRUE(version.step());
        EXPECT_EQ(version.integer(0), currentFormat());
        const QList<qint64> found = ids(store.page({QStringLiteral("velenje"), {}}, 0, 10));
        // Format 0 was given no call, so there the search must work on the upgraded file and find
        // nothing.
        EXPECT_EQ(found, format >= 1 ? QList<qint64>{7} : QList<qint64>{});
        if (format >= 1) {
            const std::optional<HistoryCall> call = store.call(7);
            ASSERT_TRUE(call);
            EXPECT_EQ(call->responseDocument, QByteArray("<Response>Velenje</Response>"));
            EXPECT_EQ(call->entry.end, CallEnd::Fault);
            EXPECT_EQ(call->entry.message, QStringLiteral("No such customer"));
            EXPECT_EQ(call->entry.address, QStringLiteral("http://h/x"));
            EXPECT_EQ(call->entry.page, QStringLiteral("Poljubno"));
            // Call 7 is the only one, so the table is empty after this. A plain SQLite rowid would
            // begin again at 1, while the next id has to be above 7.
            EXPECT_TRUE(store.remove(7));
            EXPECT_GT(store.record(sampleCall(CallEnd::Answer)), 7) << "an id is never given twice";
        }
    }
}

} // namespace

namespace {

// Once the file holds enough calls, later ones are compressed with a dictionary trained on them:
// every call still reads back as it was sent, through any connection, and can be deleted.
TEST_F(HistoryStoreTest, LaterCallsAreCompressedWithADictionaryOfTheFilesOwnCalls) {
    QList<service::CallRecord> sent;
    // This list hides the fixture's `ids` helper inside the test. Its entries line up with `sent`,
    // so ids[i] has to be the id of sent[i].
    QList<qint64> ids;
    {
        HistoryStore store(file());
        // Eight batches of 50 make 400 calls, recorded through one store that is destroyed before
        // the file is looked at.
        for (int batch = 0; batch < 8; ++batch) {
            QList<service::CallRecord> calls;
            for (int i = 0; i < 50; ++i)
                calls << sampleCall(i % 7 ? CallEnd::Answer : CallEnd::Fault,
                                    QStringLiteral("Trbovlje %1").arg(i));
            ids += store.recordAll(calls);
            sent += calls;
        }
    }
    SqliteConnection db(file());
    // The frames are read straight from the table, since a call read through the store comes back
    // the same with or without a dictionary.
    SqliteStatement frames(db, "SELECT frame FROM bodies WHERE id IN (?1, ?2)");
    frames.bind(1, ids.first()).bind(2, ids.last());
    ASSERT_TRUE(frames.step());
    // Zero is what zstd reports for a frame that names no dictionary.
    EXPECT_EQ(frameDictionary(frames.blob(0)), 0u) << "the first calls are compressed without one";
    ASSERT_TRUE(frames.step());
    EXPECT_NE(frameDictionary(frames.blob(0)), 0u) << "the last ones with the dictionary";

    // The store that did the compressing is gone, so this one has to get the dictionary from the
    // file.
    HistoryStore store(file());
    // These are the very first call, the last of the sixth batch, the first of the eighth and the
    // last of all, spread over early and late recordings.
    for (const qsizetype i : {qsizetype(0), qsizetype(299), qsizetype(350), sent.size() - 1}) {
        SCOPED_TRACE(i);
        const std::optional<HistoryCall> call = store.call(ids[i]);
        ASSERT_TRUE(call);
        EXPECT_EQ(call->requestText, sent[i].requestText);
        EXPECT_EQ(call->requestEnvelope, sent[i].requestEnvelope.view().toByteArray());
        EXPECT_EQ(call->responseEnvelope, sent[i].responseEnvelope.view().toByteArray());
        EXPECT_EQ(call->responseDocument, sent[i].responseDocument);
    }
    EXPECT_TRUE(store.remove(ids.last()));
    // The word is in each answer, so 399 of the 400 calls must be found; the page limit of 1000
    // cuts none of them off.
    EXPECT_EQ(store.page({QStringLiteral("Trbovlje"), {}}, 0, 1000).size(), sent.size() - 1);
}

} // namespace
