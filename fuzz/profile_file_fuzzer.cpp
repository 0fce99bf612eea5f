// Fuzz target: the settings file reader over arbitrary file contents, and writing a value into
// such a file so that it reads back unchanged.
#include "platform/core/Exception.h"
#include "platform/ini/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    if (size < 1 || !folder.isValid())
        return 0;
    // The first byte says how many of the last bytes form a value to write.
    const std::size_t valueLength = std::min<std::size_t>(data[0] % 32, size - 1);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t fileLength = size - 1 - valueLength;
    QString value = QString::fromUtf8(bytes + fileLength, static_cast<qsizetype>(valueLength));
    value.remove(QChar(u'\0'));

    const QString path = folder.filePath(QStringLiteral("fuzz.boot"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes, static_cast<qint64>(fileLength));
    }
    const qev::ini::ProfileFile profile(path);
    const QString sections[] = {QStringLiteral("Main"), QStringLiteral("Poljubno"), QString()};
    const QString keys[] = {QStringLiteral("Text"), QStringLiteral("Left"), QString()};
    for (const auto& section : sections)
        for (const auto& key : keys) {
            (void)profile.readString(section, key, QStringLiteral("default"));
            (void)profile.readInteger(section, key, 7);
        }
    try {
        profile.writeString(sections[0], keys[0], value);
        if (profile.readString(sections[0], keys[0], QString()) != value)
            std::abort();
        profile.writeInteger(sections[1], keys[1], -42);
        if (profile.readInteger(sections[1], keys[1], 0) != -42)
            std::abort();
        // The first write still reads as it was written.
        if (profile.readString(sections[0], keys[0], QString()) != value)
            std::abort();
    } catch (const qev::Exception&) {
        // A file that cannot be written is a clear failure.
    }
    return 0;
}
