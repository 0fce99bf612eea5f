// The settings file: an initialization file read and written one value at a time.
#pragma once

#include <QString>
#include <QStringView>

namespace qev::ini {

// Every call reads or rewrites the file on disk; nothing of it is kept between calls. A whole load
// or save reads or writes it once through ProfileDocument, which follows the same rules.
//
// Format: "[Section]" lines and "Key=Value" lines; section and key names compare without regard
// to case, blanks and tabs around names and values are ignored, lines starting with ";" are
// comments. When a section or a key occurs twice, the first occurrence counts for reading and
// writing. Lines that fit none of these forms are kept but mean nothing.
//
// A value is one line. A value that holds a line break, starts or ends with a blank or a tab, or
// starts with a double quote is written between double quotes, with "\\", "\r" and "\n" standing
// for a backslash, CR and LF; any value between double quotes is read without them and with those
// three sequences turned back. Every other value is written as it is.
//
// Writing replaces an existing key's value in place, adds a new key after the last non-blank line
// of its section and a new section at the end of the file; every other byte of the file stays as
// it was, and new lines follow the file's line breaks (CR LF for a new file). Nothing is removed.
class ProfileFile {
public:
    explicit ProfileFile(QString path);

    const QString& path() const noexcept { return path_; }

    // The value, or the default when the file, the section or the key is missing or unreadable.
    QString readString(QStringView section, QStringView key, const QString& defaultValue) const;
    // A decimal value with an optional sign, or hexadecimal after "0x" or "0X"; anything else,
    // a number outside the int range included, gives the default.
    int readInteger(QStringView section, QStringView key, int defaultValue) const;

    // Each write lands whole or not at all; a failure raises "Unable to write to <path>" and
    // leaves the file as it was. Names that cannot be written as one line are a failure too.
    void writeString(QStringView section, QStringView key, const QString& value) const;
    void writeInteger(QStringView section, QStringView key, int value) const;

    // The integer rule of readInteger applied to a text.
    static bool parseInteger(QStringView text, int& value);

private:
    QString path_;
};

} // namespace qev::ini
