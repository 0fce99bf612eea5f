// The settings file read and written whole: the same bytes as writing value by value, names with
// letters outside ASCII, text from windows-1250 machines, and a save killed at any moment.
#include "platform/ini/ProfileDocument.h"
#include "platform/core/Exception.h"
#include "platform/ini/ProfileFile.h"
#include "support/QtPrinting.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using qev::ini::ProfileDocument;
using qev::ini::ProfileFile;
using qev::test::readFile;
using qev::test::writeFile;

namespace {

const QString kDefault = QStringLiteral("<default>");

struct Write {
    QString section;
    QString key;
    QString value;
};

// The bytes that the writes leave when made one at a time on the file.
QByteArray oneAtATime(const QString& path, const std::vector<Write>& writes) {
    for (const Write& w : writes)
        ProfileFile(path).writeString(w.section, w.key, w.value);
    return readFile(path);
}

QByteArray batched(const QString& path, const std::vector<Write>& writes) {
    ProfileDocument document = ProfileDocument::read(path);
    for (const Write& w : writes)
        EXPECT_TRUE(document.writeString(w.section, w.key, w.value));
    document.save(path);
    return readFile(path);
}

struct StartCase {
    const char* name;
    std::optional<QByteArray> file; // nothing: no file yet
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class BatchedSave : public ::testing::TestWithParam<StartCase> {};

// What a save of the window writes, and then some: keys of every kind of place, in Parts' order.
const std::vector<Write> kSaveWrites = {
    {"SETUP", "ServerCall", "http://localhost:1024/soap/DUvoRuvozu"},
    {"SETUP", "RequestPageIndex", "2"},
    {"SETUP", "SchemaFile", "/home/t/OrderRequest.xsd"},
    {"FRMMAIN", "Left", "58"},
    {"FRMMAIN", "WindowState", "0"},
    {"TSCUSTOM", "mCustom", "a+b%0D%0Ac%26d"},
    {"TSORDER", "edtOrder_Number", " padded "},
    {"TSORDER", "edtOrder_Lines", "x\r\n[SETUP]\r\nServerCall=evil"},
    {"TSORDER", "edtOrder_Due", "45000"},
    {"TSORDER", "edtOrder_Due#Checked", "1"},
    {"tsorder", "EDTORDER_NUMBER", "again"},
    {"TSNAROČILO", "edtNaročilo_Čas-od.x", QString::fromUtf8("čšž")},
    {"TSQUERY", "edtQuery_Customer", ""},
    {"SETUP", "XSLFile", "/opt/q/qevportal.xslt"},
};

TEST_P(BatchedSave, GivesTheBytesOfValueAtATimeWrites) {
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one.boot"));
    const QString all = dir.filePath(QStringLiteral("all.boot"));
    if (GetParam().file) {
        writeFile(one, *GetParam().file);
        writeFile(all, *GetParam().file);
    }
    const QByteArray expected = oneAtATime(one, kSaveWrites);
    EXPECT_EQ(batched(all, kSaveWrites), expected);
    // And the result reads back every value written last.
    const ProfileDocument back = ProfileDocument::read(all);
    EXPECT_EQ(back.readString(u"TSORDER", u"edtOrder_Number", kDefault), "again");
    EXPECT_EQ(back.readString(u"tsnaročilo", u"EDTNAROČILO_čAS-OD.X", kDefault), QString::fromUtf8("čšž"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BatchedSave,
    ::testing::Values(
        StartCase{"NoFile", std::nullopt}, StartCase{"Empty", QByteArray("")},
        StartCase{"ByteOrderMarkOnly", QByteArray("\xEF\xBB\xBF")},
        StartCase{"SectionWithoutBreak", QByteArray("[TSORDER]")},
        StartCase{"KeyWithoutFinalBreak", QByteArray("[SETUP]\r\nServerCall=old")},
        StartCase{"OtherSectionsAndStaleKeys",
                  QByteArray("; written by hand\r\n"
                             "[OTHER]\r\nkeep=1\r\n\r\n"
                             "[SETUP]\r\nServerCall=http://old/\r\nGone=stale\r\n"
                             "[TSORDER]\r\nedtOrder_Removed=stale\r\n;comment\r\n\r\n\r\n"
                             "[TSGONE]\r\nedtGone_X=stale\r\n")},
        StartCase{"LineFeedsOnly", QByteArray("[frmmain]\nleft=1\n\n[tsorder]\n  EDTORDER_DUE = 1 \n")},
        StartCase{"DuplicateSectionsAndKeys",
                  QByteArray("[TSORDER]\r\nedtOrder_Number=1\r\nEDTORDER_NUMBER=2\r\n"
                             "[SETUP]\r\n[tsOrder]\r\nedtOrder_Lines=second\r\n")},
        StartCase{"KeysBeforeAnySectionAndJunk",
                  QByteArray("ServerCall=none\r\njunk\r\n=x\r\n[SETUP\r\nLeft=3\r\n]\r\n[FRMMAIN]x\r\n")},
        StartCase{"ByteOrderMarkAndWindows1250",
                  QByteArray("\xEF\xBB\xBF[TSORDER]\r\nedtOrder_Ime=\xe8\x9a\x9e\r\n[TSNARO\xc8ILO]\r\n"
                             "edtNaro\xe8ilo_\xc8"
                             "as-od.x=old\r\n")},
        StartCase{"BareCarriageReturns", QByteArray("[SETUP]\rServerCall=x\r[TSCUSTOM]\r\r")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchedSaveRandom, ManyWritesOfEveryKindGiveTheSameBytes) {
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one.boot"));
    const QString all = dir.filePath(QStringLiteral("all.boot"));
    const QByteArray start = "[A]\n\nk1=0\n\n[b]\n;x\n[C]\r\nk2=1\n[a]\nk3=dup\n";
    writeFile(one, start);
    writeFile(all, start);
    std::mt19937 random(20261216);
    const QStringList sections{"A", "a", "B", "C", "D", "E", "Č", "č"};
    const QStringList keys{"k1", "K1", "k2", "k3", "k4", "ž", "Ž", "k-5.x"};
    const QStringList values{"", "v", " q ", "\"", "a\r\nb", "č"};
    std::vector<Write> writes;
    for (int i = 0; i < 120; ++i)
        writes.push_back({sections[int(random() % sections.size())], keys[int(random() % keys.size())],
                          values[int(random() % values.size())] + QString::number(i % 7)});
    EXPECT_EQ(batched(all, writes), oneAtATime(one, writes));
}

// ---- names --------------------------------------------------------------------------------

struct NameCase {
    const char* stored;
    const char* asked;
    bool found;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.stored << " / " << c.asked;
}

class NonAsciiNames : public ::testing::TestWithParam<NameCase> {};

// Field names of a Slovenian schema may hold letters outside ASCII, "-" and ".": they compare without
// regard to case as the letters they are (simple Unicode case folding), in sections and keys alike.
TEST_P(NonAsciiNames, CompareWithoutRegardToCase) {
    const QString stored = QString::fromUtf8(GetParam().stored);
    const QString asked = QString::fromUtf8(GetParam().asked);
    ProfileDocument document(("[TS" + stored + "]\r\n" + stored + "=1\r\n").toUtf8());
    EXPECT_EQ(document.readString(QStringLiteral("ts") + asked, asked, kDefault),
              GetParam().found ? QStringLiteral("1") : kDefault);
    // A write meets the stored key in place and keeps its spelling, or adds the asked one.
    ASSERT_TRUE(document.writeString(QStringLiteral("TS") + asked, asked, QStringLiteral("2")));
    const QByteArray expected =
        GetParam().found
            ? ("[TS" + stored + "]\r\n" + stored + "=2\r\n").toUtf8()
            : ("[TS" + stored + "]\r\n" + stored + "=1\r\n[TS" + asked + "]\r\n" + asked + "=2\r\n").toUtf8();
    EXPECT_EQ(document.bytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NonAsciiNames,
                         ::testing::Values(NameCase{"edtNaročilo_Čas", "EDTNAROČILO_čAS", true},
                                           NameCase{"edtZahteva_Šifra-Ž.1", "edtzahteva_šIFRA-ž.1", true},
                                           NameCase{"edtΣ", "edtς", true}, NameCase{"edtǅ", "edtǆ", true},
                                           NameCase{"edtč", "edtc", false}, NameCase{"edtß", "edtSS", false},
                                           NameCase{"edtA-b", "edtA.b", false}));

// ---- text of windows-1250 machines ---------------------------------------------------------

TEST(Windows1250, NamesAndValuesThatAreNoUtf8ReadAsWindows1250AndStayAsTheyAre) {
    const QByteArray file = "[TSORDER]\r\n"
                            "edtOrder_Ime=\xe8\x9a\x9e \x8a\r\n" // windows-1250
                            "edtOrder_Utf8=\xc4\x8d\xc5\xa1\r\n" // UTF-8
                            "edtNaro\xe8ilo=\xc4\x8d\r\n"        // name windows-1250, value UTF-8
                            "edtOrder_Quoted=\" \xe8\\r\\n\"\r\n";
    ProfileDocument document(file);
    EXPECT_EQ(document.readString(u"TSORDER", u"edtOrder_Ime", kDefault), QString::fromUtf8("čšž Š"));
    EXPECT_EQ(document.readString(u"TSORDER", u"edtOrder_Utf8", kDefault), QString::fromUtf8("čš"));
    EXPECT_EQ(document.readString(u"TSORDER", QString::fromUtf8("EDTNAROČILO"), kDefault),
              QString::fromUtf8("č"));
    EXPECT_EQ(document.readString(u"TSORDER", u"edtOrder_Quoted", kDefault), QString::fromUtf8(" č\r\n"));
    // Writing one value changes that value's bytes only, and writes it as UTF-8.
    ASSERT_TRUE(document.writeString(u"TSORDER", u"edtOrder_Utf8", QString::fromUtf8("ž")));
    QByteArray expected = file;
    expected.replace("edtOrder_Utf8=\xc4\x8d\xc5\xa1", "edtOrder_Utf8=\xc5\xbe");
    EXPECT_EQ(document.bytes(), expected);
}

// ---- files ---------------------------------------------------------------------------------

TEST(ProfileDocumentFiles, AFileThatCannotBeReadIsNeverReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.boot"));
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    ProfileDocument document = ProfileDocument::read(path);
    EXPECT_EQ(document.readString(u"A", u"k", kDefault), kDefault);
    ASSERT_TRUE(document.writeString(u"A", u"k", QStringLiteral("1")));
    EXPECT_THROW(document.save(path), qev::Exception);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// A child saves two large documents by turns without end; killed at a random moment, it leaves the
// one or the other whole, never a mix, a cut or nothing.
TEST(ProfileDocumentFiles, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.boot"));
    ProfileDocument first;
    ProfileDocument second;
    for (int i = 0; i < 12000; ++i) {
        const QString section = QStringLiteral("TSREQUEST%1").arg(i / 40);
        const QString key = QStringLiteral("edtRequest%1_F%2").arg(i / 40).arg(i % 40);
        ASSERT_TRUE(first.writeString(section, key, QStringLiteral("first value %1").arg(i)));
        ASSERT_TRUE(
            second.writeString(section, key, QStringLiteral("second, somewhat longer value %1").arg(i)));
    }
    const QByteArray a = first.bytes();
    const QByteArray b = second.bytes();
    first.save(path);

    std::mt19937 random(4242);
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int n = 0;; ++n) {
                try {
                    (n % 2 ? first : second).save(path);
                } catch (...) {
                    ::_exit(1);
                }
            }
        }
        ::usleep(useconds_t(1000 + random() % 40000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself";
        const QByteArray now = readFile(path);
        EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
    // What the killed saves left beside the file goes with the next save.
    first.save(path);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"x.boot"});
}

// Only files named as the saves of this very file name their temporary files go, and only those that
// no running save holds.
TEST(ProfileDocumentFiles, ASaveRemovesTheTemporaryFilesOfKilledSavesAndNothingElse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.boot"));
    const auto at = [&dir](const char* name) {
        return dir.filePath(QString::fromUtf8(name));
    };
    const char* const abandoned[] = {".x.boot.tmp-0", ".x.boot.tmp-k2j9", ".x.boot.tmp-3w5e11264sgsf"};
    const char* const kept[] = {
        ".x.boot.tmp-",     ".x.boot.tmp-K2J9", ".x.boot.tmp-k2j9.bak",       ".x.boot.tmp-k-2",
        ".y.boot.tmp-k2j9", "x.boot.tmp-k2j9",  ".x.boot.tmp-3w5e11264sgsf0", ".xx.boot.tmp-k2j9",
        ".x.boot.tmp-live1"};
    for (const char* name : abandoned)
        writeFile(at(name), "left by a killed save\n");
    for (const char* name : kept)
        writeFile(at(name), "not ours to remove\n");
    // A folder, a link and a pipe of the same naming are no files of a save.
    ASSERT_TRUE(QDir().mkpath(at(".x.boot.tmp-dir1")));
    ASSERT_TRUE(QFile::link(at(".y.boot.tmp-k2j9"), at(".x.boot.tmp-link1")));
    ASSERT_EQ(::mkfifo(at(".x.boot.tmp-fifo1").toUtf8().constData(), 0600), 0);
    // A save that is still writing holds its file locked.
    const int live = ::open(at(".x.boot.tmp-live1").toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    ProfileDocument document;
    ASSERT_TRUE(document.writeString(u"A", u"k", QStringLiteral("1")));
    document.save(path);
    EXPECT_EQ(readFile(path), "[A]\r\nk=1\r\n");
    for (const char* name : abandoned)
        EXPECT_FALSE(QFileInfo::exists(at(name))) << name;
    for (const char* name : kept)
        EXPECT_TRUE(QFileInfo::exists(at(name))) << name;
    EXPECT_TRUE(QFileInfo(at(".x.boot.tmp-dir1")).isDir());
    EXPECT_TRUE(QFileInfo(at(".x.boot.tmp-link1")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(at(".x.boot.tmp-fifo1")));

    // Once its save is gone, its file is one more left behind.
    ::close(live);
    document.save(path);
    EXPECT_FALSE(QFileInfo::exists(at(".x.boot.tmp-live1")));
    EXPECT_TRUE(QFileInfo::exists(at(".y.boot.tmp-k2j9")));
}

} // namespace
