// What a call takes from the settings file, read without a window: the address and the stylesheet.
// Nothing here writes the file.
#pragma once

#include <QString>

namespace qev::settings {

// The service address when the settings name none.
QString defaultServerAddress();

// In the config folder: the executable's name with ".boot" in place of its extension, or appended
// without one.
QString settingsFilePath();

struct CallSettings {
    QString serverAddress;  // "SETUP" / "ServerCall"
    QString stylesheetPath; // "SETUP" / "XSLFile"
};

// The values of the settings file, with the window's defaults for what it
// does not hold (or when there is no file).
CallSettings readCallSettings();

} // namespace qev::settings
