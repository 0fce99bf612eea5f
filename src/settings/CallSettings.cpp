/*
 * Works out the settings file's path from the executable's name and reads the call's address and
 * stylesheet from it, each with a default.
 */
#include "settings/CallSettings.h"

#include "platform/core/ClientFiles.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ini/ProfileFile.h"

#include <QFileInfo>

namespace qev::settings {

QString defaultServerAddress() {
    return QStringLiteral("http://localhost:1024/soap/DUvoRuvozu");
}

QString settingsFilePath() {
    const QString name = QFileInfo(executablePath()).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the very start does not count as an extension: "a.exe" gives "a.boot", ".a" gives
    // ".a.boot".
    return configFolder() + (dot <= 0 ? name : name.left(dot)) + QStringLiteral(".boot");
}

CallSettings readCallSettings() {
    const ini::ProfileFile file(settingsFilePath());
    const QString setup = QStringLiteral("SETUP");
    return {file.readString(setup, u"ServerCall", defaultServerAddress()),
            file.readString(setup, u"XSLFile", defaultStylesheetPath())};
}

} // namespace qev::settings
