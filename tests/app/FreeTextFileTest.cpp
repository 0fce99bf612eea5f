// "Open" and "Save" of the free-text request: 8-bit text, CR LF in the memo, the file written back
// exactly, the remembered folder, and cancel changing nothing.
#include "WindowFixture.h"

#include "platform/ui/Memo.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qev;
using namespace qev::test;

namespace {

// One row for both encoding tests. LineBreaksBecomeCrLfAndComeBackExactly compares the written
// file with saved; EachFileIsReadInItsEncodingAndSavedBackInIt leaves saved empty and compares
// with file instead.
struct RoundTrip {
    const char* name;
    QByteArray file;  // as found on disk
    QString memo;     // what the memo then holds
    QByteArray saved; // what "Save" writes back
};

class FreeTextFileTest : public WindowFixture {
protected:
    // Creates the folder under the test's directory and returns its path with a trailing slash.
    // The slash lets callers append a file name directly, and the remembered folder is compared in
    // that same form.
    QString folder(const char* name) {
        QDir(dir.path()).mkpath(QString::fromUtf8(name));
        return dir.filePath(QString::fromUtf8(name)) + u'/';
    }
    // The answer has to be queued before the click, because the click is what brings up the
    // dialog. Callers check the memo, the errors and the folder straight afterwards.
    void openFile(const QString& file) {
        prompter.answerNextDialog(file);
        click(btnOpenRequest(*window));
    }
    void saveFile(const QString& file) {
        prompter.answerNextDialog(file);
        click(btnSave(*window));
    }
};

} // namespace

TEST_F(FreeTextFileTest, LineBreaksBecomeCrLfAndComeBackExactly) {
    // A lone CR, a lone LF and a CR LF pair each become one CR LF, so "a\rb\r\nc\n\nd" gets four
    // breaks, the two LFs giving an empty line. Saving writes the memo's breaks, so a file that
    // had LF grows: "a\nb" is 3 bytes on disk and 4 when saved. No final break is added.
    const RoundTrip cases[] = {
        {"LF only, final break", "<a>\n  <b/>\n</a>\n", QStringLiteral("<a>\r\n  <b/>\r\n</a>\r\n"),
         "<a>\r\n  <b/>\r\n</a>\r\n"},
        {"LF only, no final break", "a\nb", QStringLiteral("a\r\nb"), "a\r\nb"},
        {"CR, LF and CR LF mixed", "a\rb\r\nc\n\nd", QStringLiteral("a\r\nb\r\nc\r\n\r\nd"),
         "a\r\nb\r\nc\r\n\r\nd"},
        {"empty file", "", QString(), ""},
        {"8-bit text of the locale", "Po\xc5\xa1lji \xc4\x8d\n", QStringLiteral("Pošlji č\r\n"),
         "Po\xc5\xa1lji \xc4\x8d\r\n"},
        {"no-break space and tab kept", "a\xc2\xa0\tb", QStringLiteral("a\u00a0\tb"), "a\xc2\xa0\tb"},
    };
    // Reading and saving use separate folders, so the saved bytes cannot be the source file left
    // untouched.
    const QString in = folder("in"), out = folder("out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(in + QStringLiteral("request.xml"), c.file);
        openFile(in + QStringLiteral("request.xml"));
        EXPECT_EQ(mCustom(*window)->text(), c.memo);
        saveFile(out + QStringLiteral("saved.xml"));
        EXPECT_EQ(readFile(out + QStringLiteral("saved.xml")), c.saved);
    }
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'|').toStdString();
}

TEST_F(FreeTextFileTest, DialogsGetTheFilterAndTheRememberedFolder) {
    const QString a = folder("a"), b = folder("b");
    writeFile(a + QStringLiteral("r.xml"), "x");

    openFile(a + QStringLiteral("r.xml"));
    EXPECT_EQ(window->odRequest().folder, a);
    saveFile(b + QStringLiteral("s.xml"));
    EXPECT_EQ(window->odRequest().folder, b);
    openFile(b + QStringLiteral("s.xml"));

    // Open and save share one remembered folder: the save dialog starts in a, where the open was,
    // and the second open starts in b, where the save went. The size is asserted because the
    // entries are indexed next.
    ASSERT_EQ(prompter.dialogs.size(), 3u);
    EXPECT_EQ(prompter.dialogs[0].folder, executableFolder()); // nothing remembered yet
    EXPECT_EQ(prompter.dialogs[1].folder, a);
    EXPECT_EQ(prompter.dialogs[2].folder, b);
    for (const auto& d : prompter.dialogs) {
        EXPECT_EQ(d.filter, QStringLiteral("XML file (*.xml)|*.xml|Any file (*.*)|*.*"));
        EXPECT_TRUE(d.fileName.isEmpty());
    }
}

TEST_F(FreeTextFileTest, SavingWithoutAnOpenRemembersTheSavedFilesFolder) {
    const QString b = folder("b");
    mCustom(*window)->setText(QStringLiteral("typed"));
    saveFile(b + QStringLiteral("typed.xml"));
    EXPECT_EQ(window->odRequest().folder, b);
    EXPECT_EQ(readFile(b + QStringLiteral("typed.xml")), QByteArray("typed"));
}

TEST_F(FreeTextFileTest, CancelChangesNothing) {
    const QString a = folder("a");
    writeFile(a + QStringLiteral("r.xml"), "first");
    openFile(a + QStringLiteral("r.xml"));
    // Differs from the file's "first", so a reload would show in the memo and a write would show
    // in r.xml or as a second file in the folder.
    mCustom(*window)->setText(QStringLiteral("edited"));

    // An empty optional is the cancelled dialog. One is queued for each click.
    prompter.answerNextDialog(std::nullopt);
    click(btnOpenRequest(*window));
    prompter.answerNextDialog(std::nullopt);
    click(btnSave(*window));

    EXPECT_EQ(mCustom(*window)->text(), QStringLiteral("edited"));
    EXPECT_EQ(window->odRequest().folder, a);
    EXPECT_EQ(readFile(a + QStringLiteral("r.xml")), QByteArray("first"));
    EXPECT_EQ(QDir(a).entryList(QDir::Files), QStringList({"r.xml"}));
    EXPECT_TRUE(prompter.errors.isEmpty());
}

TEST_F(FreeTextFileTest, UnreadableFileIsReportedAndChangesNothing) {
    const QString a = folder("a");
    mCustom(*window)->setText(QStringLiteral("kept"));
    // The name is never written, so the open fails. The memo must then keep its text.
    openFile(a + QStringLiteral("missing.xml"));
    openFile(a); // a folder cannot be read as a file either
    ASSERT_EQ(prompter.errors.size(), 2);
    EXPECT_TRUE(prompter.errors[0].startsWith(QStringLiteral("Cannot open file \"") + a +
                                              QStringLiteral("missing.xml\"")))
        << prompter.errors[0].toStdString();
    EXPECT_EQ(mCustom(*window)->text(), QStringLiteral("kept"));
    // A failed open does not remember its folder, unlike a failed save, which does.
    EXPECT_EQ(window->odRequest().folder, executableFolder());

    // The client goes on.
    writeFile(a + QStringLiteral("r.xml"), "read");
    openFile(a + QStringLiteral("r.xml"));
    EXPECT_EQ(mCustom(*window)->text(), QStringLiteral("read"));
}

TEST_F(FreeTextFileTest, UnwritableFileIsReportedAfterTheFolderIsRemembered) {
    // The path is only composed, not created as folder() would do, so the write has nowhere to go.
    const QString gone = dir.filePath(QStringLiteral("no/such/folder/"));
    saveFile(gone + QStringLiteral("s.xml"));
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].startsWith(QStringLiteral("Cannot write file \"")))
        << prompter.errors[0].toStdString();
    EXPECT_EQ(window->odRequest().folder, gone);
}

// Files from the Windows machines of the earlier tool: read as they were written, saved back byte for
// byte in the same encoding. Valid UTF-8 stays UTF-8.
TEST_F(FreeTextFileTest, EachFileIsReadInItsEncodingAndSavedBackInIt) {
    // A byte-order mark is kept out of the memo but returns on saving. A known declared encoding
    // wins over a UTF-8 reading: C4 8D is "ÄŤ" under windows-1250, though it would be "č" in
    // UTF-8. A declaration that is unknown or contradicted by the bytes does not stop the file
    // being read. The UTF-16 case gives its length, 2 + 8 × 2 = 18, because its zero bytes would
    // end a plain literal. Line breaks here are CR LF already, since others would be changed on
    // saving.
    const RoundTrip cases[] = {
        {"windows-1250 without declaration",
         "<a>\xe8\x9a\x9e \xc8\x8a\x8e \x80</a>\r\n",
         QString::fromUtf8("<a>čšž ČŠŽ €</a>\r\n"),
         {}},
        {"windows-1250 declared, bytes that also read as UTF-8",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<a>\xc4\x8d</a>",
         QString::fromUtf8("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<a>ÄŤ</a>"),
         {}},
        {"ISO-8859-2 declared",
         "<?xml version='1.0' encoding='ISO-8859-2'?>\r\n<a>\xe8\xb9\xbe</a>",
         QString::fromUtf8("<?xml version='1.0' encoding='ISO-8859-2'?>\r\n<a>čšž</a>"),
         {}},
        {"UTF-8 declared but not UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xe8</a>",
         QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>č</a>"),
         {}},
        {"unknown encoding declared, UTF-8 bytes",
         "<?xml version=\"1.0\" encoding=\"x-none\"?><a>\xc4\x8d</a>",
         QString::fromUtf8("<?xml version=\"1.0\" encoding=\"x-none\"?><a>č</a>"),
         {}},
        {"UTF-8 with byte-order mark",
         "\xef\xbb\xbf<a>\xc4\x8d</a>\r\n",
         QString::fromUtf8("<a>č</a>\r\n"),
         {}},
        {"UTF-16 with byte-order mark",
         QByteArray("\xff\xfe<\0a\0>\0\x0d\x01<\0/\0a\0>\0", 18),
         QString::fromUtf8("<a>č</a>"),
         {}},
        {"UTF-8", "<a>\xc4\x8d\xe2\x82\xac</a>", QString::fromUtf8("<a>č€</a>"), {}},
    };
    const QString in = folder("in"), out = folder("out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(in + QStringLiteral("request.xml"), c.file);
        openFile(in + QStringLiteral("request.xml"));
        EXPECT_EQ(mCustom(*window)->text(), c.memo);
        saveFile(out + QStringLiteral("saved.xml"));
        EXPECT_EQ(readFile(out + QStringLiteral("saved.xml")), c.file);
    }
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'|').toStdString();
}

TEST_F(FreeTextFileTest, TextTheFilesEncodingCannotHoldIsNotSaved) {
    const QString a = folder("a");
    // E8 followed by "<" is not valid UTF-8 and nothing is declared, so the file is taken as
    // windows-1250. That encoding has "č" but not "中".
    writeFile(a + QStringLiteral("r.xml"), "<a>\xe8</a>");
    openFile(a + QStringLiteral("r.xml"));
    mCustom(*window)->setText(QString::fromUtf8("<a>č 中</a>"));
    // Saves over the file that was opened, so the last check proves the refusal came before any
    // byte of it was changed.
    saveFile(a + QStringLiteral("r.xml"));
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(
        prompter.errors[0].contains(QString::fromUtf8("\"中\" (U+4E2D) cannot be written in windows-1250")))
        << prompter.errors[0].toStdString();
    EXPECT_EQ(readFile(a + QStringLiteral("r.xml")), QByteArray("<a>\xe8</a>"));
}

// A save that cannot finish leaves the tester's existing file as it was, says why, and leaves no
// temporary file behind.
TEST_F(FreeTextFileTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    struct Case {
        const char* name;
        // Runs just before the save, and after just behind it. Both return void, which ASSERT
        // needs in a function.
        std::function<void()> before; // sets the failure up
        std::function<void()> after;  // takes it away again
        const char* reason;
    };
    // Root ignores folder permissions: the save runs as nobody then.
    const bool root = ::geteuid() == 0;
    // Lets another user pass through the test's directory; otherwise the save as nobody would fail
    // there and not at the locked folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString locked = folder("locked");
    // Kept to restore the limit later. Its hard limit is reused for the small one, since an
    // unprivileged process cannot raise a lowered hard limit again.
    const rlimit unlimited = [] {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        return limit;
    }();
    const Case cases[] = {
        {"a folder that refuses new files",
         [&] {
             ::chmod(QFile::encodeName(locked).constData(), 0555);
             // The folder's mode is changed first, while still root. Only the effective user
             // changes, so the process can return to root afterwards.
             if (root) {
                 ASSERT_EQ(::seteuid(65534), 0);
             }
         },
         [&] {
             // Root comes back before the mode is restored, because nobody does not own the
             // folder.
             if (root) {
                 ASSERT_EQ(::seteuid(0), 0);
             }
             ::chmod(QFile::encodeName(locked).constData(), 0755);
         },
         "Permission denied"},
        {"a full disk",
         [&] {
             ::signal(SIGXFSZ, SIG_IGN);
             // Files may grow to 16 bytes, while the new text takes 5 + 4096 + 6 = 4107. SIGXFSZ
             // is ignored because by default it ends the process; ignored, the write fails with
             // "File too large".
             const rlimit small{16, unlimited.rlim_max};
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
         },
         [&] { ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0); }, "File too large"},
    };
    const QString target = locked + QStringLiteral("request.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share the prompter, and each expects exactly one error of its own.
        prompter.errors.clear();
        writeFile(target, "<old>kept</old>");
        // The file itself is writable by anyone, so in the first case the refusal comes from the
        // folder, where the save cannot create a new file.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0666), 0);
        mCustom(*window)->setText(QStringLiteral("<new>") + QString(4096, u'n') + QStringLiteral("</new>"));
        c.before();
        saveFile(target);
        // Undone before the checks: a failing ASSERT leaves the test at once and would otherwise
        // leave the limit or the user changed for the tests that follow.
        c.after();
        ASSERT_EQ(prompter.errors.size(), 1);
        EXPECT_EQ(prompter.errors[0],
                  QStringLiteral("Cannot write file \"%1\". %2").arg(target, QString::fromUtf8(c.reason)));
        EXPECT_EQ(readFile(target), QByteArray("<old>kept</old>"));
        // Hidden files are listed too, so a leftover temporary file with a leading dot would be
        // noticed.
        EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{"request.xml"});
    }
}
