// A history file that cannot be used: said once, left as it was, and the calls handed over go on
// being accepted without waiting.
#include "history/ForkedChild.h"
#include "history/HistoryCalls.h"
#include "history/HistoryRecorder.h"
#include "history/Sqlite.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

using namespace qev;
using namespace qev::history;
using service::CallEnd;
using test::ForkedChild;
using test::readFile;
using test::sampleCall;
using test::writeFile;
using test::writeLine;

namespace {

// What a recorder said while recording `calls` calls into `path`.
QStringList recordAndListen(const QString& path, int calls, qsizetype filler = 30'000) {
    const HistoryOptions options{kDefaultHistoryCap, 0}; // a lock is not waited for
    std::mutex mutex;
    QStringList said;
    {
        // The inner block destroys the recorder before `said` is returned. Its callback refers to
        // the mutex and the list, so both are declared outside and outlive it.
        HistoryRecorder recorder(path, options,
                                 {[&](const QString& message) {
                                      const std::lock_guard lock(mutex);
                                      said << message;
                                  },
                                  {}});
        for (int i = 0; i < calls; ++i)
            recorder.record(sampleCall(CallEnd::Answer, QStringLiteral("Izola"), filler));
        // The messages are complete only when the calls handed over have been dealt with; without
        // this wait a late one could be missed.
        recorder.waitUntilIdle();
    }
    return said;
}

// Fills a sound history file. The store goes out of scope on return, so a case can then overwrite,
// lock or compare the file with no connection of this helper still on it.
void makeStore(const QString& path, int calls) {
    HistoryStore store(path);
    for (int i = 0; i < calls; ++i)
        store.record(sampleCall(CallEnd::Answer, QStringLiteral("Piran"), 5000));
}

// A common base with a virtual destructor: a case can hand back any object through one pointer
// type, and resetting that pointer ends the state the object keeps.
struct Held {
    virtual ~Held() = default;
};
struct HeldConnection : Held {
    // The transaction is never committed, so its lock lasts as long as the connection, which is as
    // long as this object lives.
    explicit HeldConnection(const QString& path) : db(path) { db.execute("BEGIN EXCLUSIVE"); }
    SqliteConnection db;
};

TEST(HistoryFailureTest, AStoreThatCannotBeWrittenIsSaidOnceAndLeftAsItWas) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        // Makes the file; may hand back what keeps it in its state while the recorder runs.
        std::function<std::unique_ptr<Held>(const QString& path)> prepare;
        const char* said;
    };
    const Case cases[] = {
        {"not a database",
         [](const QString& path) {
             writeFile(path, QByteArray(8192, 'x'));
             return nullptr;
         },
         "is not a history file"},
        {"another program's database",
         [](const QString& path) {
             SqliteConnection(path).execute(
                 "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine')");
             return nullptr;
         },
         "is not a history file"},
        {"a newer format",
         [](const QString& path) {
             makeStore(path, 2);
             // The two calls in the file are sound; the format number alone has to turn it away.
             SqliteConnection(path).execute("PRAGMA user_version = 99");
             return nullptr;
         },
         "was written by a newer version of qevtester (format 99; this one reads up to "},
        {"damaged",
         [](const QString& path) {
             makeStore(path, 40);
             QByteArray bytes = readFile(path);
             // The first page carries SQLite's header, so the file still passes for a database and
             // the damage lies deeper. The pattern depends on the offset: byte 4096 becomes 7,
             // byte 4097 becomes 38.
             for (qsizetype i = 4096; i < bytes.size(); ++i) // every page but the first
                 bytes[i] = static_cast<char>(i * 31 + 7);
             writeFile(path, bytes);
             return nullptr;
         },
         "is damaged"},
        {"locked by another program",
         [](const QString& path) -> std::unique_ptr<Held> {
             makeStore(path, 1);
             return std::make_unique<HeldConnection>(path);
         },
         "is locked by another program"},
        {"in a folder that is a file",
         [](const QString& path) {
             // The parent folder of `path` becomes a plain file here, which works only because the
             // loop below has removed the folder of that name first.
             writeFile(QFileInfo(path).absolutePath(), "a file");
             return nullptr;
         },
         "cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'-'));
        QDir().mkpath(folder);
        QString path = folder + QStringLiteral("/qevtester.history");
        // The case is picked by its name: only "in a folder that is a file" contains the word, so
        // a new case with "folder" in its name would lose its folder as well.
        if (QString::fromLatin1(c.name).contains(QStringLiteral("folder"))) {
            QDir(folder).removeRecursively();
            path = folder + QStringLiteral("/qevtester.history");
        }
        std::unique_ptr<Held> held = c.prepare(path);
        const QByteArray before = readFile(path);
        // Three calls meet the same obstacle, yet one message is expected, so a recorder that
        // complained for each call would fail here.
        const QStringList said = recordAndListen(path, 3);
        held.reset();
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said[0].contains(QString::fromLatin1(c.said))) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QDir::toNativeSeparators(path))) << said[0].toStdString();
        EXPECT_EQ(readFile(path), before) << "the file was changed";
    }
}

// A history file in a folder its user may not write, and one on a disk that fills up, each in a
// process of its own (the one as an unprivileged user when the tests run as root, the other with a
// file size limit).
TEST(HistoryFailureTest, AReadOnlyFolderOrAFullDiskIsSaidOnce) {
    QTemporaryDir dir;
    // The child may go on as another user, who has to pass through the temporary folder to reach
    // the one under test. Otherwise the outer folder would stop it, not the missing write
    // permission of the inner one.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::ExeOther));
    const QString readOnly = dir.filePath(QStringLiteral("read-only"));
    const QString full = dir.filePath(QStringLiteral("full"));
    QDir().mkpath(readOnly);
    QDir().mkpath(full);
    makeStore(readOnly + QStringLiteral("/qevtester.history"), 2);
    makeStore(full + QStringLiteral("/qevtester.history"), 2);
    // Write permission goes only after makeStore has put its two calls there, since making the
    // file needs it.
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther | QFileDevice::ExeOther));
    struct Case {
        const char* name;
        QString folder;
        std::function<bool()> limit; // in the child, before recording
        const char* said;
    };
    // Root is not held back by permission bits, so a child running as root first becomes an
    // ordinary user. The group changes before the user, because after setuid the process may no
    // longer change its group. A child that is not root passes as it is.
    const Case cases[] = {
        {"read-only folder", readOnly,
         [] { return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); },
         "cannot be written"},
        {"full disk", full,
         [] {
             // A write past the limit raises SIGXFSZ, which ends a process by default. Ignored, it
             // leaves the write to fail with an error that the recorder can report.
             std::signal(SIGXFSZ, SIG_IGN);
             // The limit is 65,536 bytes. The 200,000 filler bytes of one call, drawn from 27
             // symbols, carry about 4.75 bits each, so they need some 119,000 bytes even when
             // compressed.
             const rlimit limit{64 * 1024, 64 * 1024};
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
         },
         "qevtester.history"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.folder + QStringLiteral("/qevtester.history");
        const QByteArray before = readFile(path);
        // The user change and the size limit would stay with the process that sets them, so they
        // are made in a child and the later cases and tests run without them.
        ForkedChild child([&](int out) {
            if (!c.limit()) {
                writeLine(out, "could not set the limit up");
                return 1;
            }
            for (const QString& message : recordAndListen(path, 6, 200'000))
                writeLine(out, message.toUtf8());
            return 0;
        });
        QStringList said;
        // Reading up to the end of the pipe before waiting keeps the child from blocking on a full
        // pipe, and gathers the text that the assertions below print.
        while (const std::optional<QByteArray> line = child.readLine())
            said << QString::fromUtf8(*line);
        ASSERT_EQ(child.wait(), 0) << said.join(u'\n').toStdString();
        ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
        EXPECT_TRUE(said[0].contains(QString::fromLatin1(c.said))) << said[0].toStdString();
        EXPECT_EQ(readFile(path), before) << "the file was changed";
        // Besides having the same bytes, the file must still open and list the two calls of
        // makeStore and none of the child's six.
        HistoryStore store(path);
        EXPECT_EQ(store.page({}, 0, 10).size(), 2);
    }
}

} // namespace
