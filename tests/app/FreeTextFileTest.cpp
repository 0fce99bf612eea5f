// "Open" and "Save" of the free-text request: 8-bit text, CR LF in the memo, the file written back
// exactly, the remembered folder, and cancel changing nothing.
#include "WindowFixture.h"

#include "platform/ui/Memo.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

using namespace qev;
using namespace qev::test;

namespace {

struct RoundTrip {
    const char* name;
    QByteArray file;  // as found on disk
    QString memo;     // what the memo then holds
    QByteArray saved; // what "Save" writes back
};

class FreeTextFileTest : public WindowFixture {
protected:
    QString folder(const char* name) {
        QDir(dir.path()).mkpath(QString::fromUtf8(name));
        return dir.filePath(QString::fromUtf8(name)) + u'/';
    }
    void openFile(const QString& file) {
        prompter.answerNextDialog(file);
        click(window->btnOpenRequest());
    }
    void saveFile(const QString& file) {
        prompter.answerNextDialog(file);
        click(window->btnSave());
    }
};

} // namespace

TEST_F(FreeTextFileTest, LineBreaksBecomeCrLfAndComeBackExactly) {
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
    const QString in = folder("in"), out = folder("out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(in + QStringLiteral("request.xml"), c.file);
        openFile(in + QStringLiteral("request.xml"));
        EXPECT_EQ(window->mCustom()->text(), c.memo);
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
    window->mCustom()->setText(QStringLiteral("typed"));
    saveFile(b + QStringLiteral("typed.xml"));
    EXPECT_EQ(window->odRequest().folder, b);
    EXPECT_EQ(readFile(b + QStringLiteral("typed.xml")), QByteArray("typed"));
}

TEST_F(FreeTextFileTest, CancelChangesNothing) {
    const QString a = folder("a");
    writeFile(a + QStringLiteral("r.xml"), "first");
    openFile(a + QStringLiteral("r.xml"));
    window->mCustom()->setText(QStringLiteral("edited"));

    prompter.answerNextDialog(std::nullopt);
    click(window->btnOpenRequest());
    prompter.answerNextDialog(std::nullopt);
    click(window->btnSave());

    EXPECT_EQ(window->mCustom()->text(), QStringLiteral("edited"));
    EXPECT_EQ(window->odRequest().folder, a);
    EXPECT_EQ(readFile(a + QStringLiteral("r.xml")), QByteArray("first"));
    EXPECT_EQ(QDir(a).entryList(QDir::Files), QStringList({"r.xml"}));
    EXPECT_TRUE(prompter.errors.isEmpty());
}

TEST_F(FreeTextFileTest, UnreadableFileIsReportedAndChangesNothing) {
    const QString a = folder("a");
    window->mCustom()->setText(QStringLiteral("kept"));
    openFile(a + QStringLiteral("missing.xml"));
    openFile(a); // a folder cannot be read as a file either
    ASSERT_EQ(prompter.errors.size(), 2);
    EXPECT_TRUE(prompter.errors[0].startsWith(QStringLiteral("Cannot open file \"") + a +
                                              QStringLiteral("missing.xml\"")))
        << prompter.errors[0].toStdString();
    EXPECT_EQ(window->mCustom()->text(), QStringLiteral("kept"));
    EXPECT_EQ(window->odRequest().folder, executableFolder());

    // The client goes on.
    writeFile(a + QStringLiteral("r.xml"), "read");
    openFile(a + QStringLiteral("r.xml"));
    EXPECT_EQ(window->mCustom()->text(), QStringLiteral("read"));
}

TEST_F(FreeTextFileTest, UnwritableFileIsReportedAfterTheFolderIsRemembered) {
    const QString gone = dir.filePath(QStringLiteral("no/such/folder/"));
    saveFile(gone + QStringLiteral("s.xml"));
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].startsWith(QStringLiteral("Cannot create file \"")))
        << prompter.errors[0].toStdString();
    EXPECT_EQ(window->odRequest().folder, gone);
}
