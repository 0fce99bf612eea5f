#include "platform/core/ExecutableFolder.h"

#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace qev {
namespace {
QString& overridden() {
    static QString path;
    return path;
}
} // namespace

QString executablePath() {
    if (!overridden().isEmpty())
        return overridden();
    // Resolved once: an executable replaced while the client runs reads as "name (deleted)" later.
    static const QString resolved = [] {
        std::error_code ec;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? QString() : QString::fromStdString(self.string());
    }();
    return resolved;
}

QString executableFolder() {
    QString folder = QFileInfo(executablePath()).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void overrideExecutablePath(const QString& path) {
    overridden() = path;
}

} // namespace qev
