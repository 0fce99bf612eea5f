/*
 * Carries the window's state between its controls and the settings file. A load reads the file
 * once and works in a fixed order: plain fields and placement first, then the tabs generated from
 * the remembered schema, then the active pages, and the stored control values last, since those
 * need the tabs to exist. Errors on the way are collected and thrown together at the end. A save
 * reads the file again, overwrites its own entries and writes it back. Both directions share
 * applied_ and requestPageApplied_, through which a save knows what the last load managed to
 * restore.
 */
#include "app/WindowSettings.h"

#include "app/MainWindow.h"
#include "app/WindowView.h"
#include "platform/core/ClientFiles.h"
#include "platform/core/Exception.h"
#include "platform/core/Prompter.h"
#include "platform/ini/ProfileDocument.h"
#include "platform/ui/PageControl.h"
#include "platform/schema/ResponseTables.h"
#include "settings/CallSettings.h"
#include "settings/PageValues.h"
#include "settings/WindowPlacement.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

namespace qev::app {
namespace {

const QString kSetup = QStringLiteral("SETUP");
// The main window's name frmMain in upper case.
const QString kFrmMain = QStringLiteral("FRMMAIN");

// These numbers are what the WindowState entry holds, so changing them would misread existing
// files.
enum StoredWindowState { Normal = 0, Minimized = 1, Maximized = 2 };

// Minimized is tested first because Qt can report a window as minimized and maximized at once;
// such a window is stored as 1. Full screen has no number of its own and counts as maximized.
int storedStateOf(const QWidget& window) {
    const Qt::WindowStates state = window.windowState();
    if (state & Qt::WindowMinimized)
        return Minimized;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return Maximized;
    return Normal;
}

// Any value other than 1 and 2 opens the window in the normal state.
void applyStoredState(QWidget& window, int stored) {
    // Clears just the three size states, so other flags such as the active one survive.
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
    // With 3 pages, index 3 selects page 0, index 2 stays 2, and -1 is passed on as it is.
    pages.setActivePageIndex(index >= pages.count() ? 0 : index);
}

// Bounds that would leave the window on no screen (one that is gone) put it on the primary screen.
QRect placedOnAScreen(const QRect& stored) {
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    // Qt returns null here when no screen is connected; an empty rectangle then stands in for it.
    const QScreen* primary = QGuiApplication::primaryScreen();
    return settings::reachableBounds(stored, screens, primary ? primary->availableGeometry() : QRect());
}

} // namespace

WindowSettings::WindowSettings(MainWindow& window, WindowView& view, Generation generation)
    : window_(window), view_(view), generation_(std::move(generation)), path_(filePath()) {
}

QString WindowSettings::filePath() {
    return settings::settingsFilePath();
}

void WindowSettings::loadSettings() {
    const ini::ProfileDocument file = ini::ProfileDocument::read(path_);
    MainWindow& w = window_;
    QStringList errors;
    view_.statusBar1->clearMessage();

    // Each read names its own fallback, so a missing file or entry gives a usable default.
    view_.eServer->setText(file.readString(kSetup, u"ServerCall", MainWindow::defaultServerAddress()));
    w.odRequest().folder = file.readString(kSetup, u"CustomFileDir", documentsFolder());
    w.setStylesheetPath(file.readString(kSetup, u"XSLFile", defaultStylesheetPath()));

    // Without a stored state the window's present one is applied again, which changes nothing.
    const int state = file.readInteger(kFrmMain, u"WindowState", storedStateOf(w));
    applyStoredState(w, state);
    if (state != Maximized) {
        // The normal-state bounds: those of a maximized window are the ones it returns to.
        const QRect current = w.normalGeometry();
        // Each bound falls back separately to the current one, so a file holding just Left moves
        // the window sideways and keeps its size.
        const QRect stored(file.readInteger(kFrmMain, u"Left", current.x()),
                           file.readInteger(kFrmMain, u"Top", current.y()),
                           file.readInteger(kFrmMain, u"Width", current.width()),
                           file.readInteger(kFrmMain, u"Height", current.height()));
        w.setGeometry(placedOnAScreen(stored));
    }
    w.setRequestHeight(file.readInteger(kFrmMain, u"RequestHeight", w.requestHeight()));

    // The controls of the tabs built now get their values in this load; nothing before counts.
    applied_.clear();
    // Stays true when no schema is remembered: no build has failed then, and the stored page
    // counts as applied.
    bool generated = true;
    const QString schemaFile = file.readString(kSetup, u"SchemaFile", QString());
    w.odSchema().fileName = schemaFile;
    if (!schemaFile.isEmpty()) {
        w.odSchema().folder = folderOf(schemaFile);
        // A schema that cannot be loaded costs its own tabs only: the free-text tab and every value
        // stored for the others still come back, and "Pošlji" sends from "Poljubno".
        const auto step = [&](const std::function<void()>& run, const QString& schema) {
            // An unset step counts as done, so a window without generation still loads.
            if (!run)
                return true;
            try {
                run();
                return true;
            } catch (const std::exception& e) {
                // The message is kept for the exception at the end of the load, while the status
                // bar shows at once which schema failed.
                errors << messageOf(e);
                view_.statusBar1->showMessage(QStringLiteral("The schema \"%1\" could not be loaded.")
                                                .arg(QDir::toNativeSeparators(schema)));
                return false;
            }
        };
        // The response tables are tried only after the request tabs succeeded. A failure of the
        // tables alone leaves generated true, since the request pages are there.
        generated = step(generation_.buildRequestTabs, schemaFile);
        if (generated)
            step(generation_.buildResponseTables, schema::responseSchemaPath(schemaFile));
        else
            view_.btnRequest->setEnabled(true);
    } else {
        w.odSchema().folder = documentsFolder();
    }

    const int requestPage = file.readInteger(kSetup, u"RequestPageIndex", 0);
    // Judged before selectPage replaces the index. If the tabs failed and one page remains, a
    // stored 4 gives 4 < 1, false: page 0 is shown, and the next save leaves the 4 in the file.
    requestPageApplied_ = generated || requestPage < view_.pcRequest->count();
    selectPage(*view_.pcRequest, requestPage);
    selectPage(*view_.pcResponse, file.readInteger(kSetup, u"ResponsePageIndex", 0));

    // Runs after the build, so the controls of generated tabs receive their values too. Each page
    // adds its own errors and the loop goes on.
    for (int i = 0; i < view_.pcRequest->count(); ++i)
        errors << settings::PageValues::load(file, view_.pcRequest->widget(i), applied_);
    for (const seam::StoredOptions& options : window_.storedOptions())
        options.load(file);

    // Thrown last, so that a failure never keeps later values from being applied.
    if (!errors.isEmpty())
        throw Exception(errors.join(u'\n'));
}

void WindowSettings::saveSettings() {
    // Starts from the file's present content, so that entries this save does not write are carried
    // over.
    ini::ProfileDocument file = ini::ProfileDocument::read(path_);
    MainWindow& w = window_;
    // Like value-at-a-time writes, a refused name keeps what came before it.
    const auto refused = [&] {
        // Writing happens in memory until here or the final save, so without this line the values
        // accepted before the refusal would be lost.
        file.save(path_);
        throw Exception(QStringLiteral("Unable to write to %1").arg(path_));
    };
    const auto write = [&](const QString& section, QStringView key, const QString& value) {
        if (!file.writeString(section, key, value))
            refused();
    };
    const auto number = [](int value) {
        return QString::number(value);
    };

    write(kSetup, u"ServerCall", view_.eServer->text());
    // The remembered page of tabs that could not be built stays remembered.
    if (requestPageApplied_ || !file.contains(kSetup, u"RequestPageIndex"))
        write(kSetup, u"RequestPageIndex", number(view_.pcRequest->activePageIndex()));
    write(kSetup, u"ResponsePageIndex", number(view_.pcResponse->activePageIndex()));
    write(kSetup, u"SchemaFile", w.odSchema().fileName);
    write(kSetup, u"CustomFileDir", w.odRequest().folder);
    write(kSetup, u"XSLFile", w.stylesheetPath());

    const int state = storedStateOf(w);
    // A maximized or minimized window leaves the stored bounds alone, so the file still holds
    // those of the last save in the normal state.
    if (state == Normal) {
        const QRect bounds = w.normalGeometry();
        write(kFrmMain, u"Left", number(bounds.x()));
        write(kFrmMain, u"Top", number(bounds.y()));
        write(kFrmMain, u"Height", number(bounds.height()));
        write(kFrmMain, u"Width", number(bounds.width()));
    }
    write(kFrmMain, u"WindowState", number(state));
    write(kFrmMain, u"RequestHeight", number(w.requestHeight()));

    // applied_ tells PageValues which values the last load restored; it must be the same set that
    // loadSettings filled.
    for (int i = 0; i < view_.pcRequest->count(); ++i)
        if (!settings::PageValues::save(file, view_.pcRequest->widget(i), applied_))
            refused();
    for (const seam::StoredOptions& options : window_.storedOptions())
        if (!options.save(file))
            refused();
    file.save(path_);
}

void WindowSettings::btnOpenSchemaClick() {
    DialogMemory& odSchema = window_.odSchema();
    const std::optional<QString> chosen = Prompter::current().askOpenFile(
        {QString::fromLatin1(kSchemaFilter), odSchema.folder, odSchema.fileName});
    if (!chosen)
        return;
    odSchema.folder = folderOf(*chosen);
    odSchema.fileName = *chosen;
    // The save has to come first: loadSettings takes the schema name from the file and would
    // otherwise bring back the earlier choice.
    saveSettings();
    loadSettings();
}

} // namespace qev::app
