// Several processes on one history file: two recording at once both land, and a process killed at
// any point while recording leaves a sound file that lost nothing but the call being recorded.
#include "history/ForkedChild.h"
#include "history/HistoryCalls.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace qev;
using namespace qev::history;
using service::CallEnd;
using test::ForkedChild;
using test::sampleCall;
using test::writeLine;

namespace {

QString singleText(const QString& path, const char* sql) {
    SqliteConnection db(path);
    SqliteStatement statement(db, sql);
    return statement.step() ? statement.text(0) : QString();
}

// Every id of the store, read page by page.
QSet<qint64> storedIds(HistoryStore& store) {
    QSet<qint64> ids;
    qint64 before = 0;
    for (QList<HistoryEntry> page; !(page = store.page({}, before, 500)).isEmpty(); before = page.last().id)
        for (const HistoryEntry& entry : page)
            ids << entry.id;
    return ids;
}

TEST(HistoryProcessesTest, TwoProcessesRecordingAtOnceBothLand) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qevtester.history"));
    constexpr int kCalls = 120;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<std::unique_ptr<ForkedChild>> children;
    for (const char* word : {"Alpha", "Beta"}) {
        children.push_back(std::make_unique<ForkedChild>([&, word](int out) {
            ::close(start[1]);
            char go;
            (void)::read(start[0], &go, 1); // both begin together, when the parent closes the pipe
            try {
                HistoryStore store(path);
                for (int i = 0; i < kCalls; ++i)
                    store.record(sampleCall(CallEnd::Answer, QString::fromLatin1(word), 2000));
            } catch (const std::exception& e) {
                writeLine(out, e.what());
                return 1;
            }
            return 0;
        }));
    }
    ::close(start[0]);
    ::close(start[1]);
    for (auto& child : children) {
        const std::optional<QByteArray> failure = child->readLine();
        EXPECT_FALSE(failure) << failure->constData();
        EXPECT_EQ(child->wait(), 0);
    }
    HistoryStore store(path);
    EXPECT_EQ(store.page({QStringLiteral("Alpha"), {}}, 0, 1000).size(), kCalls);
    EXPECT_EQ(store.page({QStringLiteral("Beta"), {}}, 0, 1000).size(), kCalls);
    EXPECT_EQ(singleText(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

// The child reports each id once its call has landed; it is killed after a chosen number of them,
// which falls at a different point of its work each time.
TEST(HistoryProcessesTest, AProcessKilledWhileRecordingLosesAtMostThatCall) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qevtester.history"));
    QSet<qint64> reported;
    for (const int killAfter : {1, 4, 9, 17, 30}) {
        SCOPED_TRACE(killAfter);
        ForkedChild child([&](int out) {
            try {
                HistoryStore store(path);
                for (int i = 0;; ++i)
                    writeLine(out,
                              QByteArray::number(store.record(sampleCall(
                                  i % 2 ? CallEnd::Answer : CallEnd::Failure, "Kamnik", 20'000 + i * 97))));
            } catch (const std::exception& e) {
                writeLine(out, QByteArray("failed: ") + e.what());
            }
            return 1;
        });
        for (int i = 0; i < killAfter; ++i) {
            const std::optional<QByteArray> line = child.readLine();
            ASSERT_TRUE(line);
            bool number = false;
            reported << line->toLongLong(&number);
            ASSERT_TRUE(number) << line->constData();
        }
        child.kill();
        // What it reported before it died, still in the pipe.
        while (const std::optional<QByteArray> line = child.readLine())
            reported << line->toLongLong();
        EXPECT_EQ(child.wait(), -1);

        EXPECT_EQ(singleText(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
        HistoryStore store(path);
        const QSet<qint64> stored = storedIds(store);
        for (const qint64 id : reported) {
            const std::optional<HistoryCall> call = store.call(id);
            ASSERT_TRUE(call) << "call " << id << " was lost";
            EXPECT_TRUE(call->responseDocument.contains("Kamnik"));
        }
        EXPECT_LE((stored - reported).size(), 1) << "more than the call being recorded landed unreported";
        reported = stored; // a call that landed unreported counts from now on
        SqliteConnection db(path);
        EXPECT_NO_THROW(
            SqliteStatement(db, "INSERT INTO call_text(call_text) VALUES('integrity-check')").run());
    }
}

} // namespace
