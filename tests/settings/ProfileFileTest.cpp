// The settings file's reading and writing rules, hand-edited input and failing writes.
#include "platform/ini/ProfileFile.h"
#include "platform/core/Exception.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using qev::ini::ProfileFile;

namespace {

// Bytes of a literal that may hold NUL bytes.
template <std::size_t N> QByteArray raw(const char (&text)[N]) {
    // N counts the terminating NUL that the compiler adds to the literal, hence N - 1. Passing the
    // length matters: built from the pointer alone, a literal that begins with "\0" would give an
    // empty array.
    return QByteArray(text, N - 1);
}

// Passed as the default so that a missing key can be told from a stored empty value, which must
// read as "".
const QString kDefault = QStringLiteral("<default>");

// A file that cannot be opened comes back as empty bytes, so it looks the same as an empty file to
// the caller.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content. A failed ASSERT returns from this helper only and the calling test
// runs on. The QFile closes on return, so the bytes are in the file before the caller goes on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Mixed in as a second base class beside the gtest one. GoogleTest builds a new fixture object for
// each test, so the cases do not see one another's files.
class ProfileFileFixture {
protected:
    // Must stay declared before path, whose initializer calls it. Its destructor removes the
    // folder with what is in it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("qevtester.boot"));

    // What is left in the folder besides the settings file: a failed or finished write leaves nothing.
    QStringList strayFiles() const {
        // Hidden lets names with a leading dot count as well; without it a leftover such as
        // ".qevtester.boot.tmp-0" would go unnoticed.
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("qevtester.boot"));
        return names;
    }
};

// ---- reading ------------------------------------------------------------------------------

struct ReadCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold letters and
    // digits only, as GoogleTest requires.
    const char* name;
    std::optional<QByteArray> file; // nothing: the file does not exist
    const char* section;
    const char* key;
    QString expected;
};

// Prints the name alone; a dump of the members would put the six-megabyte case into the test
// output.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileRead : public ::testing::TestWithParam<ReadCase>, protected ProfileFileFixture {};

TEST_P(ProfileRead, GivesTheValueOrTheDefault) {
    const ReadCase& c = GetParam();
    // An empty array still creates a file; only nullopt leaves the path without one.
    if (c.file)
        writeAll(path, *c.file);
    EXPECT_EQ(ProfileFile(path).readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), kDefault),
              c.expected);
    if (c.file) {
        EXPECT_EQ(readAll(path), *c.file) << "reading changed the file";
    }
}

// Meant for a reader that handles lines in fixed pieces: such a reader would cut the value or take
// its tail for further lines.
const QByteArray kHugeLine = "K=" + QByteArray(6 * 1024 * 1024, 'x') + "\r\n";

// Lookup stops at the first section of the name and at the first key in it: with k=1 under [A] and
// k=3, j=4 under a later [a], k gives "1" and j the default. A "[" opens a section even without
// its "]", so in BrokenLinesAreSkipped the lone "[" takes k=v away from A. Escapes are undone only
// inside a quoted value; elsewhere a backslash is an ordinary character, and a single quote mark
// is a value of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"MissingFile", std::nullopt, "SETUP", "ServerCall", kDefault},
        ReadCase{"PlainValue", "[SETUP]\r\nServerCall=http://localhost:1024/x\r\n", "SETUP", "ServerCall",
                 "http://localhost:1024/x"},
        ReadCase{"NamesIgnoreCase", "[setup]\nSERVERCALL=v\n", "Setup", "serverCall", "v"},
        ReadCase{"BlanksAroundNamesAndValue", "  [ A ]  \n \t k \t=  v a l \t\n", "A", "k", "v a l"},
        ReadCase{"EmptyValueIsNoDefault", "[A]\nk=\n", "A", "k", ""},
        ReadCase{"EqualsInsideValue", "[A]\nk=a=b\n", "A", "k", "a=b"},
        ReadCase{"MissingKey", "[A]\nk=1\n", "A", "j", kDefault},
        ReadCase{"KeyOnlyInOtherSection", "[A]\nk=1\n[B]\nj=2\n", "A", "j", kDefault},
        ReadCase{"SectionTwiceFirstWins", "[A]\nk=1\n[B]\n[a]\nk=3\nj=4\n", "A", "k", "1"},
        ReadCase{"SectionTwiceSecondIgnored", "[A]\nk=1\n[B]\n[a]\nk=3\nj=4\n", "A", "j", kDefault},
        ReadCase{"KeyTwiceFirstWins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        ReadCase{"MissingBracketStillASection", "[A\nk=1\n", "A", "k", "1"},
        ReadCase{"MissingBracketEndsPreviousSection", "[A]\n[B\nk=2\n", "A", "k", kDefault},
        ReadCase{"BrokenLinesAreSkipped", "[A]\njunk line\n=novalue\n]\n[\nk=v\n", "A", "k", kDefault},
        ReadCase{"BrokenLinesBeforeTheSection", "junk\n=x\n[A]\nnoequals\nk=v\n", "A", "k", "v"},
        ReadCase{"BinaryBytes", raw("\0\xff\n[A]\n\x80\xfe\0junk\nk=v\x01w\n"), "A", "k", "v\x01w"},
        ReadCase{"CommentLine", "[A]\n;k=comment\nk=v", "A", "k", "v"},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", "v"},
        ReadCase{"QuotedValue", "[A]\nk=\"  x \\r\\n \\\\ \"\n", "A", "k", "  x \r\n \\ "},
        ReadCase{"BackslashesOutsideQuotesStay", "[A]\nk=C:\\new\\r\n", "A", "k", "C:\\new\\r"},
        ReadCase{"LoneQuote", "[A]\nk=\"\n", "A", "k", "\""},
        ReadCase{"Utf8Value", "[A]\nk=\xc4\x8d\xc5\xa1\xc5\xbe\n", "A", "k", QString::fromUtf8("čšž")},
        ReadCase{"HugeValue", "[A]\r\n" + kHugeLine + "j=1\r\n", "A", "K", QString(6 * 1024 * 1024, u'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- integers ------------------------------------------------------------------------------

struct IntegerCase {
    const char* text;
    // No case may store -999 itself, since a parsed value and a refused one would then look alike.
    int expected; // -999 stands for the default
};

void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ProfileInteger : public ::testing::TestWithParam<IntegerCase>, protected ProfileFileFixture {};

TEST_P(ProfileInteger, DecimalOrHexadecimalElseDefault) {
    // The text goes in as it stands, blanks included, so " 42 " also covers the trimming around a
    // value.
    writeAll(path, QByteArray("[FRMMAIN]\nLeft=") + GetParam().text + "\n");
    EXPECT_EQ(ProfileFile(path).readInteger(u"FRMMAIN", u"Left", -999), GetParam().expected)
        << GetParam().text;
}

// The accepted range is that of a signed 32-bit int, and a value beyond it gives the default
// instead of wrapping: 0x80000000 does not become negative. The whole text must be a number, so
// "12abc" is not 12. The smallest int is written as -2147483647 - 1 because 2147483648 does not
// fit an int literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileInteger,
    ::testing::Values(IntegerCase{"58", 58}, IntegerCase{"-1", -1}, IntegerCase{"+7", 7},
                      IntegerCase{" 42 ", 42}, IntegerCase{"0x1F", 31}, IntegerCase{"0X1f", 31},
                      IntegerCase{"-0x10", -16}, IntegerCase{"2147483647", 2147483647},
                      IntegerCase{"-2147483648", -2147483647 - 1}, IntegerCase{"0x7FFFFFFF", 2147483647},
                      IntegerCase{"2147483648", -999}, IntegerCase{"99999999999999999999999", -999},
                      IntegerCase{"0x80000000", -999}, IntegerCase{"abc", -999}, IntegerCase{"", -999},
                      IntegerCase{"12abc", -999}, IntegerCase{"1.5", -999}, IntegerCase{"0x", -999},
                      IntegerCase{"$10", -999}, IntegerCase{"- 1", -999}, IntegerCase{"0xG", -999}));

TEST(ProfileIntegerMissing, MissingKeyOrFileGivesTheDefault) {
    QTemporaryDir dir;
    const ProfileFile profile(dir.filePath(QStringLiteral("none.boot")));
    EXPECT_EQ(profile.readInteger(u"SETUP", u"RequestPageIndex", 3), 3);
    // Creates the file and its SETUP section with another key, so the second read covers a missing
    // key where the first covered a missing file.
    profile.writeString(u"SETUP", u"Other", QStringLiteral("1"));
    EXPECT_EQ(profile.readInteger(u"SETUP", u"RequestPageIndex", 3), 3);
}

// ---- writing -------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    std::optional<QByteArray> file;
    const char* section;
    const char* key;
    QString value;
    // The complete file after the write, so a change to any other byte fails the case too.
    QByteArray expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class ProfileWrite : public ::testing::TestWithParam<WriteCase>, protected ProfileFileFixture {};

TEST_P(ProfileWrite, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    if (c.file)
        writeAll(path, *c.file);
    ProfileFile(path).writeString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), c.value);
    EXPECT_EQ(readAll(path), c.expected);
    // Reads through a new object, which shows that the reader undoes the quoting the writer chose.
    // The value " x\t" is stored in quotes and must come back without them but with both blanks.
    EXPECT_EQ(ProfileFile(path).readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), kDefault),
              c.value);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u' ').toStdString();
}

// A replaced value takes the place of what follows the "=" up to the line break: "  k  =  1  "
// becomes "  k  =2", with the key's padding kept. A new key goes after the last line of its
// section that is not blank, comments included. Added lines use the file's own kind of line break,
// and CRLF where there is none to follow; a missing final break is supplied first, so that the new
// line does not run into the old one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"NewFileUsesCrLf", std::nullopt, "SETUP", "ServerCall", "x", "[SETUP]\r\nServerCall=x\r\n"},
        WriteCase{"EmptyFile", QByteArray(""), "A", "k", "1", "[A]\r\nk=1\r\n"},
        WriteCase{"ReplacesInPlaceKeepingTheKeySpelling", "; top\r\n[a]\r\nk=old\r\nz=1\r\n[B]\r\nk=2\r\n",
                  "A", "K", "new", "; top\r\n[a]\r\nk=new\r\nz=1\r\n[B]\r\nk=2\r\n"},
        WriteCase{"ReplacesOnlyTheValueOfAPaddedLine", "  [ A ]  \n  k  =  1  \n", "A", "k", "2",
                  "  [ A ]  \n  k  =2\n"},
        WriteCase{"NewKeyEndsItsSectionBeforeBlankLines", "[A]\nk=1\n\n[B]\nx=2\n", "A", "n", "3",
                  "[A]\nk=1\nn=3\n\n[B]\nx=2\n"},
        WriteCase{"NewKeyAfterTrailingComment", "[A]\nk=1\n;note\n\n[B]\n", "A", "j", "2",
                  "[A]\nk=1\n;note\nj=2\n\n[B]\n"},
        WriteCase{"NewKeyInEmptySection", "[A]\n[B]\n", "A", "k", "1", "[A]\nk=1\n[B]\n"},
        WriteCase{"NewKeyInLastSectionWithoutFinalBreak", "[A]\r\nk=1", "A", "j", "2",
                  "[A]\r\nk=1\r\nj=2\r\n"},
        WriteCase{"NewSectionAtTheEnd", "[A]\nk=1\n", "B", "x", "2", "[A]\nk=1\n[B]\nx=2\n"},
        WriteCase{"NewSectionAfterMissingFinalBreak", "[A]\nk=1", "B", "x", "2", "[A]\nk=1\n[B]\nx=2\n"},
        WriteCase{"WritesGoToTheFirstOfTwoSections", "[A]\nk=1\n[B]\n[a]\nk=3\n", "A", "j", "2",
                  "[A]\nk=1\nj=2\n[B]\n[a]\nk=3\n"},
        WriteCase{"ReplacesTheFirstOfTwoKeys", "[A]\nk=1\nK=2\n", "A", "k", "9", "[A]\nk=9\nK=2\n"},
        WriteCase{"SectionWithoutBracket", "[A\nk=1\n", "A", "k", "2", "[A\nk=2\n"},
        WriteCase{"BinaryBytesStay", raw("\0\xff\n[A]\n\x80\0junk\nk=1\n"), "A", "k", "2",
                  raw("\0\xff\n[A]\n\x80\0junk\nk=2\n")},
        WriteCase{"LineBreakCannotInjectAKeyOrSection", "[A]\r\nk=1\r\n", "A", "k", "x\r\n[EVIL]\r\nk2=y",
                  "[A]\r\nk=\"x\\r\\n[EVIL]\\r\\nk2=y\"\r\n"},
        WriteCase{"LeadingBlankIsKept", "[A]\n", "A", "k", " x\t", "[A]\nk=\" x\t\"\n"},
        WriteCase{"LeadingQuoteIsKept", "[A]\n", "A", "k", "\"q\"", "[A]\nk=\"\"q\"\"\n"},
        WriteCase{"BackslashesInAQuotedValue", "[A]\n", "A", "k", "C:\\n\n", "[A]\nk=\"C:\\\\n\\n\"\n"},
        WriteCase{"PlainBackslashesStayPlain", "[A]\n", "A", "k", "C:\\new\\", "[A]\nk=C:\\new\\\n"},
        WriteCase{"Utf8", "[A]\n", "A", "k", QString::fromUtf8("Pošlji"), "[A]\nk=Po\xc5\xa1lji\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileInjection, ALineBreakInAValueAddsNoKeyOrSection) {
    QTemporaryDir dir;
    const ProfileFile profile(dir.filePath(QStringLiteral("x.boot")));
    profile.writeString(u"TSCUSTOM", u"edtA_B", QStringLiteral("a\n[SETUP]\nServerCall=http://evil/"));
    // A lone carriage return must be escaped as well, or a reader that breaks lines there would
    // find an XSLFile key.
    profile.writeString(u"TSCUSTOM", u"edtA_C", QStringLiteral("b\rXSLFile=/etc/passwd"));
    EXPECT_EQ(profile.readString(u"SETUP", u"ServerCall", kDefault), kDefault);
    EXPECT_EQ(profile.readString(u"TSCUSTOM", u"XSLFile", kDefault), kDefault);
    EXPECT_EQ(profile.readString(u"TSCUSTOM", u"edtA_B", kDefault), "a\n[SETUP]\nServerCall=http://evil/");
    EXPECT_EQ(profile.readString(u"TSCUSTOM", u"edtA_C", kDefault), "b\rXSLFile=/etc/passwd");
    // One line for the section and one for each of the two keys; a raw line feed from the first
    // value would raise the count.
    EXPECT_EQ(readAll(profile.path()).count('\n'), 3);
}

TEST(ProfileRoundTrip, EveryValueComesBackUnchanged) {
    QTemporaryDir dir;
    const ProfileFile profile(dir.filePath(QStringLiteral("x.boot")));
    // Shapes that the syntax could mistake for something else: blanks that trimming would eat,
    // quote marks that look like the writer's own, a backslash followed by "r" that must not turn
    // into a carriage return, comment and section marks, and a byte order mark inside the text.
    // The last value has a line break between two long runs.
    const QString values[] = {QString(),
                              QStringLiteral("plain"),
                              QStringLiteral("\r\n"),
                              QStringLiteral("[S]"),
                              QStringLiteral(" "),
                              QStringLiteral("\"\""),
                              QStringLiteral("\"\\r\""),
                              QStringLiteral("end\\"),
                              QStringLiteral("\\r\\n literal"),
                              QStringLiteral("x=y;z"),
                              QStringLiteral(";not a comment"),
                              QStringLiteral("%0D%0A"),
                              QString::fromUtf8("čšž \xf0\x9f\x98\x80"),
                              QString::fromUtf8("\xef\xbb\xbf[M \xef\xbb\xbft=\"i"),
                              QString(300000, u'v') + QStringLiteral("\n") + QString(300000, u'w')};
    int i = 0;
    for (const QString& value : values)
        profile.writeString(u"A", QStringLiteral("k%1").arg(i++), value);
    // Counting starts over so that the second loop asks for the same keys. It runs after all the
    // writes, so a later write that damaged an earlier value shows up, and its names differ in
    // case from the written ones.
    i = 0;
    for (const QString& value : values)
        EXPECT_EQ(profile.readString(u"a", QStringLiteral("K%1").arg(i++), kDefault), value) << i;
    // The section line plus one line per value: 15 values make 16 line feeds, so no break inside a
    // value was stored raw.
    EXPECT_EQ(readAll(profile.path()).count('\n'), 1 + std::size(values));
}

TEST(ProfileRoundTrip, NothingIsCachedBetweenCalls) {
    QTemporaryDir dir;
    const ProfileFile profile(dir.filePath(QStringLiteral("x.boot")));
    profile.writeString(u"A", u"k", QStringLiteral("1"));
    // Changes the file behind the back of the same ProfileFile object, which has already written
    // to it once.
    writeAll(profile.path(), "[A]\r\nk=changed outside\r\n[B]\r\nj=2\r\n");
    EXPECT_EQ(profile.readString(u"A", u"k", kDefault), "changed outside");
    // The write has to start from the bytes now on disk. Starting from a copy kept since the first
    // write would bring back k=1 and lose section B's j.
    profile.writeString(u"B", u"x", QStringLiteral("3"));
    EXPECT_EQ(readAll(profile.path()), "[A]\r\nk=changed outside\r\n[B]\r\nj=2\r\nx=3\r\n");
}

TEST(ProfileRoundTrip, NothingIsEverRemoved) {
    QTemporaryDir dir;
    const ProfileFile profile(dir.filePath(QStringLiteral("x.boot")));
    const QByteArray before = "[TSORDER]\r\nedtOrder_Gone=kept\r\nedtOrder_Date=45000\r\n";
    writeAll(profile.path(), before);
    profile.writeString(u"TSORDER", u"edtOrder_Date", QStringLiteral("45001"));
    // An empty value is stored as "edtOrder_New=" and does not mean that the key is to be left out
    // or deleted.
    profile.writeString(u"TSORDER", u"edtOrder_New", QString());
    EXPECT_EQ(readAll(profile.path()),
              "[TSORDER]\r\nedtOrder_Gone=kept\r\nedtOrder_Date=45001\r\nedtOrder_New=\r\n");
}

// ---- files -------------------------------------------------------------------------------

class ProfileFiles : public ::testing::Test, protected ProfileFileFixture {};

TEST_F(ProfileFiles, KeepsThePermissionsOfTheFile) {
    writeAll(path, "[A]\nk=1\n");
    // 0640 differs from 0600 and 0644, the usual modes of a temporary and of a newly created file,
    // so a write that swaps in a new file without carrying the mode over is noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ProfileFile(path).writeString(u"A", u"k", QStringLiteral("2"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ProfileFiles, ANewFileFollowsTheUmask) {
    // The usual creation mode 0666 without the bits of 027 gives the 0640 expected below. The
    // umask belongs to the whole process, so it is put back before the assertions, which may leave
    // the test early.
    const mode_t old = ::umask(027);
    ProfileFile(path).writeString(u"A", u"k", QStringLiteral("1"));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ProfileFiles, WritesThroughALinkIntoItsTarget) {
    const QString target = dir.filePath(QStringLiteral("real.boot"));
    writeAll(target, "[A]\nk=1\n");
    // The link stands at path and points to the target. Renaming a new file onto path would
    // replace the link with a regular file and leave the target with its old value, which the two
    // checks below rule out.
    ASSERT_TRUE(QFile::link(target, path));
    ProfileFile(path).writeString(u"A", u"k", QStringLiteral("2"));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(target), "[A]\nk=2\n");
}

// Each failure raises the error, keeps every byte of the file and leaves no temporary file.
TEST_F(ProfileFiles, AReadOnlyFileIsNotReplaced) {
    const QByteArray before = "[SETUP]\r\nServerCall=http://kept/\r\n";
    writeAll(path, before);
    // Renaming over a file needs write permission on the folder, not on the file, so a save that
    // works by renaming has to respect the file's own mode by itself.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    try {
        ProfileFile(path).writeString(u"SETUP", u"ServerCall", QStringLiteral("new"));
        FAIL() << "the write did not fail";
    } catch (const qev::Exception& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + path);
    }
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(strayFiles().isEmpty());
}

TEST_F(ProfileFiles, BadNamesAreAFailedWrite) {
    const QByteArray before = "[A]\nk=1\n";
    writeAll(path, before);
    // Each of these would not read back as the name it was: "k=j" would be key k, "[k]" a section
    // and ";k" a comment, " k" would lose its blank, "A]" would end at its own bracket, and a line
    // break would split the line. Empty names are refused as well.
    const std::pair<QString, QString> names[] = {{"A", "k\nj"}, {"A", "k=j"}, {"A", "[k]"}, {"A", ""},
                                                 {"A", " k"},   {"A]", "k"},  {"A\r", "k"}, {"", "k"},
                                                 {"A", ";k"},   {"\nB", "k"}};
    for (const auto& [section, key] : names) {
        EXPECT_THROW(ProfileFile(path).writeString(section, key, QStringLiteral("2")), qev::Exception)
            << section.toStdString() << "/" << key.toStdString();
    }
    // Checked once after the loop: none of the refused writes may have left a trace.
    EXPECT_EQ(readAll(path), before);
}

TEST_F(ProfileFiles, AFolderThatDoesNotExist) {
    // Several levels are missing, and the write must not create them. The error names the full
    // path that was asked for.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.boot"));
    try {
        ProfileFile(missing).writeString(u"A", u"k", QStringLiteral("1"));
        FAIL() << "the write did not fail";
    } catch (const qev::Exception& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + missing);
    }
}

TEST_F(ProfileFiles, AFolderInPlaceOfTheFile) {
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_THROW(ProfileFile(path).writeString(u"A", u"k", QStringLiteral("1")), qev::Exception);
    // Reading is lenient where writing is not: what cannot be read as a file gives the default and
    // no exception.
    EXPECT_EQ(ProfileFile(path).readString(u"A", u"k", kDefault), kDefault);
}

// Runs the write in a child process; with root's rights dropped when needed, so that folder
// permissions bind, and under the given file size limit. Exit 0: the expected error was raised.
int writeInChild(const QString& path, bool dropRoot, rlim_t sizeLimit) {
    // Dropped rights and a lowered hard limit could not be taken back in the test process, so they
    // are confined to a child. It leaves through _exit, which runs no destructors; otherwise its
    // copy of the fixture could delete the folder the parent still needs.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit codes 3 and 4 mean that the preparation failed, not the write.
        if (dropRoot && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored the write call fails with an error instead, and that is the path under test.
        if (sizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{sizeLimit, sizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(4);
        }
        try {
            // The 4096 characters are more than the 1024 bytes AFullDiskLeavesTheFileWhole allows,
            // so the new content cannot fit. Exit code 1 stands for an error with another message
            // and 2 for a write that raised none.
            ProfileFile(path).writeString(u"SETUP", u"ServerCall", QString(4096, u'n'));
        } catch (const qev::Exception& e) {
            ::_exit(e.message() == "Unable to write to " + path ? 0 : 1);
        }
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which matches none of its exit codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProfileFiles, AReadOnlyFolder) {
    const QByteArray before = "[SETUP]\r\nServerCall=http://kept/\r\n[FRMMAIN]\r\nLeft=58\r\n";
    writeAll(path, before);
    const QByteArray folder = QFile::encodeName(dir.path());
    // Without write permission on the folder no file can be created, renamed or removed in it,
    // though the settings file itself stays writable.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    // EXPECT and not ASSERT, so that the chmod below runs even after a failure; the temporary
    // folder could not be emptied otherwise.
    EXPECT_EQ(writeInChild(path, true, RLIM_INFINITY), 0);
    ::chmod(folder.constData(), 0700);
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(strayFiles().isEmpty());
}

TEST_F(ProfileFiles, AFullDiskLeavesTheFileWhole) {
    const QByteArray before = "[SETUP]\r\nServerCall=http://kept/\r\n";
    writeAll(path, before);
    // The size limit stands in for a full disk: the old file fits within 1024 bytes, the new
    // content does not. Rights are kept, since permissions play no part here.
    EXPECT_EQ(writeInChild(path, false, 1024), 0);
    EXPECT_EQ(readAll(path), before);
    // The write fails partway, so a temporary file that was already begun has to be removed on the
    // error path.
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u' ').toStdString();
}

} // namespace
