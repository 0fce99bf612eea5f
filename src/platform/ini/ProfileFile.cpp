/*
 * Offers single reads and writes on a settings file by loading a fresh ProfileDocument for every
 * call. A write changes that document and saves it at once, so several writes mean as many loads
 * and replacements of the file.
 */
#include "platform/ini/ProfileFile.h"

#include "platform/core/Exception.h"
#include "platform/ini/ProfileDocument.h"

#include <utility>

namespace qev::ini {

ProfileFile::ProfileFile(QString path) : path_(std::move(path)) {
}

QString ProfileFile::readString(QStringView section, QStringView key, const QString& defaultValue) const {
    return ProfileDocument::read(path_).readString(section, key, defaultValue);
}

bool ProfileFile::parseInteger(QStringView text, int& value) {
    return ProfileDocument::parseInteger(text, value);
}

int ProfileFile::readInteger(QStringView section, QStringView key, int defaultValue) const {
    // A file that is missing or cannot be read gives an empty document, hence the default.
    return ProfileDocument::read(path_).readInteger(section, key, defaultValue);
}

void ProfileFile::writeString(QStringView section, QStringView key, const QString& value) const {
    ProfileDocument document = ProfileDocument::read(path_);
    // A refused name raises before save, so the file is not touched.
    if (!document.writeString(section, key, value))
        throw Exception(QStringLiteral("Unable to write to %1").arg(path_));
    document.save(path_);
}

void ProfileFile::writeInteger(QStringView section, QStringView key, int value) const {
    writeString(section, key, QString::number(value));
}

} // namespace qev::ini
