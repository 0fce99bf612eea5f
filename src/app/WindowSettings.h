// The main window's settings file: LoadSettings, SaveSettings and the choice of a request schema.
#pragma once

#include "settings/PageValues.h"

#include <QString>
#include <functional>

namespace qev::ini {
class ProfileDocument;
}

namespace qev::app {

class MainWindow;
struct WindowView;

class WindowSettings {
public:
    // The steps of a load that generate from the remembered request schema, in this order.
    struct Generation {
        std::function<void()> buildRequestTabs;
        std::function<void()> buildResponseTables;
    };

    static constexpr const char* kSchemaFilter =
        "XSD Request (*Request.xsd)|*Request.xsd|XSD file (*.xsd)|*.xsd|Any file (*.*)|*.*";

    // The settings file's path is fixed here, at start-up: an executable replaced while the client
    // runs must not move it.
    WindowSettings(MainWindow& window, WindowView& view, Generation generation);

    // The executable's full path with ".boot" in place of its extension, or appended without one.
    static QString filePath();
    // The file this window reads and writes.
    const QString& path() const { return path_; }

    // Reads the file once and applies it: address, folders, stylesheet, window placement, the request
    // tabs of the remembered schema, the active pages and every stored control value. A schema that
    // cannot be loaded, or a value that cannot be decoded, does not stop the load: everything else is
    // applied, the failure is named in the status bar and raised at the end.
    void loadSettings();
    // Writes the window's state into the file at once. Stored values that the last load could not
    // apply stay as they are. A failure keeps the values before it, as writing them one by one would.
    void saveSettings();
    // "Schema ...": asks for a request schema; a choice is saved and then loaded, which generates
    // its tabs and restores their values. A failed save skips the load.
    void btnOpenSchemaClick();

private:
    MainWindow& window_;
    WindowView& view_;
    Generation generation_;
    QString path_;
    settings::AppliedValues applied_;
    // False while the remembered request page could not be selected because its tab was not built.
    bool requestPageApplied_ = true;
};

} // namespace qev::app
