#include "settings/CallSettings.h"

#include "platform/core/ExecutableFolder.h"
#include "platform/ini/ProfileFile.h"

#include <QFileInfo>

namespace qev::settings {

QString defaultServerAddress() {
    return QStringLiteral("http://localhost:1024/soap/DUvoRuvozu");
}

QString settingsFilePath() {
    const QString executable = executablePath();
    const QFileInfo info(executable);
    const qsizetype dot = info.fileName().lastIndexOf(u'.');
    if (dot <= 0)
        return executable + QStringLiteral(".boot");
    return executable.left(executable.size() - (info.fileName().size() - dot)) + QStringLiteral(".boot");
}

CallSettings readCallSettings() {
    const ini::ProfileFile file(settingsFilePath());
    const QString setup = QStringLiteral("SETUP");
    return {file.readString(setup, u"ServerCall", defaultServerAddress()),
            file.readString(setup, u"XSLFile", executableFolder() + QStringLiteral("qevportal.xslt"))};
}

} // namespace qev::settings
