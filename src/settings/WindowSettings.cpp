/*
 * Carries the main window's state to and from the settings file: addresses and folders, placement,
 * active pages and the request pages' values. Loading follows a fixed order, because the tabs
 * built from the schema must exist before a page is selected or filled. Choosing a schema runs a
 * save and then a load, so the window's present state is in the file when the load reads it back.
 */
#include "settings/WindowSettings.h"

#include "app/MainWindow.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/core/Prompter.h"
#include "platform/ini/ProfileFile.h"
#include "platform/ui/PageControl.h"
#include "settings/CallSettings.h"
#include "settings/PageValues.h"

#include <QFileInfo>
#include <QLineEdit>

namespace qev::settings {
namespace {

const QString kSetup = QStringLiteral("SETUP");
// The main window's name frmMain in upper case.
const QString kFrmMain = QStringLiteral("FRMMAIN");

// These numbers are what the file holds under "WindowState"; changing them would misread existing
// files.
enum StoredWindowState { Normal = 0, Minimized = 1, Maximized = 2 };

int storedStateOf(const QWidget& window) {
    // Qt can set the minimized flag together with the maximized one, so the order decides: such a
    // window is stored as 1. Full screen has no number of its own and comes back as maximized.
    const Qt::WindowStates state = window.windowState();
    if (state & Qt::WindowMinimized)
        return Minimized;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return Maximized;
    return Normal;
}

// Any value other than 1 and 2 opens the window in the normal state.
void applyStoredState(QWidget& window, int stored) {
    // Only these three flags are replaced; others, such as the active one, stay as they are.
    Qt::WindowStates state =
        window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (stored == Minimized)
        state |= Qt::WindowMinimized;
    else if (stored == Maximized)
        state |= Qt::WindowMaximized;
    window.setWindowState(state);
}

// The page-index rule: an index past the last page selects the first, a negative one none.
void selectPage(ui::PageControl& pages, int index) {
    // With three pages, index 3 becomes 0, while -1 is passed on unchanged.
    pages.setActivePageIndex(index >= pages.count() ? 0 : index);
}

QString folderOf(const QString& file) {
    // The root folder already ends with a slash, so one is added only where it is absent:
    // "/a/b.xsd" gives "/a/".
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

WindowSettings::WindowSettings(app::MainWindow& window, Generation generation)
    : window_(window), generation_(std::move(generation)) {
}

QString WindowSettings::filePath() {
    return settingsFilePath();
}

void WindowSettings::loadSettings() {
    const ini::ProfileFile file(filePath());
    app::MainWindow& w = window_;

    w.eServer()->setText(file.readString(kSetup, u"ServerCall", app::MainWindow::defaultServerAddress()));
    w.odRequest().folder = file.readString(kSetup, u"CustomFileDir", executableFolder());
    w.setStylesheetPath(
        file.readString(kSetup, u"XSLFile", executableFolder() + QStringLiteral("qevportal.xslt")));

    // The window's own state is the default, so a file without this key leaves it unchanged.
    const int state = file.readInteger(kFrmMain, u"WindowState", storedStateOf(w));
    applyStoredState(w, state);
    if (state != Maximized) {
        // The normal-state bounds: those of a maximized window are the ones it returns to.
        const QRect current = w.normalGeometry();
        // Each bound falls back to the current one by itself, so a file holding only some of the
        // four still works.
        const int left = file.readInteger(kFrmMain, u"Left", current.x());
        const int top = file.readInteger(kFrmMain, u"Top", current.y());
        const int height = file.readInteger(kFrmMain, u"Height", current.height());
        const int width = file.readInteger(kFrmMain, u"Width", current.width());
        w.setGeometry(left, top, width, height);
    }
    w.setRequestHeight(file.readInteger(kFrmMain, u"RequestHeight", w.requestHeight()));

    const QString schemaFile = file.readString(kSetup, u"SchemaFile", QString());
    // Set before the builders run: they take no arguments, so the schema's name has to be in place
    // already. An empty name builds nothing and points the dialog at the executable's folder.
    w.odSchema().fileName = schemaFile;
    if (!schemaFile.isEmpty()) {
        w.odSchema().folder = folderOf(schemaFile);
        if (generation_.buildRequestTabs)
            generation_.buildRequestTabs();
        if (generation_.buildResponseTables)
            generation_.buildResponseTables();
    } else {
        w.odSchema().folder = executableFolder();
    }

    // Read only now because a stored index may mean a tab that was just built; earlier, it could
    // lie past the last page and fall back to the first.
    selectPage(*w.pcRequest(), file.readInteger(kSetup, u"RequestPageIndex", 0));
    selectPage(*w.pcResponse(), file.readInteger(kSetup, u"ResponsePageIndex", 0));

    for (int i = 0; i < w.pcRequest()->count(); ++i)
        PageValues::load(file, w.pcRequest()->widget(i));
}

void WindowSettings::saveSettings() {
    const ini::ProfileFile file(filePath());
    app::MainWindow& w = window_;

    file.writeString(kSetup, u"ServerCall", w.eServer()->text());
    file.writeInteger(kSetup, u"RequestPageIndex", w.pcRequest()->activePageIndex());
    file.writeInteger(kSetup, u"ResponsePageIndex", w.pcResponse()->activePageIndex());
    file.writeString(kSetup, u"SchemaFile", w.odSchema().fileName);
    file.writeString(kSetup, u"CustomFileDir", w.odRequest().folder);
    file.writeString(kSetup, u"XSLFile", w.stylesheetPath());

    const int state = storedStateOf(w);
    // A minimized or maximized window leaves the bounds in the file as they were, so the last ones
    // saved in the normal state remain.
    if (state == Normal) {
        const QRect bounds = w.normalGeometry();
        file.writeInteger(kFrmMain, u"Left", bounds.x());
        file.writeInteger(kFrmMain, u"Top", bounds.y());
        file.writeInteger(kFrmMain, u"Height", bounds.height());
        file.writeInteger(kFrmMain, u"Width", bounds.width());
    }
    file.writeInteger(kFrmMain, u"WindowState", state);
    file.writeInteger(kFrmMain, u"RequestHeight", w.requestHeight());

    for (int i = 0; i < w.pcRequest()->count(); ++i)
        PageValues::save(file, w.pcRequest()->widget(i));
}

void WindowSettings::btnOpenSchemaClick() {
    app::DialogMemory& odSchema = window_.odSchema();
    const std::optional<QString> chosen = Prompter::current().askOpenFile(
        {QString::fromLatin1(kSchemaFilter), odSchema.folder, odSchema.fileName});
    // A dismissed dialog changes neither the window nor the file.
    if (!chosen)
        return;
    // Both fields must be set before the save, which writes the file name that loadSettings() then
    // reads to rebuild the tabs. In the other order, the load would bring back the previous
    // schema.
    odSchema.folder = folderOf(*chosen);
    odSchema.fileName = *chosen;
    saveSettings();
    loadSettings();
}

} // namespace qev::settings
