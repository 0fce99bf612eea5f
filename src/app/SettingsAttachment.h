// Gives the main window its settings file, its choice of a request schema and the generation of
// request tabs and response tables from that schema.
#pragma once

#include "app/WindowSchemas.h"
#include "app/WindowSettings.h"

namespace qev::app {

class MainWindow;

class SettingsAttachment {
public:
    // Fills the window's own hooks: loadSettings, saveSettings, btnOpenSchemaClick, and
    // buildRequestText (the assembly of a generated tab, which reads the request schema held here).
    explicit SettingsAttachment(MainWindow& window);
    // Empties the hooks again, so the window never calls into a gone attachment.
    ~SettingsAttachment();
    SettingsAttachment(const SettingsAttachment&) = delete;
    SettingsAttachment& operator=(const SettingsAttachment&) = delete;

    WindowSchemas& schemas() { return schemas_; }
    WindowSettings& settings() { return settings_; }

private:
    MainWindow& window_;
    WindowSchemas schemas_;
    WindowSettings settings_;
};

} // namespace qev::app
