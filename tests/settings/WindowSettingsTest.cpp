// LoadSettings, SaveSettings and "Schema ..." on the real main window.
#include "platform/ini/ProfileDocument.h"
#include "settings/PageValues.h"
#include "settings/SettingsWindow.h"
#include "settings/WindowPlacement.h"

#include <QDate>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <sys/stat.h>

namespace qev::test {
namespace {

QStringList keysOf(const Section& section) {
    QStringList keys;
    for (const auto& [key, value] : section.second)
        keys << key;
    return keys;
}

QStringList sectionNames(const QByteArray& bytes) {
    QStringList names;
    for (const Section& section : sectionsOf(bytes))
        names << section.first;
    return names;
}

// Reads the settings with no file to load from, which pins the defaults that later tests rely on:
// the bounds 58, 35, 950 by 700, page 0 on both sides and a request height of 250.
TEST_F(SettingsWindowTest, WithoutAFileTheWindowKeepsItsOwnStateAndGeneratesNothing) {
    startWindow();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_EQ(eServer(*window)->text(), "http://localhost:1024/soap/DUvoRuvozu");
    EXPECT_EQ(window->normalGeometry(), QRect(58, 35, 950, 700));
    EXPECT_EQ(window->windowState(), Qt::WindowNoState);
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 0);
    EXPECT_EQ(pcResponse(*window)->activePageIndex(), 0);
    EXPECT_EQ(pageNames(), QStringList{"tsCustom"});
    EXPECT_EQ(window->requestHeight(), 250);
    EXPECT_EQ(window->odRequest().folder, executableFolder());
    EXPECT_EQ(window->odSchema().folder, executableFolder());
    EXPECT_EQ(window->odSchema().fileName, QString());
    EXPECT_EQ(window->stylesheetPath(), executableFolder() + "qevportal.xslt");
    EXPECT_FALSE(QFile::exists(bootPath())) << "a load writes nothing";
}

// Compares whole bytes, which fixes the CRLF line ends, the order of sections and keys, and the
// exact spelling of names. An added or moved setting has to be matched here.
TEST_F(SettingsWindowTest, AFreshFileHoldsTheSectionsAndKeysInWritingOrder) {
    startWindow();
    // Covers the encoding of a memo: the space becomes "+", the line break "%0D%0A" and the
    // ampersand "%26", so a text of several lines fits on one line of the file.
    mCustom(*window)->setText(QStringLiteral("a b\r\nc&d"));
    closeWindow();
    const QString folder = executableFolder();
    EXPECT_EQ(boot(), ("[SETUP]\r\n"
                       "ServerCall=http://localhost:1024/soap/DUvoRuvozu\r\n"
                       "RequestPageIndex=0\r\n"
                       "ResponsePageIndex=0\r\n"
                       "SchemaFile=\r\n"
                       "CustomFileDir=" +
                       folder +
                       "\r\n"
                       "XSLFile=" +
                       folder +
                       "qevportal.xslt\r\n"
                       "[FRMMAIN]\r\n"
                       "Left=58\r\n"
                       "Top=35\r\n"
                       "Height=700\r\n"
                       "Width=950\r\n"
                       "WindowState=0\r\n"
                       "RequestHeight=250\r\n"
                       "[TSCUSTOM]\r\n"
                       "mCustom=a+b%0D%0Ac%26d\r\n")
                          .toUtf8());

    startWindow();
    EXPECT_EQ(mCustom(*window)->lines(), (QStringList{"a b", "c&d"}));
}

// The section name is the page's object name in upper case, tsOrder giving TSORDER, while the keys
// keep the spelling of the control names.
TEST_F(SettingsWindowTest, GeneratedPagesFollowInPageOrderWithTheirControlsInChildOrder) {
    startWindow();
    chooseSchema(schemaFile);
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_EQ(pageNames(), (QStringList{"tsCustom", "tsOrder", "tsQuery"}));
    closeWindow();

    const std::vector<Section> sections = sectionsOf(boot());
    EXPECT_EQ(sectionNames(boot()), (QStringList{"SETUP", "FRMMAIN", "TSCUSTOM", "TSORDER", "TSQUERY"}));
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(keysOf(sections[0]), (QStringList{"ServerCall", "RequestPageIndex", "ResponsePageIndex",
                                                "SchemaFile", "CustomFileDir", "XSLFile"}));
    EXPECT_EQ(keysOf(sections[1]),
              (QStringList{"Left", "Top", "Height", "Width", "WindowState", "RequestHeight"}));
    EXPECT_EQ(keysOf(sections[2]), QStringList{"mCustom"});
    // The tick has a key of its own straight after its date. Only Due has one, because the
    // required Date cannot be left out.
    EXPECT_EQ(keysOf(sections[3]), (QStringList{"edtOrder_Number", "edtOrder_State", "edtOrder_Date",
                                                "edtOrder_Due", "edtOrder_Due#Checked", "edtOrder_Lines"}));
    EXPECT_EQ(keysOf(sections[4]), QStringList{"edtQuery_Customer"});
    EXPECT_EQ(stored("SETUP", "SchemaFile"), schemaFile);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("responsetables.xml"))));
}

// Moves the values away from their defaults first, so that one that was not stored, or not
// applied, shows after the restart.
TEST_F(SettingsWindowTest, EveryValueSurvivesARestart) {
    startWindow();
    chooseSchema(schemaFile);
    eServer(*window)->setText(QStringLiteral("https://127.0.0.1:1025/soap/DUvoRuvozu"));
    window->setGeometry(120, 90, 800, 560);
    window->setRequestHeight(300);
    window->odRequest().folder = dir.filePath(QStringLiteral("requests/"));
    window->setStylesheetPath(dir.filePath(QStringLiteral("other.xslt")));
    pcRequest(*window)->setActivePageIndex(1);
    pcResponse(*window)->setActivePageIndex(3);
    mCustom(*window)->setText(QStringLiteral("<Order>\r\n  <Number>1</Number>\r\n</Order>"));
    // Holds characters that mean something in the file: "=", ";", quotes and brackets. An edit box
    // is stored as plain text, so they have to come back untouched.
    number()->setText(QString::fromUtf8("Nº 7 = \"seven\" ; [x]"));
    state()->setCurrentIndex(2);
    date()->setDate(QDate(2023, 3, 15));
    due()->setChecked(true);
    // A day before 30 December 1899, the zero of the stored day count, so the number becomes
    // negative.
    due()->setDate(QDate(1899, 12, 1));
    lines()->setText(QStringLiteral("first line\r\n100% sure\r\n"));
    customer()->setText(QStringLiteral("  padded  "));
    restart();

    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_EQ(eServer(*window)->text(), "https://127.0.0.1:1025/soap/DUvoRuvozu");
    EXPECT_EQ(window->normalGeometry(), QRect(120, 90, 800, 560));
    EXPECT_EQ(window->requestHeight(), 300);
    EXPECT_EQ(window->odRequest().folder, dir.filePath(QStringLiteral("requests/")));
    EXPECT_EQ(window->stylesheetPath(), dir.filePath(QStringLiteral("other.xslt")));
    EXPECT_EQ(window->odSchema().fileName, schemaFile);
    EXPECT_EQ(window->odSchema().folder, dir.filePath(QStringLiteral("schemas/")));
    EXPECT_EQ(window->windowTitle(), "QEV Dazive Tester --> OrderRequest.xsd");
    EXPECT_EQ(pageNames(), (QStringList{"tsCustom", "tsOrder", "tsQuery"}));
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 1);
    EXPECT_EQ(pcResponse(*window)->activePageIndex(), 3);
    EXPECT_EQ(mCustom(*window)->text(), "<Order>\r\n  <Number>1</Number>\r\n</Order>");
    EXPECT_EQ(number()->text(), QString::fromUtf8("Nº 7 = \"seven\" ; [x]"));
    EXPECT_EQ(state()->currentIndex(), 2);
    EXPECT_EQ(date()->dateTime(), QDateTime(QDate(2023, 3, 15), QTime(0, 0)));
    EXPECT_EQ(due()->date(), QDate(1899, 12, 1));
    EXPECT_TRUE(due()->isChecked());
    EXPECT_EQ(lines()->text(), "first line\r\n100% sure\r\n");
    EXPECT_EQ(customer()->text(), "  padded  ");
    // 45000 days after 1899-12-30 is 2023-03-15, and 1899-12-01 lies 29 days before it. The time
    // of day would be the fraction, which is why a midnight value has none.
    EXPECT_EQ(stored("TSORDER", "edtOrder_Date"), "45000");
    EXPECT_EQ(stored("TSORDER", "edtOrder_Due"), "-29");
    EXPECT_EQ(stored("TSORDER", "edtOrder_Due#Checked"), "1");
    EXPECT_EQ(stored("TSORDER", "edtOrder_Date#Checked"), "<missing>") << "a required date has no tick";
    EXPECT_EQ(stored("TSORDER", "edtOrder_Lines"), "first+line%0D%0A100%25+sure%0D%0A");
}

// Stored window states are 0 for normal, 1 for minimized and 2 for maximized. Saving in the
// maximized state writes the 2 and leaves the four bounds in the file alone, so the first restart
// is needed to put the normal bounds there.
TEST_F(SettingsWindowTest, AMaximizedWindowKeepsTheBoundsOfItsLastNormalState) {
    startWindow();
    window->setGeometry(100, 80, 700, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    restart();
    EXPECT_EQ(stored("FRMMAIN", "Left"), "100");
    window->show();
    window->setWindowState(Qt::WindowMaximized);
    closeWindow();
    EXPECT_EQ(stored("FRMMAIN", "WindowState"), "2");
    EXPECT_EQ(stored("FRMMAIN", "Left"), "100");
    EXPECT_EQ(stored("FRMMAIN", "Top"), "80");
    EXPECT_EQ(stored("FRMMAIN", "Height"), "500");
    EXPECT_EQ(stored("FRMMAIN", "Width"), "700");

    // Bounds that would be applied if they were read.
    ini::ProfileFile(bootPath()).writeInteger(u"FRMMAIN", u"Left", 333);
    startWindow();
    // The state is a set of flags, hence the test of one bit. With 2 stored the bounds are not
    // applied: Left is 333 in the file, and the window does not take it.
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_NE(window->normalGeometry().x(), 333);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(window->isMaximized());
    closeWindow();
    EXPECT_EQ(stored("FRMMAIN", "Left"), "333");
}

// Minimized differs from maximized on loading: the stored bounds are applied along with the state,
// as the final geometry check shows.
TEST_F(SettingsWindowTest, AMinimizedWindowIsStoredAsOneAndLeavesTheBounds) {
    startWindow();
    window->setGeometry(10, 20, 600, 400);
    restart();
    window->setWindowState(Qt::WindowMinimized);
    // Changes the geometry after the window was minimized. The save has to ignore these numbers
    // and keep those stored by the restart.
    window->setGeometry(11, 21, 601, 401);
    closeWindow();
    EXPECT_EQ(stored("FRMMAIN", "WindowState"), "1");
    EXPECT_EQ(stored("FRMMAIN", "Left"), "10");
    startWindow();
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(window->normalGeometry(), QRect(10, 20, 600, 400));
}

// A stored 20 is raised to 110, the least the load accepts.
TEST_F(SettingsWindowTest, RequestHeightNeverBelowTheMinimum) {
    writeFile(bootPath(), "[FRMMAIN]\r\nRequestHeight=20\r\n");
    startWindow();
    EXPECT_EQ(window->requestHeight(), 110);
}

// The entries break the format in various ways, and the load has to go on past them without an
// error and without touching the file. Numbers it cannot use fall back to their defaults one by
// one, so a bad Left does not spoil Top.
TEST_F(SettingsWindowTest, AHandEditedFileGivesDefaultsAndStaysAsItWas) {
    const QByteArray huge(200000, 'h');
    // The file opens with a UTF-8 byte order mark and a comment. "[SETUP" lacks its bracket and
    // still opens the section, as the ServerCall below it is the one applied. The row of zero
    // bytes is built with an explicit length, because a plain literal would end at the first of
    // them.
    const QByteArray file = QByteArray("\xEF\xBB\xBF; edited by hand\r\n"
                                       "garbage without equals\r\n"
                                       "[SETUP\r\n"
                                       "ServerCall=http://127.0.0.1:8080/soap/DUvoRuvozu\r\n"
                                       "RequestPageIndex=one\r\n"
                                       "ResponsePageIndex=\x01\xff\r\n"
                                       "XSLFile=") +
                            huge +
                            "\r\n"
                            "=no key\r\n" +
                            QByteArray("\0\0\0\r\n", 5) +
                            "[setup]\r\n"
                            "ServerCall=http://ignored/\r\n"
                            "[FRMMAIN]\r\n"
                            "WindowState=7\r\n"
                            "Left=12px\r\n"
                            "Top=0x20\r\n"
                            "Width=99999999999\r\n"
                            "Height=-\r\n"
                            "RequestHeight=0x12C\r\n"
                            "[TSCUSTOM]]]\r\n"
                            "mCustom=%%+%41\r\n";
    writeFile(bootPath(), file);
    startWindow();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    // The first section of a name wins; the ServerCall under the later [setup] is not used.
    EXPECT_EQ(eServer(*window)->text(), "http://127.0.0.1:8080/soap/DUvoRuvozu");
    EXPECT_EQ(window->stylesheetPath(), QString::fromLatin1(huge));
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 0);
    EXPECT_EQ(pcResponse(*window)->activePageIndex(), 0);
    EXPECT_EQ(window->windowState(), Qt::WindowNoState);
    // Left "12px" is no number, so 58 stays. Top "0x20" is read as hexadecimal, giving 32. Width
    // 99999999999 is beyond 32 bits and Height "-" has no digits, so 950 and 700 stay.
    EXPECT_EQ(window->normalGeometry(), QRect(58, 32, 950, 700));
    // 0x12C is 256 + 32 + 12, so 300, which is above the minimum of 110.
    EXPECT_EQ(window->requestHeight(), 300);
    // Decoding "%%+%41": the doubled percent sign gives "%", the plus a space and %41 the letter
    // A. The section name TSCUSTOM ends at the first closing bracket.
    EXPECT_EQ(mCustom(*window)->text(), "% A");
    EXPECT_EQ(boot(), file) << "a load changed the file";
}

// ---- the page-index rule ------------------------------------------------------------------

struct PageIndexCase {
    const char* stored;
    int request;  // active request page after the load (3 pages)
    int response; // active response page after the load (4 pages)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. It makes a failing case show its stored text in place of raw bytes.
void PrintTo(const PageIndexCase& c, std::ostream* os) {
    *os << '"' << c.stored << '"';
}

class PageIndexRule : public SettingsWindowTest, public testing::WithParamInterface<PageIndexCase> {};

// One text is stored for both page controls, whose page counts differ, so an index may be valid
// for one and not for the other.
TEST_P(PageIndexRule, SelectsTheStoredPage) {
    startWindow();
    chooseSchema(schemaFile);
    // Closing saves, so the window has to be gone before the two keys are changed; a later close
    // would write its own indexes over them.
    closeWindow();
    const ini::ProfileFile file(bootPath());
    file.writeString(u"SETUP", u"RequestPageIndex", QString::fromUtf8(GetParam().stored));
    file.writeString(u"SETUP", u"ResponsePageIndex", QString::fromUtf8(GetParam().stored));
    startWindow();
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), GetParam().request);
    EXPECT_EQ(pcResponse(*window)->activePageIndex(), GetParam().response);
    closeWindow();
    // The save writes the index in use and not the text that was read: "-5" comes back as "-1" and
    // "0x1" as "1".
    EXPECT_EQ(stored("SETUP", "RequestPageIndex"), QString::number(GetParam().request));
    EXPECT_EQ(stored("SETUP", "ResponsePageIndex"), QString::number(GetParam().response));
}

// Negative numbers select no page, -1. An index past the last page and text without a number give
// 0: "3" is too high for three request pages, numbered 0 to 2, but is the last of the four
// response pages.
INSTANTIATE_TEST_SUITE_P(Cases, PageIndexRule,
                         testing::Values(PageIndexCase{"7", 0, 0}, PageIndexCase{"-1", -1, -1},
                                         PageIndexCase{"-5", -1, -1}, PageIndexCase{"2", 2, 2},
                                         PageIndexCase{"3", 0, 3}, PageIndexCase{"4", 0, 0},
                                         PageIndexCase{"0x1", 1, 1}, PageIndexCase{"abc", 0, 0}));

// Page index -1 means no page is active, and showing the window must not change that. The test
// uses a real click on the first tab, since setting the index in code would bypass the tab bar.
TEST_F(SettingsWindowTest, ATabChosenByTheTesterEndsTheStateWithoutActivePage) {
    writeFile(bootPath(), "[SETUP]\r\nRequestPageIndex=-1\r\n");
    startWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(pcRequest(*window)->activePageIndex(), -1);
    QTabBar* bar = pcRequest(*window)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 0);
}

// ---- control values -------------------------------------------------------------------------

struct ValueCase {
    // Also becomes the name of the test case, so it may hold only letters, digits and underscores
    // and has to be unique.
    const char* name;
    const char* key;
    std::optional<QString> stored; // nothing: the key is missing
    QString expected;              // the control's value after the load, as the test reads it
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

// The field's date and time of day as the tester reads them.
QString shown(const ui::DateField& field) {
    const QDateTime value = field.dateTime();
    return value.date().toString(Qt::ISODate) + u'T' + value.time().toString(Qt::ISODate);
}

class StoredValues : public SettingsWindowTest, public testing::WithParamInterface<ValueCase> {
protected:
    // Maps a key to the control it belongs to. Keys not named here are read from the memo, so a
    // case for a further control needs its own branch.
    QString valueOf(const QString& key) const {
        if (key == "edtOrder_State")
            return QString::number(state()->currentIndex());
        if (key == "edtOrder_Date")
            return shown(*date());
        if (key == "edtOrder_Due")
            return shown(*due()) + (due()->isChecked() ? " ticked" : " unticked");
        if (key == "edtOrder_Number")
            return number()->text();
        return lines()->text();
    }
};

// What the load puts in a date field when the stored value gives no usable day: today at midnight.
const QString kToday = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("T00:00:00");

// The locale's decimal notation, as a tester would type it.
QString localNumber(double value) {
    // A fraction is written with the system's decimal sign, which may be a comma. Without
    // OmitGroupSeparator 45000.5 could come out as "45,000.5".
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 1);
}
const QString kNoonOf45000 = QStringLiteral("2023-03-15T12:00:00");

// Starts from a file the client has saved itself, changes or removes one key and loads again, so
// the other keys are as a real save leaves them.
TEST_P(StoredValues, AreAppliedByTheKindOfControl) {
    startWindow();
    chooseSchema(schemaFile);
    // Values the load must replace.
    state()->setCurrentIndex(1);
    date()->setDate(QDate(2001, 1, 1));
    due()->setDate(QDate(2001, 1, 1));
    number()->setText(QStringLiteral("old"));
    lines()->setText(QStringLiteral("old"));
    closeWindow();
    if (GetParam().stored) {
        ini::ProfileFile(bootPath())
            .writeString(u"TSORDER", QString::fromUtf8(GetParam().key), *GetParam().stored);
    } else {
        // Only the one key goes: the file is rebuilt without it.
        QByteArray bytes = boot();
        // The "=" belongs to the search text: it keeps "edtOrder_Due" from matching
        // "edtOrder_Due#Checked".
        const QByteArray line = QByteArray(GetParam().key) + '=';
        const qsizetype at = bytes.indexOf(line);
        ASSERT_GE(at, 0);
        // Cuts from the key to the end of its line break. For "edtOrder_State=1" the break lies 16
        // bytes after at, so 18 bytes go.
        bytes.remove(at, bytes.indexOf("\r\n", at) + 2 - at);
        writeFile(bootPath(), bytes);
    }
    startWindow();
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_EQ(valueOf(QString::fromUtf8(GetParam().key)), GetParam().expected);
}

// An index the list does not have selects nothing, while text that is no number or a missing key
// selects the first entry. A date of 0, an empty, unreadable or missing one and one past the year
// 9999 give today. For -1.5 the whole part counts back to 1899-12-29 and the half still counts
// forward to noon. A missing key empties an edit box or memo.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValues,
    testing::Values(ValueCase{"ComboIndex", "edtOrder_State", "2", "2"},
                    ValueCase{"ComboMinusOneSelectsNothing", "edtOrder_State", "-1", "-1"},
                    ValueCase{"ComboLettersSelectTheFirst", "edtOrder_State", "abc", "0"},
                    ValueCase{"ComboMissingSelectsTheFirst", "edtOrder_State", std::nullopt, "0"},
                    ValueCase{"ComboOutsideTheListSelectsNothing", "edtOrder_State", "3", "-1"},
                    ValueCase{"DateWholeDayIsMidnight", "edtOrder_Date", "45000", "2023-03-15T00:00:00"},
                    ValueCase{"DateHalfIsNoon", "edtOrder_Date", localNumber(45000.5), kNoonOf45000},
                    ValueCase{"DateZeroIsToday", "edtOrder_Date", "0", kToday},
                    ValueCase{"DateEmptyIsToday", "edtOrder_Date", "", kToday},
                    ValueCase{"DateLettersAreToday", "edtOrder_Date", "abc", kToday},
                    ValueCase{"DateMissingIsToday", "edtOrder_Date", std::nullopt, kToday},
                    ValueCase{"DateBeyondTheYear9999IsToday", "edtOrder_Date", "1e300", kToday},
                    ValueCase{"DateBeforeDayZero", "edtOrder_Date", "-1.5", "1899-12-29T12:00:00"},
                    ValueCase{"OptionalDateKeepsItsTick", "edtOrder_Due", "45000",
                              "2023-03-15T00:00:00 unticked"},
                    ValueCase{"EditText", "edtOrder_Number", "abc=def", "abc=def"},
                    ValueCase{"EditMissingIsEmpty", "edtOrder_Number", std::nullopt, ""},
                    ValueCase{"MemoDecoded", "edtOrder_Lines", "a+b%0D%0Ac%26d", "a b\r\nc&d"},
                    ValueCase{"MemoMissingIsEmpty", "edtOrder_Lines", std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the page load directly on a document in memory, so the field still has its own tick when
// the values arrive. "yes" is not a usable tick value: the date 45000 is applied, the tick stays
// on and the returned list is empty.
TEST_F(SettingsWindowTest, ADateWithoutAStoredTickKeepsItsTick) {
    startWindow();
    chooseSchema(schemaFile);
    due()->setChecked(true);
    due()->setDate(QDate(2020, 2, 2));
    settings::AppliedValues applied;
    const ini::ProfileDocument file("[TSORDER]\r\nedtOrder_Due=45000\r\nedtOrder_Due#Checked=yes\r\n");
    EXPECT_TRUE(settings::PageValues::load(file, page(QStringLiteral("tsOrder")), applied).isEmpty());
    EXPECT_TRUE(due()->isChecked());
    EXPECT_EQ(due()->date(), QDate(2023, 3, 15));
}

// Choosing a schema saves, rebuilds the pages and loads, so the tick passes through the file even
// though the schema is the same. Both states are tried, because one of them is what a new field
// has anyway.
TEST_F(SettingsWindowTest, TheTickOfAnOptionalDateSurvivesARestartAndANewSchemaChoice) {
    startWindow();
    chooseSchema(schemaFile);
    due()->setChecked(true);
    due()->setDate(QDate(2024, 5, 6));
    restart();
    EXPECT_TRUE(due()->isChecked());
    EXPECT_EQ(due()->date(), QDate(2024, 5, 6));
    chooseSchema(schemaFile);
    EXPECT_TRUE(due()->isChecked());
    due()->setChecked(false);
    chooseSchema(schemaFile);
    EXPECT_FALSE(due()->isChecked());
    restart();
    EXPECT_FALSE(due()->isChecked());
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
}

TEST_F(SettingsWindowTest, AnEditValueOfAnyLengthGoesOutAndSurvivesARestart) {
    startWindow();
    chooseSchema(schemaFile);
    QString value;
    // Writes 0, 1, 2 and so on with spaces between, so a lost or repeated piece changes the text,
    // which a run of one letter would show only by its length.
    for (int i = 0; value.size() < 100000; ++i)
        value += QString::number(i) + u' ';
    value.truncate(100000);
    number()->setText(value);
    eServer(*window)->setText(QStringLiteral("http://localhost:1024/") + QString(40000, u'p'));
    // A QLineEdit takes 32767 characters by default. Checking the length here tells a limit of the
    // box from a loss in the file.
    ASSERT_EQ(number()->text().size(), 100000);
    restart();
    EXPECT_EQ(number()->text(), value);
    EXPECT_EQ(eServer(*window)->text().size(), 40022);
    // The request text is built from the active page, and Order is page 1.
    pcRequest(*window)->setActivePageIndex(1);
    EXPECT_TRUE(
        window->requestText().contains(QStringLiteral("<Number>") + value + QStringLiteral("</Number>")));
}

struct BrokenMemoCase {
    const char* stored;
    const char* message;
};

void PrintTo(const BrokenMemoCase& c, std::ostream* os) {
    *os << '"' << c.stored << '"';
}

class BrokenMemoValue : public SettingsWindowTest, public testing::WithParamInterface<BrokenMemoCase> {};

// The value is skipped with its error; it stays stored until the tester types over it.
TEST_P(BrokenMemoValue, IsSkippedWithItsErrorAndKeptStored) {
    // Number lies on a later page than the broken memo, so its value shows that the load goes on
    // after the error.
    startWindow();
    chooseSchema(schemaFile);
    number()->setText(QStringLiteral("stored"));
    closeWindow();
    const QString broken = QString::fromUtf8(GetParam().stored);
    ini::ProfileFile(bootPath()).writeString(u"TSCUSTOM", u"mCustom", broken);
    const QByteArray before = boot();
    startWindow();
    EXPECT_EQ(prompter.errors, QStringList{QString::fromUtf8(GetParam().message)});
    EXPECT_EQ(pageNames(), (QStringList{"tsCustom", "tsOrder", "tsQuery"}));
    EXPECT_EQ(number()->text(), "stored") << "a later control lost its value";
    EXPECT_EQ(boot(), before) << "a load changed the file";
    // The memo was not touched, so this save must leave the broken text as stored and not write
    // the control's own text over it.
    restart();
    EXPECT_EQ(stored("TSCUSTOM", "mCustom"), broken);
    mCustom(*window)->setText(QStringLiteral("typed"));
    restart();
    EXPECT_EQ(mCustom(*window)->text(), "typed");
}

// "ab%4" ends before its second hex digit, and the percent sign is the third character. "x%G1" has
// both places filled, but G is no hex digit; its percent sign is the second character.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenMemoValue,
    testing::Values(BrokenMemoCase{"ab%4", "Error decoding URL style (%XX) encoded string at position 3"},
                    BrokenMemoCase{"x%G1", "Invalid URL encoded character (%G1) at position 2"}));

// ---- which controls take part -----------------------------------------------------------------

class DerivedEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};

// The window is never shown here, and edtShown is stored all the same: what shuts edtHidden out is
// its own hide(), not the fact that nothing is on screen.
TEST_F(SettingsWindowTest, OnlyVisibleDirectChildrenOfTheFourKindsTakePart) {
    startWindow();
    QWidget* tab = tsCustom(*window);
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    named(new QLineEdit(QStringLiteral("1"), tab), "edtShown");
    named(new QLineEdit(QStringLiteral("2"), tab), "edtHidden")->hide();
    // A subclass is left out too, so the kind is matched by exact class and not by inheritance.
    named(new DerivedEdit(QStringLiteral("3"), tab), "edtDerived");
    auto* box = named(new QWidget(tab), "pnlBox");
    named(new QLineEdit(QStringLiteral("4"), box), "edtNested");
    named(new QSpinBox(tab), "edtSpin");
    auto* combo = static_cast<QComboBox*>(named(new QComboBox(tab), "cbList"));
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    combo->setCurrentIndex(1);
    // Made with false, the field has no tick, and no dtpDay#Checked is expected.
    named(new ui::DateField(false, tab), "dtpDay");
    closeWindow();
    const std::vector<Section> sections = sectionsOf(boot());
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[2].first, "TSCUSTOM");
    EXPECT_EQ(keysOf(sections[2]), (QStringList{"mCustom", "edtShown", "cbList", "dtpDay"}));
    EXPECT_EQ(stored("TSCUSTOM", "cbList"), "1");
}

TEST_F(SettingsWindowTest, ALineBreakInAnEditBoxInjectsNothing) {
    startWindow();
    chooseSchema(schemaFile);
    // If the line breaks got into the file, the rest of the text would be read as a new section
    // with its own ServerCall and XSLFile.
    const QString hostile =
        QStringLiteral("x\r\n[SETUP]\r\nServerCall=http://127.0.0.2/\r\nXSLFile=/tmp/evil.xslt");
    number()->setText(hostile);
    // A single-line box may alter line breaks, so the text it holds is compared after the restart
    // and not the one it was given.
    const QString kept = number()->text();
    restart();
    EXPECT_EQ(eServer(*window)->text(), "http://localhost:1024/soap/DUvoRuvozu");
    EXPECT_EQ(window->stylesheetPath(), executableFolder() + "qevportal.xslt");
    EXPECT_EQ(number()->text(), kept);
    // Among sections of one name the first wins, so a second SETUP could stay unseen in the values
    // above. The list of names would show it.
    EXPECT_EQ(sectionNames(boot()), (QStringList{"SETUP", "FRMMAIN", "TSCUSTOM", "TSORDER", "TSQUERY"}));
}

// ---- schemas ------------------------------------------------------------------------------

TEST_F(SettingsWindowTest, TheSchemaDialogStartsAtTheRememberedSchema) {
    startWindow();
    btnOpenSchema(*window)->click();
    ASSERT_EQ(prompter.dialogs.size(), 1u);
    EXPECT_EQ(prompter.dialogs[0].filter,
              "XSD Request (*Request.xsd)|*Request.xsd|XSD file (*.xsd)|*.xsd|Any file (*.*)|*.*");
    EXPECT_EQ(prompter.dialogs[0].folder, executableFolder());
    EXPECT_EQ(prompter.dialogs[0].fileName, QString());
    chooseSchema(schemaFile);
    restart();
    btnOpenSchema(*window)->click();
    // The dialogs are counted over the restart: 0 is the cancelled first click, 1 the schema
    // choice and 2 the click after the restart.
    ASSERT_EQ(prompter.dialogs.size(), 3u);
    EXPECT_EQ(prompter.dialogs[2].folder, dir.filePath(QStringLiteral("schemas/")));
    EXPECT_EQ(prompter.dialogs[2].fileName, schemaFile);
}

TEST_F(SettingsWindowTest, CancellingTheSchemaDialogChangesNothing) {
    // No answer is queued, so the dialog counts as cancelled. A choice would save before it loads,
    // which is why the absent file shows that nothing ran.
    startWindow();
    mCustom(*window)->setText(QStringLiteral("typed"));
    btnOpenSchema(*window)->click();
    EXPECT_FALSE(QFile::exists(bootPath())) << "cancel saved";
    EXPECT_EQ(mCustom(*window)->text(), "typed");
    EXPECT_EQ(pageNames(), QStringList{"tsCustom"});
    EXPECT_EQ(window->odSchema().folder, executableFolder());
}

// The values must go to the file before the old pages are destroyed and be read back into the new
// ones; the tester sees no change even though the controls are different objects.
TEST_F(SettingsWindowTest, ChoosingTheSameSchemaAgainRestoresEveryValue) {
    startWindow();
    chooseSchema(schemaFile);
    number()->setText(QStringLiteral("N-1"));
    state()->setCurrentIndex(2);
    date()->setDate(QDate(2024, 2, 29));
    due()->setDate(QDate(2030, 1, 1));
    lines()->setText(QStringLiteral("one\r\ntwo"));
    customer()->setText(QStringLiteral("ACME"));
    pcRequest(*window)->setActivePageIndex(2);
    // Watched for its end: a new page may well be given the old one's address.
    const QPointer<QWidget> oldOrder = page(QStringLiteral("tsOrder"));
    chooseSchema(schemaFile);
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_TRUE(oldOrder.isNull()) << "the tabs were not rebuilt";
    ASSERT_NE(page(QStringLiteral("tsOrder")), nullptr);
    EXPECT_EQ(number()->text(), "N-1");
    EXPECT_EQ(state()->currentIndex(), 2);
    EXPECT_EQ(date()->date(), QDate(2024, 2, 29));
    EXPECT_EQ(due()->date(), QDate(2030, 1, 1));
    EXPECT_EQ(lines()->text(), "one\r\ntwo");
    EXPECT_EQ(customer()->text(), "ACME");
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 2);
}

// ---- page names whose upper case is no case variant of them ---------------------------------

// A request schema of one request type with an edit box and an optional date.
QByteArray oneTypeSchema(const QString& typeName) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="Requests"><xs:complexType><xs:sequence>
    <xs:element name=")" +
           typeName.toUtf8() + R"("><xs:complexType><xs:sequence>
      <xs:element name="Code" type="xs:string"/>
      <xs:element name="Day" type="xs:date" minOccurs="0"/>
    </xs:sequence></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
)";
}

class UpperCasedPageName : public SettingsWindowTest, public testing::WithParamInterface<const char*> {
protected:
    QString typeName() const { return QString::fromUtf8(GetParam()); }
    // Page and control names keep the spelling of the type; only the section is put in upper case.
    QString tab() const { return QStringLiteral("ts") + typeName(); }
    QLineEdit* code() const {
        return control<QLineEdit>(tab(), QStringLiteral("edt%1_Code").arg(typeName()));
    }
    ui::DateField* day() const {
        return control<ui::DateField>(tab(), QStringLiteral("edt%1_Day").arg(typeName()));
    }
};

// The section is written under the page's name in upper case (ß gives SS, ı gives I, ΐ gives three letters),
// and the next load finds it there.
TEST_P(UpperCasedPageName, KeepsTheValuesOfItsPageOverARestart) {
    writeFile(schemaFile, oneTypeSchema(typeName()));
    startWindow();
    chooseSchema(schemaFile);
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    ASSERT_TRUE(code() && day());
    code()->setText(QStringLiteral("kept"));
    day()->setDate(QDate(2024, 3, 5));
    day()->setChecked(true);

    restart();
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    // toUpper may lengthen the name: "Straße" becomes "STRASSE", so the section is TSSTRASSE. A
    // comparison that only ignores case would not match that with "tsStraße", so the load has to
    // look for the upper-cased name as well.
    const QString section = QStringLiteral("TS") + typeName().toUpper();
    EXPECT_EQ(sectionsOf(boot()).back().first, section);
    ASSERT_TRUE(code() && day());
    EXPECT_EQ(code()->text(), "kept");
    EXPECT_EQ(day()->date(), QDate(2024, 3, 5));
    EXPECT_TRUE(day()->isChecked());
    closeWindow();
    EXPECT_EQ(stored(section, QStringLiteral("edt%1_Code").arg(typeName())), "kept");
}

// "Order" and "Naročilo" have upper-case forms that match them without regard to case; the three
// names between them do not.
INSTANTIATE_TEST_SUITE_P(Cases, UpperCasedPageName,
                         testing::Values("Order", "Straße", "Kırmızı", "Αΐδιος", "Naročilo"));

// A file that holds the page's section under its own name (upper-cased elsewhere without changing
// ß) is read and written there; no second section is made beside it.
TEST_F(SettingsWindowTest, ASectionStoredUnderThePagesOwnNameStaysInUse) {
    const QString typeName = QString::fromUtf8("Straße");
    writeFile(schemaFile, oneTypeSchema(typeName));
    // TSSTRAßE equals the page name tsStraße apart from case, so it is taken as the section of the
    // page.
    writeFile(bootPath(), "[SETUP]\r\nSchemaFile=" + schemaFile.toUtf8() +
                              "\r\n[TSSTRAßE]\r\nedtStraße_Code=old tool\r\n");
    startWindow();
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    auto* code =
        control<QLineEdit>(QStringLiteral("ts") + typeName, QStringLiteral("edt%1_Code").arg(typeName));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), "old tool");
    code->setText(QStringLiteral("new"));
    closeWindow();
    const std::vector<Section> sections = sectionsOf(boot());
    // A fifth section, TSSTRASSE, would mean the save had not recognized the stored one. The new
    // sections follow those the file had.
    ASSERT_EQ(sections.size(), 4u); // SETUP, TSSTRAßE, FRMMAIN, TSCUSTOM
    EXPECT_EQ(sections[1].first, QString::fromUtf8("TSSTRAßE"));
    EXPECT_EQ(stored(QString::fromUtf8("TSSTRAßE"), QStringLiteral("edt%1_Code").arg(typeName)), "new");
}

TEST_F(SettingsWindowTest, AFieldGoneFromTheSchemaKeepsItsKey) {
    startWindow();
    chooseSchema(schemaFile);
    number()->setText(QStringLiteral("kept"));
    state()->setCurrentIndex(1);
    closeWindow();
    // The schema is changed while no window is open; the next start reads it again from the
    // remembered path.
    writeSchemas(false);
    startWindow();
    ASSERT_EQ(number(), nullptr);
    state()->setCurrentIndex(2);
    closeWindow();
    // The save writes the keys of the controls it finds and removes none, so a field that comes
    // back to the schema gets its value again.
    EXPECT_EQ(stored("TSORDER", "edtOrder_Number"), "kept");
    EXPECT_EQ(stored("TSORDER", "edtOrder_State"), "2");
    const std::vector<Section> sections = sectionsOf(boot());
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(keysOf(sections[3]).first(), "edtOrder_Number") << "the key moved";
}

TEST_F(SettingsWindowTest, AFileThatIsNoSchemaLeavesOnlyTheFreeTextTab) {
    startWindow();
    chooseSchema(schemaFile);
    pcResponse(*window)->setActivePageIndex(2);
    const QString junk = dir.filePath(QStringLiteral("schemas/JunkRequest.xsd"));
    writeFile(junk, "this is no schema\n\0\xff");
    chooseSchema(junk);
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(pageNames(), QStringList{"tsCustom"});
    EXPECT_TRUE(btnRequest(*window)->isEnabled()) << "\"Pošlji\" sends from \"Poljubno\"";
    EXPECT_EQ(window->windowTitle(), "QEV Dazive Tester --> JunkRequest.xsd");
    // Read while the window is still open: the choice saves before it loads, so the file names the
    // new schema even though no page could be built from it.
    EXPECT_EQ(stored("SETUP", "SchemaFile"), junk);
    EXPECT_EQ(window->odSchema().folder, dir.filePath(QStringLiteral("schemas/")));
}

TEST_F(SettingsWindowTest, AnUnreadableRememberedSchemaStillGivesTheFreeTextTabItsValue) {
    const QString missing = dir.filePath(QStringLiteral("missing/NoRequest.xsd"));
    writeFile(bootPath(),
              "[SETUP]\r\nServerCall=http://127.0.0.1:9/\r\nSchemaFile=" + missing.toUtf8() +
                  "\r\nRequestPageIndex=2\r\nResponsePageIndex=2\r\n[TSCUSTOM]\r\nmCustom=applied\r\n");
    startWindow();
    EXPECT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(eServer(*window)->text(), "http://127.0.0.1:9/");
    // The response pages do not depend on the schema, so page 2 is selected. The stored request
    // page 2 has no tab now, and page 0 is active in its place.
    EXPECT_EQ(pcResponse(*window)->activePageIndex(), 2);
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 0);
    EXPECT_EQ(mCustom(*window)->text(), "applied");
    EXPECT_TRUE(btnRequest(*window)->isEnabled());
    EXPECT_EQ(statusBar1(*window)->currentMessage(),
              QStringLiteral("The schema \"%1\" could not be loaded.").arg(missing));
    closeWindow();
    // An index that could not be applied must not be replaced by the 0 on screen, or the next
    // start with a good schema would open the wrong page.
    EXPECT_EQ(stored("SETUP", "RequestPageIndex"), "2") << "the page of a tab not built is kept";
    EXPECT_EQ(stored("SETUP", "SchemaFile"), missing);
}

// ---- a schema that cannot be loaded loses no stored value ------------------------------------

class SchemaFailure;

// Needs the class declared ahead, since its function pointers take the fixture and the fixture's
// base takes this struct.
struct SchemaFailureCase {
    const char* name;
    // Breaks the stored state; the second function mends it again.
    void (*breakIt)(SchemaFailure&);
    void (*mend)(SchemaFailure&);
    int tabsWhileBroken; // request pages besides "Poljubno"
};

void PrintTo(const SchemaFailureCase& c, std::ostream* os) {
    *os << c.name;
}

// The using lines make protected members public, because the lambdas in the cases are no members
// of the fixture.
class SchemaFailure : public SettingsWindowTest, public testing::WithParamInterface<SchemaFailureCase> {
public:
    using SettingsWindowTest::bootPath;
    using SettingsWindowTest::dir;
    using SettingsWindowTest::schemaFile;
    using SettingsWindowTest::writeSchemas;
};

TEST_P(SchemaFailure, IsReportedAndARestartFindsTheStoredValuesIntact) {
    startWindow();
    chooseSchema(schemaFile);
    mCustom(*window)->setText(QStringLiteral("<free/>"));
    number()->setText(QStringLiteral("N-7"));
    state()->setCurrentIndex(2);
    due()->setChecked(true);
    due()->setDate(QDate(2022, 2, 2));
    lines()->setText(QStringLiteral("one\r\ntwo"));
    customer()->setText(QStringLiteral("ACME"));
    pcRequest(*window)->setActivePageIndex(2);
    closeWindow();
    const auto section = [&](const QString& wanted) {
        for (const Section& found : sectionsOf(boot()))
            if (found.first == wanted)
                return found.second;
        return decltype(Section::second)();
    };

    GetParam().breakIt(*this);
    // Taken after the breakage, because BadMemoValue changes this very section. The save must then
    // leave it as it is.
    const auto tsOrder = section(QStringLiteral("TSORDER"));
    startWindow();
    EXPECT_EQ(prompter.errors.size(), 1) << prompter.errors.join(u'\n').toStdString();
    EXPECT_EQ(pcRequest(*window)->count(), 1 + GetParam().tabsWhileBroken);
    EXPECT_EQ(mCustom(*window)->text(), "<free/>");
    EXPECT_TRUE(btnRequest(*window)->isEnabled());
    // In the cases with tabs the stored page 2 is active, and the request text comes from the free
    // text only when page 0 is.
    pcRequest(*window)->setActivePageIndex(0);
    EXPECT_EQ(window->requestText(), "<free/>");
    closeWindow();
    EXPECT_EQ(section(QStringLiteral("TSORDER")), tsOrder) << "a save wrote over stored values";

    GetParam().mend(*this);
    startWindow();
    // Still one: the prompter is the same as before, so the mended start has added no error.
    EXPECT_EQ(prompter.errors.size(), 1) << prompter.errors.join(u'\n').toStdString();
    EXPECT_TRUE(statusBar1(*window)->currentMessage().isEmpty());
    EXPECT_EQ(mCustom(*window)->text(), "<free/>");
    EXPECT_EQ(number()->text(), "N-7");
    EXPECT_EQ(state()->currentIndex(), 2);
    EXPECT_TRUE(due()->isChecked());
    EXPECT_EQ(due()->date(), QDate(2022, 2, 2));
    EXPECT_EQ(lines()->text(), "one\r\ntwo");
    EXPECT_EQ(customer()->text(), "ACME");
    // Chosen by the tester while the tabs were there; remembered while they could not be built.
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), GetParam().tabsWhileBroken ? 0 : 2);
}

// The lambdas capture nothing, so they convert to plain function pointers. The cases fail at
// different depths: without the request schema there are no generated tabs, without the response
// schema or with a bad memo value both of them are there.
INSTANTIATE_TEST_SUITE_P(
    Triggers, SchemaFailure,
    testing::Values(
        SchemaFailureCase{"MissingRequestSchema",
                          [](SchemaFailure& t) { QFile::rename(t.schemaFile, t.schemaFile + ".away"); },
                          [](SchemaFailure& t) { QFile::rename(t.schemaFile + ".away", t.schemaFile); }, 0},
        SchemaFailureCase{"MissingResponseSchema",
                          [](SchemaFailure& t) {
                              QFile::remove(t.dir.filePath(QStringLiteral("schemas/OrderResponse.xsd")));
                          },
                          [](SchemaFailure& t) { t.writeSchemas(true); }, 2},
        SchemaFailureCase{"BadMemoValue",
                          [](SchemaFailure& t) {
                              ini::ProfileFile(t.bootPath())
                                  .writeString(u"TSORDER", u"edtOrder_Lines", QStringLiteral("bad%G1"));
                          },
                          [](SchemaFailure& t) {
                              ini::ProfileFile(t.bootPath())
                                  .writeString(u"TSORDER", u"edtOrder_Lines", QStringLiteral("one%0D%0Atwo"));
                          },
                          2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- failed saves -------------------------------------------------------------------------

TEST_F(SettingsWindowTest, AReadOnlyFileEndsTheSaveWithTheErrorAndLosesNothing) {
    // The first run only creates the file, so there is something to make read-only.
    startWindow();
    closeWindow();
    const QByteArray before = boot();
    ASSERT_EQ(::chmod(QFile::encodeName(bootPath()).constData(), 0444), 0);
    startWindow();
    eServer(*window)->setText(QStringLiteral("http://changed/"));
    closeWindow();
    // The error comes once, from the close; the load before it only reads.
    EXPECT_EQ(prompter.errors, QStringList{"Unable to write to " + bootPath()});
    EXPECT_EQ(boot(), before);
}

TEST_F(SettingsWindowTest, AFailedSaveInTheSchemaChoiceSkipsTheLoad) {
    startWindow();
    closeWindow();
    ASSERT_EQ(::chmod(QFile::encodeName(bootPath()).constData(), 0444), 0);
    startWindow();
    // The choice saves first. As that fails, no page is built, so typed values that never reached
    // the file are not thrown away with the old pages.
    chooseSchema(schemaFile);
    EXPECT_EQ(prompter.errors, QStringList{"Unable to write to " + bootPath()});
    EXPECT_EQ(pageNames(), QStringList{"tsCustom"});
    // The mode is set back afterwards, because the close in TearDown saves again.
    EXPECT_EQ(window->odSchema().fileName, schemaFile) << "the dialog keeps the chosen name";
    ::chmod(QFile::encodeName(bootPath()).constData(), 0644);
}

// ---- one write ---------------------------------------------------------------------------

// The save writes once, and exactly the bytes that writing the values one by one in the order of
// the settings would leave: over other sections, stale keys and keys of gone controls.
TEST_F(SettingsWindowTest, ASaveGivesTheBytesOfValueAtATimeWrites) {
    // Mixes what a save may meet: a comment, a foreign section, section and key names in other
    // case, stale keys, and the section of a page that no longer exists.
    const QByteArray before = "; kept\r\n[OTHER]\r\nx=1\r\n\r\n[tsorder]\r\nedtOrder_Gone=stale\r\n"
                              "EDTORDER_STATE=1\r\n\r\n[SETUP]\r\nServerCall=http://old/\r\nStale=1\r\n"
                              "[TSQUERY]\r\nedtQuery_Customer=ACME\r\n[TSGONE]\r\nedtGone_A=x\r\n";
    writeFile(bootPath(), before);
    startWindow();
    chooseSchema(schemaFile);
    number()->setText(QStringLiteral("N 1"));
    lines()->setText(QStringLiteral("a\r\nb"));
    due()->setChecked(true);
    window->setGeometry(70, 60, 900, 650);

    // The writes one at a time, in the order the settings are written, on a copy of the file.
    const QString copy = dir.filePath(QStringLiteral("copy.boot"));
    // Copied after the schema choice, whose save has already changed the file, so both start from
    // the same bytes.
    writeFile(copy, boot());
    const ini::ProfileFile file(copy);
    // The order counts: a key that is new to its section takes its place by the time of writing.
    file.writeString(u"SETUP", u"ServerCall", eServer(*window)->text());
    file.writeInteger(u"SETUP", u"RequestPageIndex", pcRequest(*window)->activePageIndex());
    file.writeInteger(u"SETUP", u"ResponsePageIndex", pcResponse(*window)->activePageIndex());
    file.writeString(u"SETUP", u"SchemaFile", window->odSchema().fileName);
    file.writeString(u"SETUP", u"CustomFileDir", window->odRequest().folder);
    file.writeString(u"SETUP", u"XSLFile", window->stylesheetPath());
    const QRect bounds = window->normalGeometry();
    file.writeInteger(u"FRMMAIN", u"Left", bounds.x());
    file.writeInteger(u"FRMMAIN", u"Top", bounds.y());
    file.writeInteger(u"FRMMAIN", u"Height", bounds.height());
    file.writeInteger(u"FRMMAIN", u"Width", bounds.width());
    file.writeInteger(u"FRMMAIN", u"WindowState", 0);
    file.writeInteger(u"FRMMAIN", u"RequestHeight", window->requestHeight());
    file.writeString(u"TSCUSTOM", u"mCustom", QString());
    file.writeString(u"TSORDER", u"edtOrder_Number", QStringLiteral("N 1"));
    // The index is 1 here, loaded from EDTORDER_STATE: the key was matched without regard to case.
    file.writeInteger(u"TSORDER", u"edtOrder_State", state()->currentIndex());
    // The day number is worked out here from 1899-12-30 and not taken from the client's own
    // conversion. With no time of day it is a whole number.
    file.writeString(u"TSORDER", u"edtOrder_Date",
                     QString::number(QDate(1899, 12, 30).daysTo(date()->date())));
    file.writeString(u"TSORDER", u"edtOrder_Due", QString::number(QDate(1899, 12, 30).daysTo(due()->date())));
    file.writeString(u"TSORDER", u"edtOrder_Due#Checked", QStringLiteral("1"));
    file.writeString(u"TSORDER", u"edtOrder_Lines", QStringLiteral("a%0D%0Ab"));
    file.writeString(u"TSQUERY", u"edtQuery_Customer", QStringLiteral("ACME"));

    closeWindow();
    EXPECT_EQ(boot(), readFile(copy));
    EXPECT_TRUE(boot().startsWith("; kept\r\n[OTHER]\r\nx=1\r\n\r\n[tsorder]\r\nedtOrder_Gone=stale\r\n"));
    // Hidden files are listed too, so a temporary file left by the save would be noticed even if
    // its name begins with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
              QStringList());
}

TEST_F(SettingsWindowTest, TheFileStaysWhereItWasAtStartUp) {
    startWindow();
    eServer(*window)->setText(QStringLiteral("http://kept/"));
    // The executable replaced while the client runs: its path now reads differently.
    overrideExecutablePath(dir.filePath(QStringLiteral("qevtester (deleted)")));
    closeWindow();
    EXPECT_EQ(stored("SETUP", "ServerCall"), "http://kept/");
    // Linux adds " (deleted)" to the path of a running program whose file was replaced. The place
    // of the settings is fixed at the start, so no second file appears under that name.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("qevtester (deleted).boot"))));
}

// ---- placement ----------------------------------------------------------------------------

struct PlacementCase {
    const char* name;
    QRect stored;
    QRect expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << c.name;
}

class Placement : public testing::TestWithParam<PlacementCase> {};

// Two screens side by side, the primary one on the left.
TEST_P(Placement, KeepsAReachableWindowAndBringsBackOneThatIsOnNoScreen) {
    // The primary screen covers x from 0 to 1919 and the second from 1920 to 3199. No window is
    // needed, since the function gets the screens as arguments.
    const QRect primary(0, 0, 1920, 1040);
    const QList<QRect> screens{primary, QRect(1920, 0, 1280, 984)};
    EXPECT_EQ(settings::reachableBounds(GetParam().stored, screens, primary), GetParam().expected);
}

// Bounds are kept while enough of the window can be reached: PartlyOff still shows 150 by 400
// pixels, ACornerOnly just 10 by 10. A window that is brought back is centred on the primary
// screen, so 950 by 700 lands at (1920 - 950) / 2 = 485 and (1040 - 700) / 2 = 170. One larger
// than the screen is cut to it. SmallWindowFullyOn shows that a tiny window counts as reachable
// when it is wholly visible.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    testing::Values(PlacementCase{"OnThePrimary", QRect(58, 35, 950, 700), QRect(58, 35, 950, 700)},
                    PlacementCase{"OnTheSecond", QRect(2000, 100, 950, 700), QRect(2000, 100, 950, 700)},
                    PlacementCase{"PartlyOff", QRect(-800, -300, 950, 700), QRect(-800, -300, 950, 700)},
                    PlacementCase{"ACornerOnly", QRect(-940, -690, 950, 700), QRect(485, 170, 950, 700)},
                    PlacementCase{"ScreenGoneRight", QRect(3300, 100, 950, 700), QRect(485, 170, 950, 700)},
                    PlacementCase{"ScreenGoneBelow", QRect(100, 1200, 600, 400), QRect(660, 320, 600, 400)},
                    PlacementCase{"TooLargeForThePrimary", QRect(5000, 0, 2500, 1600),
                                  QRect(0, 0, 1920, 1040)},
                    PlacementCase{"SmallWindowFullyOn", QRect(3150, 900, 40, 30), QRect(3150, 900, 40, 30)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWindowTest, AWindowStoredOnAScreenThatIsGoneOpensOnThePrimaryScreen) {
    writeFile(bootPath(), "[FRMMAIN]\r\nLeft=-20000\r\nTop=9000\r\nWidth=600\r\nHeight=400\r\n");
    startWindow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed = window->normalGeometry();
    EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
    // Checked apart, because a shrunken window would also lie inside the screen.
    EXPECT_EQ(placed.size(), QSize(600, 400));
}

TEST(SettingsFilePath, IsTheExecutablePathWithBoot) {
    // An extension is replaced and a missing one added. The dot in "/opt/q.d" belongs to the
    // folder and the one in front of ".hidden" begins the name, so neither counts as an extension.
    const std::pair<QString, QString> cases[] = {{"/opt/q/qevtester", "/opt/q/qevtester.boot"},
                                                 {"/opt/q/qevtester.exe", "/opt/q/qevtester.boot"},
                                                 {"/opt/q.d/qevtester", "/opt/q.d/qevtester.boot"},
                                                 {"/opt/q/.hidden", "/opt/q/.hidden.boot"}};
    for (const auto& [executable, expected] : cases) {
        overrideExecutablePath(executable);
        EXPECT_EQ(app::WindowSettings::filePath(), expected);
    }
    // A plain TEST has no TearDown, so the override is cleared by hand for the tests that follow.
    overrideExecutablePath({});
}

} // namespace
} // namespace qev::test
