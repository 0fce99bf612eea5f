// The widgets library: memo text and lines, dialog filters, page control without an active page,
// and the widget-backed prompter's boxes and dialogs.
#include "platform/ui/FileFilter.h"
#include "platform/ui/Memo.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/WidgetPrompter.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace qev;
using namespace qev::ui;

// Exercises the widgets one at a time, without the client's main window. The memo, filter and page
// tests set a value and read back what the widget or function makes of it. The prompter's calls
// block in a modal window, so those tests first queue a check with onNextModal and then make the
// call. The check runs inside the modal window's event loop and has to close that window, or the
// call would not return. What the call returned or the check noted is compared afterwards.
TEST(Memo, TextHasCrLfLineBreaksWhateverWasSet) {
    // A lone CR or LF becomes CRLF, while a CRLF already there is not doubled. The last row guards
    // the no-break space, which Qt's own toPlainText() turns into an ordinary space.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\rb\r\n"), QStringLiteral("a\r\nb\r\n")},
        {QStringLiteral("a\r\n\r\nb\n"), QStringLiteral("a\r\n\r\nb\r\n")},
        {QStringLiteral("\n"), QStringLiteral("\r\n")},
        {QString(), QString()},
        {QStringLiteral("no\u00a0break\tspace"), QStringLiteral("no\u00a0break\tspace")},
    };
    // One memo serves all rows, so each setText must also replace the text of the row before; the
    // null string has to clear it.
    Memo memo;
    for (const auto& [set, got] : cases) {
        memo.setText(set);
        EXPECT_EQ(memo.text(), got) << set.toStdString();
    }
}

TEST(Memo, LinesAsTypedAndWrapAndScrollBarsAsConfigured) {
    Memo memo;
    memo.setText(QStringLiteral("a\r\n\r\n  b  \r\n"));
    // The final line break ends the third line and does not start a fourth. The empty line in the
    // middle and the spaces around b are kept.
    EXPECT_EQ(memo.lines(), QStringList({"a", "", "  b  "}));
    memo.setText(QString());
    // Empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(memo.lines().isEmpty());

    // The defaults are read before anything is configured, so these two checks must stay ahead of
    // the setters.
    EXPECT_TRUE(memo.wordWrap());
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    memo.setWordWrap(false);
    memo.setScrollBars(Memo::ScrollBars::Both);
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Going from Both to Vertical must also switch the horizontal bar off again, not just leave
    // the vertical one on.
    memo.setScrollBars(Memo::ScrollBars::Vertical);
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(FileFilter, PairsBecomeQtNameFilters) {
    // The input alternates label and pattern, split by bars. A label that already shows its
    // pattern does not get it twice, *.* becomes *, which in Qt also matches names without a dot,
    // and semicolons become spaces. An empty label is replaced by its pattern; a label without a
    // pattern is dropped.
    const std::pair<const char*, QStringList> cases[] = {
        {"XML file (*.xml)|*.xml|Any file (*.*)|*.*", {"XML file (*.xml)", "Any file (*)"}},
        {"XSD Request (*Request.xsd)|*Request.xsd|XSD file (*.xsd)|*.xsd|Any file (*.*)|*.*",
         {"XSD Request (*Request.xsd)", "XSD file (*.xsd)", "Any file (*)"}},
        {"Texts|*.txt;*.log", {"Texts (*.txt *.log)"}},
        {"|*.xml", {"*.xml (*.xml)"}},
        {"Dangling|", {}},
        {"", {}},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(toNameFilters(QString::fromUtf8(filter)), expected) << filter;
}

TEST(PageControl, CanHaveNoActivePageUntilATabIsChosen) {
    PageControl pages;
    pages.resize(300, 200);
    pages.addTab(new QWidget, QStringLiteral("One"));
    pages.addTab(new QWidget, QStringLiteral("Two"));
    pages.show();
    // isVisible() further down is true only for widgets whose window is shown, so the control must
    // be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    EXPECT_EQ(pages.activePageIndex(), 0);

    pages.setActivePageIndex(-1);
    EXPECT_EQ(pages.activePageIndex(), -1);
    EXPECT_EQ(pages.activePage(), nullptr);
    auto* blank = pages.findChild<QWidget*>(QStringLiteral("qev_no_page"));
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(blank->isVisible());
    // The tab widget still has a current page although activePage() is null. The blank widget has
    // to cover that page fully, and mapTo() gives the page's corner in the control's coordinates
    // for the comparison.
    QWidget* hidden = pages.currentWidget();
    EXPECT_TRUE(blank->geometry().contains(QRect(hidden->mapTo(&pages, QPoint()), hidden->size())));

    // Clicking the tab that is still highlighted makes its page active again.
    QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(0).center());
    // QTabBar sends no currentChanged for a click on the tab that is already current, so a control
    // relying on that signal alone would stay without a page.
    EXPECT_EQ(pages.activePageIndex(), 0);
    EXPECT_FALSE(blank->isVisible());

    pages.setActivePageIndex(1);
    EXPECT_EQ(pages.activePage(), pages.widget(1));
    // With two pages the valid indexes are 0 and 1, so 2 counts as no page and reads back as -1.
    pages.setActivePageIndex(2);
    EXPECT_EQ(pages.activePageIndex(), -1);
    pages.setActivePageIndex(1);
    // Deleting a page's widget also removes its tab, so count() falls each time and the loop ends.
    while (pages.count() > 0)
        delete pages.widget(0);
    EXPECT_EQ(pages.activePageIndex(), -1);
}

namespace {

// Runs the check on the modal window that the next call opens, then closes it.
void onNextModal(std::function<void(QWidget*)> check) {
    // A zero timer fires once an event loop runs, which here is the one of the modal window opened
    // by the next call. The check is copied into the lambda because this function returns before
    // the timer fires; what a check captures by reference stays alive, as its test is still inside
    // the blocking call.
    QTimer::singleShot(0, [check] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        check(modal);
    });
}

} // namespace

TEST(WidgetPrompter, ErrorAndMessageBoxes) {
    WidgetPrompter prompter;
    QString seen;
    onNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen = box->text() + u'|' + box->windowTitle();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    // The text looks like markup and must reach the box unchanged, neither escaped nor stripped.
    prompter.showError(QStringLiteral("Broken <b>"));
    EXPECT_EQ(seen, QStringLiteral("Broken <b>|") + QCoreApplication::applicationName());

    onNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->buttons().size(), 1);
        box->button(QMessageBox::Ok)->click();
    });
    prompter.showMessage(QStringLiteral("Loaded"));
    EXPECT_EQ(seen, QStringLiteral("Loaded"));
}

TEST(WidgetPrompter, FileDialogsTakeFilterFolderAndPresetName) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("a.xml"));
    test::writeFile(existing, "x");
    WidgetPrompter prompter;
    const FileDialogRequest request{
        QStringLiteral("XML file (*.xml)|*.xml|Any file (*.*)|*.*"), dir.path(), {}};

    onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->nameFilters(), QStringList({"XML file (*.xml)", "Any file (*)"}));
        EXPECT_EQ(dialog->directory().absolutePath(), dir.path());
        EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
        dialog->selectFile(existing);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so QFileDialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(prompter.askOpenFile(request), std::optional<QString>(existing));

    // A closed dialog gives nullopt, so a caller can tell giving up from a chosen path.
    onNextModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(prompter.askOpenFile(request), std::nullopt);

    // Save: replacing needs no confirmation, no extension is added, and a preset name with a folder
    // of its own starts there.
    const QString sub = dir.filePath(QStringLiteral("sub"));
    // The folder is created first, because the dialog is expected to start in it.
    QDir().mkpath(sub);
    onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
        EXPECT_EQ(dialog->directory().absolutePath(), sub);
        dialog->selectFile(existing);
        static_cast<QDialog*>(dialog)->accept();
    });
    // The request names dir as its folder but presets sub/b, and the check above expects sub: the
    // preset's folder wins. The result is the file chosen in the dialog, not the preset.
    EXPECT_EQ(prompter.askSaveFile({request.filter, dir.path(), sub + QStringLiteral("/b")}),
              std::optional<QString>(existing));
}

TEST(WidgetPrompter, FolderDialogStartsInTheFolderAndShowsFoldersOnly) {
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("suite"));
    QDir().mkpath(sub);
    WidgetPrompter prompter;

    onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(dialog->directory().absolutePath(), dir.path());
        // The chosen folder differs from the start folder, so the result shows that the choice is
        // returned and not just the folder handed in.
        dialog->selectFile(sub);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(prompter.askFolder({{}, dir.path(), {}}), std::optional<QString>(sub));

    onNextModal([](QWidget* w) { w->close(); });
    EXPECT_EQ(prompter.askFolder({{}, dir.path(), {}}), std::nullopt);
}
