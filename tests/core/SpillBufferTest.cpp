// A stream that moves into an unnamed temporary file past a size: the same bytes whichever way they
// are held, nothing left in the temporary folder, and a map whose pages can be let go.
#include "platform/core/SpillBuffer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace qev;

namespace {

// Points the temporary folder elsewhere for the life of the object.
class TempFolder {
public:
    explicit TempFolder(const QByteArray& path)
        : old_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", path);
    }
    ~TempFolder() {
        if (had_)
            qputenv("TMPDIR", old_);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray old_;
    bool had_;
};

QByteArray sample(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    return bytes;
}

// Written in uneven pieces, as a transport writes what arrives.
void writeInPieces(SpillBuffer& buffer, const QByteArray& bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n = std::min<qsizetype>(bytes.size() - at, 16381 + at % 1000);
        ASSERT_EQ(buffer.write(bytes.constData() + at, n), n);
        at += n;
    }
}

struct HoldCase {
    const char* name;
    qsizetype size;
    bool spilled;
};

class SpillBufferHolds : public ::testing::TestWithParam<HoldCase> {};

TEST_P(SpillBufferHolds, TheBytesWrittenWhereverTheyAreHeld) {
    const HoldCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const TempFolder temp(QFile::encodeName(folder.path()));
    SpillBuffer buffer(64 * 1024);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    QByteArray expected = sample(c.size);
    writeInPieces(buffer, expected);
    // A write inside what is held replaces those bytes.
    ASSERT_TRUE(buffer.seek(5));
    ASSERT_EQ(buffer.write("XYZ"), 3);
    expected.replace(5, 3, "XYZ");
    EXPECT_EQ(buffer.isSpilled(), c.spilled);
    EXPECT_EQ(buffer.size(), expected.size());
    // Spilled or not, nothing is left by name in the temporary folder.
    EXPECT_TRUE(
        QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());

    ASSERT_TRUE(buffer.seek(0));
    EXPECT_TRUE(buffer.readAll() == expected);
    const SharedBytes shared = buffer.shared();
    EXPECT_EQ(shared.isMapped(), c.spilled);
    EXPECT_TRUE(shared.view() == expected);
    // What is handed over no longer changes.
    EXPECT_EQ(buffer.write("more"), -1);
    EXPECT_TRUE(buffer.shared().view() == expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SpillBufferHolds,
                         ::testing::Values(HoldCase{"Small", 1000, false},
                                           HoldCase{"AtTheLimit", 64 * 1024, false},
                                           HoldCase{"PastTheLimit", 64 * 1024 + 1, true},
                                           HoldCase{"Large", 3 * 1024 * 1024 + 17, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpillBufferTest, WithoutAUsableTemporaryFolderTheBytesStayInMemory) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString notAFolder = folder.filePath(QStringLiteral("file"));
    test::writeFile(notAFolder, "x");
    for (const QString& path : {folder.filePath(QStringLiteral("missing")), notAFolder}) {
        SCOPED_TRACE(path.toStdString());
        const TempFolder temp(QFile::encodeName(path));
        SpillBuffer buffer(1024);
        ASSERT_TRUE(buffer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        const QByteArray expected = sample(100000);
        writeInPieces(buffer, expected);
        EXPECT_FALSE(buffer.isSpilled());
        EXPECT_FALSE(buffer.shared().isMapped());
        EXPECT_TRUE(buffer.shared().view() == expected);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
    }
}

// A file that cannot grow (a full disk; here a limit on the size of files the process writes)
// costs memory, not bytes: what the file held is read back and the stream goes on in memory.
TEST(SpillBufferTest, AFileThatCannotGrowMovesBackIntoMemory) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1024 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    SpillBuffer buffer(64 * 1024);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    const QByteArray expected = sample(3 * 1024 * 1024);
    writeInPieces(buffer, expected);
    const bool spilledAtTheEnd = buffer.isSpilled();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(spilledAtTheEnd);
    EXPECT_TRUE(buffer.shared().view() == expected);
}

TEST(SpillBufferTest, AMapLetsGoOfItsPagesAndReadsThemAgain) {
    SpillBuffer buffer(1024);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    const QByteArray expected = sample(4 * 1024 * 1024);
    writeInPieces(buffer, expected);
    const SharedBytes shared = buffer.shared();
    ASSERT_TRUE(shared.isMapped());
    const void* map = shared.constData();
    ASSERT_TRUE(shared.view() == expected); // reads every page
    EXPECT_GE(test::residentBytesOfMap(map), expected.size() - 4096);

    shared.releasePages(0, shared.size());
    EXPECT_LE(test::residentBytesOfMap(map), 4096);
    EXPECT_TRUE(shared.view() == expected);

    // Only whole pages inside the range go.
    shared.releasePages(1, shared.size() / 2);
    const qint64 half = test::residentBytesOfMap(map);
    EXPECT_GE(half, expected.size() / 2 - 8192);
    EXPECT_LE(half, expected.size() / 2 + 8192);
}

TEST(SpillBufferTest, TheMapOutlivesTheStream) {
    const QByteArray expected = sample(200000);
    SharedBytes shared;
    {
        SpillBuffer buffer(1024);
        ASSERT_TRUE(buffer.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        writeInPieces(buffer, expected);
        shared = buffer.shared();
    }
    ASSERT_TRUE(shared.isMapped());
    EXPECT_TRUE(shared.view() == expected);
}

} // namespace
