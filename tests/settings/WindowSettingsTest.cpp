// LoadSettings, SaveSettings and "Schema ..." on the real main window.
#include "settings/PageValues.h"
#include "settings/SettingsWindow.h"

#include <QDate>
#include <QLocale>
#include <QSpinBox>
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

TEST_F(SettingsWindowTest, WithoutAFileTheWindowKeepsItsOwnStateAndGeneratesNothing) {
    startWindow();
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_EQ(window->eServer()->text(), "http://localhost:1024/soap/DUvoRuvozu");
    EXPECT_EQ(window->normalGeometry(), QRect(58, 35, 950, 700));
    EXPECT_EQ(window->windowState(), Qt::WindowNoState);
    EXPECT_EQ(window->pcRequest()->activePageIndex(), 0);
    EXPECT_EQ(window->pcResponse()->activePageIndex(), 0);
    EXPECT_EQ(pageNames(), QStringList{"tsCustom"});
    EXPECT_EQ(window->requestHeight(), 250);
    EXPECT_EQ(window->odRequest().folder, executableFolder());
    EXPECT_EQ(window->odSchema().folder, executableFolder());
    EXPECT_EQ(window->odSchema().fileName, QString());
    EXPECT_EQ(window->stylesheetPath(), executableFolder() + "qevportal.xslt");
    EXPECT_FALSE(QFile::exists(bootPath())) << "a load writes nothing";
}

TEST_F(SettingsWindowTest, AFreshFileHoldsTheSectionsAndKeysInWritingOrder) {
    startWindow();
    window->mCustom()->setText(QStringLiteral("a b\r\nc&d"));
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
    EXPECT_EQ(window->mCustom()->lines(), (QStringList{"a b", "c&d"}));
}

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
    EXPECT_EQ(keysOf(sections[3]), (QStringList{"edtOrder_Number", "edtOrder_State", "edtOrder_Date",
                                                "edtOrder_Due", "edtOrder_Lines"}));
    EXPECT_EQ(keysOf(sections[4]), QStringList{"edtQuery_Customer"});
    EXPECT_EQ(stored("SETUP", "SchemaFile"), schemaFile);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("responsetables.xml"))));
}

TEST_F(SettingsWindowTest, EveryValueSurvivesARestart) {
    startWindow();
    chooseSchema(schemaFile);
    window->eServer()->setText(QStringLiteral("https://127.0.0.1:1025/soap/DUvoRuvozu"));
    window->setGeometry(120, 90, 800, 560);
    window->setRequestHeight(300);
    window->odRequest().folder = dir.filePath(QStringLiteral("requests/"));
    window->setStylesheetPath(dir.filePath(QStringLiteral("other.xslt")));
    window->pcRequest()->setActivePageIndex(1);
    window->pcResponse()->setActivePageIndex(3);
    window->mCustom()->setText(QStringLiteral("<Order>\r\n  <Number>1</Number>\r\n</Order>"));
    number()->setText(QString::fromUtf8("Nº 7 = \"seven\" ; [x]"));
    state()->setCurrentIndex(2);
    date()->setDate(QDate(2023, 3, 15));
    due()->setChecked(true);
    due()->setDate(QDate(1899, 12, 1));
    lines()->setText(QStringLiteral("first line\r\n100% sure\r\n"));
    customer()->setText(QStringLiteral("  padded  "));
    restart();

    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_EQ(window->eServer()->text(), "https://127.0.0.1:1025/soap/DUvoRuvozu");
    EXPECT_EQ(window->normalGeometry(), QRect(120, 90, 800, 560));
    EXPECT_EQ(window->requestHeight(), 300);
    EXPECT_EQ(window->odRequest().folder, dir.filePath(QStringLiteral("requests/")));
    EXPECT_EQ(window->stylesheetPath(), dir.filePath(QStringLiteral("other.xslt")));
    EXPECT_EQ(window->odSchema().fileName, schemaFile);
    EXPECT_EQ(window->odSchema().folder, dir.filePath(QStringLiteral("schemas/")));
    EXPECT_EQ(window->windowTitle(), "QEV Dazive Tester --> OrderRequest.xsd");
    EXPECT_EQ(pageNames(), (QStringList{"tsCustom", "tsOrder", "tsQuery"}));
    EXPECT_EQ(window->pcRequest()->activePageIndex(), 1);
    EXPECT_EQ(window->pcResponse()->activePageIndex(), 3);
    EXPECT_EQ(window->mCustom()->text(), "<Order>\r\n  <Number>1</Number>\r\n</Order>");
    EXPECT_EQ(number()->text(), QString::fromUtf8("Nº 7 = \"seven\" ; [x]"));
    EXPECT_EQ(state()->currentIndex(), 2);
    EXPECT_EQ(date()->dateTime(), QDateTime(QDate(2023, 3, 15), QTime(0, 0)));
    EXPECT_EQ(due()->date(), QDate(1899, 12, 1));
    EXPECT_FALSE(due()->isChecked()) << "the tick is no part of the file: a new tab starts unticked";
    EXPECT_EQ(lines()->text(), "first line\r\n100% sure\r\n");
    EXPECT_EQ(customer()->text(), "  padded  ");
    EXPECT_EQ(stored("TSORDER", "edtOrder_Date"), "45000");
    EXPECT_EQ(stored("TSORDER", "edtOrder_Due"), "-29");
    EXPECT_EQ(stored("TSORDER", "edtOrder_Lines"), "first+line%0D%0A100%25+sure%0D%0A");
}

TEST_F(SettingsWindowTest, AMaximizedWindowKeepsTheBoundsOfItsLastNormalState) {
    startWindow();
    window->setGeometry(100, 80, 700, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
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
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_NE(window->normalGeometry().x(), 333);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->isMaximized());
    closeWindow();
    EXPECT_EQ(stored("FRMMAIN", "Left"), "333");
}

TEST_F(SettingsWindowTest, AMinimizedWindowIsStoredAsOneAndLeavesTheBounds) {
    startWindow();
    window->setGeometry(10, 20, 600, 400);
    restart();
    window->setWindowState(Qt::WindowMinimized);
    window->setGeometry(11, 21, 601, 401);
    closeWindow();
    EXPECT_EQ(stored("FRMMAIN", "WindowState"), "1");
    EXPECT_EQ(stored("FRMMAIN", "Left"), "10");
    startWindow();
    EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(window->normalGeometry(), QRect(10, 20, 600, 400));
}

TEST_F(SettingsWindowTest, RequestHeightNeverBelowTheMinimum) {
    writeFile(bootPath(), "[FRMMAIN]\r\nRequestHeight=20\r\n");
    startWindow();
    EXPECT_EQ(window->requestHeight(), 110);
}

TEST_F(SettingsWindowTest, AHandEditedFileGivesDefaultsAndStaysAsItWas) {
    const QByteArray huge(200000, 'h');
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
    EXPECT_EQ(window->eServer()->text(), "http://127.0.0.1:8080/soap/DUvoRuvozu");
    EXPECT_EQ(window->stylesheetPath(), QString::fromLatin1(huge));
    EXPECT_EQ(window->pcRequest()->activePageIndex(), 0);
    EXPECT_EQ(window->pcResponse()->activePageIndex(), 0);
    EXPECT_EQ(window->windowState(), Qt::WindowNoState);
    EXPECT_EQ(window->normalGeometry(), QRect(58, 32, 950, 700));
    EXPECT_EQ(window->requestHeight(), 300);
    EXPECT_EQ(window->mCustom()->text(), "% A");
    EXPECT_EQ(boot(), file) << "a load changed the file";
}

// ---- the page-index rule ------------------------------------------------------------------

struct PageIndexCase {
    const char* stored;
    int request;  // active request page after the load (3 pages)
    int response; // active response page after the load (4 pages)
};

void PrintTo(const PageIndexCase& c, std::ostream* os) {
    *os << '"' << c.stored << '"';
}

class PageIndexRule : public SettingsWindowTest, public testing::WithParamInterface<PageIndexCase> {};

TEST_P(PageIndexRule, SelectsTheStoredPage) {
    startWindow();
    chooseSchema(schemaFile);
    closeWindow();
    const ini::ProfileFile file(bootPath());
    file.writeString(u"SETUP", u"RequestPageIndex", QString::fromUtf8(GetParam().stored));
    file.writeString(u"SETUP", u"ResponsePageIndex", QString::fromUtf8(GetParam().stored));
    startWindow();
    EXPECT_EQ(window->pcRequest()->activePageIndex(), GetParam().request);
    EXPECT_EQ(window->pcResponse()->activePageIndex(), GetParam().response);
    closeWindow();
    EXPECT_EQ(stored("SETUP", "RequestPageIndex"), QString::number(GetParam().request));
    EXPECT_EQ(stored("SETUP", "ResponsePageIndex"), QString::number(GetParam().response));
}

INSTANTIATE_TEST_SUITE_P(Cases, PageIndexRule,
                         testing::Values(PageIndexCase{"7", 0, 0}, PageIndexCase{"-1", -1, -1},
                                         PageIndexCase{"-5", -1, -1}, PageIndexCase{"2", 2, 2},
                                         PageIndexCase{"3", 0, 3}, PageIndexCase{"4", 0, 0},
                                         PageIndexCase{"0x1", 1, 1}, PageIndexCase{"abc", 0, 0}));

TEST_F(SettingsWindowTest, ATabChosenByTheTesterEndsTheStateWithoutActivePage) {
    writeFile(bootPath(), "[SETUP]\r\nRequestPageIndex=-1\r\n");
    startWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(window->pcRequest()->activePageIndex(), -1);
    QTabBar* bar = window->pcRequest()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(window->pcRequest()->activePageIndex(), 0);
}

// ---- control values -------------------------------------------------------------------------

struct ValueCase {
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

const QString kToday = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("T00:00:00");

// The locale's decimal notation, as a tester would type it.
QString localNumber(double value) {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 1);
}
const QString kNoonOf45000 = QStringLiteral("2023-03-15T12:00:00");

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
        const QByteArray line = QByteArray(GetParam().key) + '=';
        const qsizetype at = bytes.indexOf(line);
        ASSERT_GE(at, 0);
        bytes.remove(at, bytes.indexOf("\r\n", at) + 2 - at);
        writeFile(bootPath(), bytes);
    }
    startWindow();
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_EQ(valueOf(QString::fromUtf8(GetParam().key)), GetParam().expected);
}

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

TEST_F(SettingsWindowTest, ATickedOptionalDateStaysTickedWhenItsDateIsRestored) {
    startWindow();
    chooseSchema(schemaFile);
    due()->setChecked(true);
    due()->setDate(QDate(2020, 2, 2));
    ini::ProfileFile(bootPath()).writeString(u"TSORDER", u"edtOrder_Due", QStringLiteral("45000"));
    settings::PageValues::load(ini::ProfileFile(bootPath()), page(QStringLiteral("tsOrder")));
    EXPECT_TRUE(due()->isChecked());
    EXPECT_EQ(due()->date(), QDate(2023, 3, 15));
}

struct BrokenMemoCase {
    const char* stored;
    const char* message;
};

void PrintTo(const BrokenMemoCase& c, std::ostream* os) {
    *os << '"' << c.stored << '"';
}

class BrokenMemoValue : public SettingsWindowTest, public testing::WithParamInterface<BrokenMemoCase> {};

TEST_P(BrokenMemoValue, StopsTheLoadBeforeLaterControls) {
    startWindow();
    chooseSchema(schemaFile);
    number()->setText(QStringLiteral("stored"));
    closeWindow();
    ini::ProfileFile(bootPath()).writeString(u"TSCUSTOM", u"mCustom", QString::fromUtf8(GetParam().stored));
    const QByteArray before = boot();
    startWindow();
    EXPECT_EQ(prompter.errors, QStringList{QString::fromUtf8(GetParam().message)});
    EXPECT_EQ(pageNames(), (QStringList{"tsCustom", "tsOrder", "tsQuery"}));
    EXPECT_EQ(number()->text(), QString()) << "a later control got its value";
    EXPECT_EQ(boot(), before) << "a load changed the file";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenMemoValue,
    testing::Values(BrokenMemoCase{"ab%4", "Error decoding URL style (%XX) encoded string at position 3"},
                    BrokenMemoCase{"x%G1", "Invalid URL encoded character (%G1) at position 2"}));

// ---- which controls take part -----------------------------------------------------------------

class DerivedEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};

TEST_F(SettingsWindowTest, OnlyVisibleDirectChildrenOfTheFourKindsTakePart) {
    startWindow();
    QWidget* tab = window->tsCustom();
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    named(new QLineEdit(QStringLiteral("1"), tab), "edtShown");
    named(new QLineEdit(QStringLiteral("2"), tab), "edtHidden")->hide();
    named(new DerivedEdit(QStringLiteral("3"), tab), "edtDerived");
    auto* box = named(new QWidget(tab), "pnlBox");
    named(new QLineEdit(QStringLiteral("4"), box), "edtNested");
    named(new QSpinBox(tab), "edtSpin");
    auto* combo = static_cast<QComboBox*>(named(new QComboBox(tab), "cbList"));
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    combo->setCurrentIndex(1);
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
    const QString hostile =
        QStringLiteral("x\r\n[SETUP]\r\nServerCall=http://127.0.0.2/\r\nXSLFile=/tmp/evil.xslt");
    number()->setText(hostile);
    const QString kept = number()->text();
    restart();
    EXPECT_EQ(window->eServer()->text(), "http://localhost:1024/soap/DUvoRuvozu");
    EXPECT_EQ(window->stylesheetPath(), executableFolder() + "qevportal.xslt");
    EXPECT_EQ(number()->text(), kept);
    EXPECT_EQ(sectionNames(boot()), (QStringList{"SETUP", "FRMMAIN", "TSCUSTOM", "TSORDER", "TSQUERY"}));
}

// ---- schemas ------------------------------------------------------------------------------

TEST_F(SettingsWindowTest, TheSchemaDialogStartsAtTheRememberedSchema) {
    startWindow();
    window->btnOpenSchema()->click();
    ASSERT_EQ(prompter.dialogs.size(), 1u);
    EXPECT_EQ(prompter.dialogs[0].filter,
              "XSD Request (*Request.xsd)|*Request.xsd|XSD file (*.xsd)|*.xsd|Any file (*.*)|*.*");
    EXPECT_EQ(prompter.dialogs[0].folder, executableFolder());
    EXPECT_EQ(prompter.dialogs[0].fileName, QString());
    chooseSchema(schemaFile);
    restart();
    window->btnOpenSchema()->click();
    ASSERT_EQ(prompter.dialogs.size(), 3u);
    EXPECT_EQ(prompter.dialogs[2].folder, dir.filePath(QStringLiteral("schemas/")));
    EXPECT_EQ(prompter.dialogs[2].fileName, schemaFile);
}

TEST_F(SettingsWindowTest, CancellingTheSchemaDialogChangesNothing) {
    startWindow();
    window->mCustom()->setText(QStringLiteral("typed"));
    window->btnOpenSchema()->click();
    EXPECT_FALSE(QFile::exists(bootPath())) << "cancel saved";
    EXPECT_EQ(window->mCustom()->text(), "typed");
    EXPECT_EQ(pageNames(), QStringList{"tsCustom"});
    EXPECT_EQ(window->odSchema().folder, executableFolder());
}

TEST_F(SettingsWindowTest, ChoosingTheSameSchemaAgainRestoresEveryValue) {
    startWindow();
    chooseSchema(schemaFile);
    number()->setText(QStringLiteral("N-1"));
    state()->setCurrentIndex(2);
    date()->setDate(QDate(2024, 2, 29));
    due()->setDate(QDate(2030, 1, 1));
    lines()->setText(QStringLiteral("one\r\ntwo"));
    customer()->setText(QStringLiteral("ACME"));
    window->pcRequest()->setActivePageIndex(2);
    QWidget* oldOrder = page(QStringLiteral("tsOrder"));
    chooseSchema(schemaFile);
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    EXPECT_NE(page(QStringLiteral("tsOrder")), oldOrder) << "the tabs were not rebuilt";
    EXPECT_EQ(number()->text(), "N-1");
    EXPECT_EQ(state()->currentIndex(), 2);
    EXPECT_EQ(date()->date(), QDate(2024, 2, 29));
    EXPECT_EQ(due()->date(), QDate(2030, 1, 1));
    EXPECT_EQ(lines()->text(), "one\r\ntwo");
    EXPECT_EQ(customer()->text(), "ACME");
    EXPECT_EQ(window->pcRequest()->activePageIndex(), 2);
}

TEST_F(SettingsWindowTest, AFieldGoneFromTheSchemaKeepsItsKey) {
    startWindow();
    chooseSchema(schemaFile);
    number()->setText(QStringLiteral("kept"));
    state()->setCurrentIndex(1);
    closeWindow();
    writeSchemas(false);
    startWindow();
    ASSERT_EQ(number(), nullptr);
    state()->setCurrentIndex(2);
    closeWindow();
    EXPECT_EQ(stored("TSORDER", "edtOrder_Number"), "kept");
    EXPECT_EQ(stored("TSORDER", "edtOrder_State"), "2");
    const std::vector<Section> sections = sectionsOf(boot());
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(keysOf(sections[3]).first(), "edtOrder_Number") << "the key moved";
}

TEST_F(SettingsWindowTest, AFileThatIsNoSchemaLeavesOnlyTheFreeTextTab) {
    startWindow();
    chooseSchema(schemaFile);
    window->pcResponse()->setActivePageIndex(2);
    const QString junk = dir.filePath(QStringLiteral("schemas/JunkRequest.xsd"));
    writeFile(junk, "this is no schema\n\0\xff");
    chooseSchema(junk);
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(pageNames(), QStringList{"tsCustom"});
    EXPECT_FALSE(window->btnRequest()->isEnabled());
    EXPECT_EQ(window->windowTitle(), "QEV Dazive Tester --> JunkRequest.xsd");
    EXPECT_EQ(stored("SETUP", "SchemaFile"), junk);
    EXPECT_EQ(window->odSchema().folder, dir.filePath(QStringLiteral("schemas/")));
}

TEST_F(SettingsWindowTest, AnUnreadableRememberedSchemaStopsTheLoadBeforePagesAndValues) {
    writeFile(bootPath(), "[SETUP]\r\nServerCall=http://127.0.0.1:9/\r\nSchemaFile=" +
                              dir.filePath(QStringLiteral("missing/NoRequest.xsd")).toUtf8() +
                              "\r\nResponsePageIndex=2\r\n[TSCUSTOM]\r\nmCustom=not+applied\r\n");
    startWindow();
    EXPECT_EQ(prompter.errors.size(), 1);
    EXPECT_EQ(window->eServer()->text(), "http://127.0.0.1:9/") << "what came before the error stays applied";
    EXPECT_EQ(window->pcResponse()->activePageIndex(), 1) << "the window's own active page";
    EXPECT_EQ(window->mCustom()->text(), QString());
    EXPECT_FALSE(window->btnRequest()->isEnabled());
}

// ---- failed saves -------------------------------------------------------------------------

TEST_F(SettingsWindowTest, AReadOnlyFileEndsTheSaveWithTheErrorAndLosesNothing) {
    startWindow();
    closeWindow();
    const QByteArray before = boot();
    ASSERT_EQ(::chmod(QFile::encodeName(bootPath()).constData(), 0444), 0);
    startWindow();
    window->eServer()->setText(QStringLiteral("http://changed/"));
    closeWindow();
    EXPECT_EQ(prompter.errors, QStringList{"Unable to write to " + bootPath()});
    EXPECT_EQ(boot(), before);
}

TEST_F(SettingsWindowTest, AFailedSaveInTheSchemaChoiceSkipsTheLoad) {
    startWindow();
    closeWindow();
    ASSERT_EQ(::chmod(QFile::encodeName(bootPath()).constData(), 0444), 0);
    startWindow();
    chooseSchema(schemaFile);
    EXPECT_EQ(prompter.errors, QStringList{"Unable to write to " + bootPath()});
    EXPECT_EQ(pageNames(), QStringList{"tsCustom"});
    EXPECT_EQ(window->odSchema().fileName, schemaFile) << "the dialog keeps the chosen name";
    ::chmod(QFile::encodeName(bootPath()).constData(), 0644);
}

TEST(SettingsFilePath, IsTheExecutablePathWithBoot) {
    const std::pair<QString, QString> cases[] = {{"/opt/q/qevtester", "/opt/q/qevtester.boot"},
                                                 {"/opt/q/qevtester.exe", "/opt/q/qevtester.boot"},
                                                 {"/opt/q.d/qevtester", "/opt/q.d/qevtester.boot"},
                                                 {"/opt/q/.hidden", "/opt/q/.hidden.boot"}};
    for (const auto& [executable, expected] : cases) {
        overrideExecutablePath(executable);
        EXPECT_EQ(settings::WindowSettings::filePath(), expected);
    }
    overrideExecutablePath({});
}

} // namespace
} // namespace qev::test
