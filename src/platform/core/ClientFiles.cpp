#include "platform/core/ClientFiles.h"

#include "platform/core/ExecutableFolder.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace qev {
namespace {

const QString kStylesheet = QStringLiteral("qevportal.xslt");

// The folder of the install prefix that a relative path from PREFIX/bin names, when it is one.
QString installedFolder(const char* fromBin) {
    const QString folder = QDir::cleanPath(executableFolder() + QLatin1String(fromBin));
    return QFileInfo(folder).isDir() ? folder + u'/' : QString();
}

// A folder that does not exist counts as writable: writing there fails with its own message, as it
// always has.
bool cannotWrite(const QString& folder) {
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return false;
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

// An XDG base folder: the variable when it holds an absolute path, else the default under the home.
QString baseFolder(const char* variable, const char* underHome) {
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + u'/' + QLatin1String(underHome);
}

// The client's folder under an XDG base folder, made with each missing parent readable by its user
// only, as the XDG rules ask.
QString userFolder(const char* variable, const char* underHome) {
    const QString folder = baseFolder(variable, underHome) + QStringLiteral("/qevtester");
    QStringList missing;
    for (QString f = folder; !f.isEmpty() && f != u'/' && !QFileInfo::exists(f); f = QFileInfo(f).path())
        missing.prepend(f);
    for (const QString& f : missing)
        QDir().mkdir(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder + u'/';
}

} // namespace

QString installedDataFolder() {
    return installedFolder(QEV_DATA_FROM_BIN);
}

QString installedLibraryFolder() {
    return installedDataFolder().isEmpty() ? QString() : installedFolder(QEV_LIBRARY_FROM_BIN);
}

bool usesUserFolders() {
    return !installedDataFolder().isEmpty() || cannotWrite(executableFolder());
}

QString configFolder() {
    return usesUserFolders() ? userFolder("XDG_CONFIG_HOME", ".config") : executableFolder();
}

QString cacheFolder() {
    return usesUserFolders() ? userFolder("XDG_CACHE_HOME", ".cache") : executableFolder();
}

QString defaultStylesheetPath() {
    const QString beside = executableFolder() + kStylesheet;
    if (!usesUserFolders() || QFileInfo::exists(beside))
        return beside;
    QStringList candidates{baseFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/qevtester/") +
                           kStylesheet};
    if (const QString installed = installedDataFolder(); !installed.isEmpty())
        candidates << installed + kStylesheet;
    for (const QString& candidate : candidates)
        if (QFileInfo::exists(candidate))
            return candidate;
    return beside;
}

QString documentsFolder() {
    const QString installed = installedDataFolder();
    return installed.isEmpty() ? executableFolder() : installed;
}

} // namespace qev
