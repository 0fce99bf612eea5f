// The main window's settings file: LoadSettings, SaveSettings and the choice of a request schema.
#pragma once

#include <QString>
#include <functional>

namespace qev::app {
class MainWindow;
}

namespace qev::settings {

class WindowSettings {
public:
    // The steps of a load that generate from the remembered request schema, in this order.
    struct Generation {
        std::function<void()> buildRequestTabs;
        std::function<void()> buildResponseTables;
    };

    static constexpr const char* kSchemaFilter =
        "XSD Request (*Request.xsd)|*Request.xsd|XSD file (*.xsd)|*.xsd|Any file (*.*)|*.*";

    WindowSettings(app::MainWindow& window, Generation generation);

    // The executable's full path with ".boot" in place of its extension, or appended without one.
    static QString filePath();

    // Reads the file and applies it: address, folders, stylesheet, window placement, the request
    // tabs of the remembered schema, the active pages and every stored control value. An error
    // stops the load and leaves applied what was applied before it.
    void loadSettings();
    // Writes the window's state into the file, one value at a time; an error stops the save and
    // leaves the values written before it.
    void saveSettings();
    // "Schema ...": asks for a request schema; a choice is saved and then loaded, which generates
    // its tabs and restores their values. A failed save skips the load.
    void btnOpenSchemaClick();

private:
    app::MainWindow& window_;
    Generation generation_;
};

} // namespace qev::settings
