// Text of files written here or on the Windows machines the earlier tool ran on: bytes that are valid
// UTF-8 are UTF-8, anything else is windows-1250.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qev::text {

// How a file's bytes were read, so that it can be written back the same way.
struct FileEncoding {
    QByteArray name = "UTF-8"; // a name QStringConverter knows
    bool byteOrderMark = false;

    friend bool operator==(const FileEncoding&, const FileEncoding&) = default;
};

struct DecodedFile {
    QString text;
    FileEncoding encoding;
};

inline constexpr char kLegacyEncoding[] = "windows-1250";

bool isValidUtf8(QByteArrayView bytes);

// Valid UTF-8 as UTF-8, anything else as windows-1250 (every byte has a character there).
QString decodeEightBit(QByteArrayView bytes);

// A request file: a byte-order mark decides; else the encoding its XML declaration names, when that
// is known and the declaration reads the same in it; else decodeEightBit.
DecodedFile decodeRequestFile(const QByteArray& bytes);

// The text in the encoding, with its byte-order mark when it had one. A character the encoding
// cannot hold leaves the result empty and names the character in error.
struct EncodedFile {
    QByteArray bytes;
    QString error;
};
EncodedFile encodeFile(const QString& text, const FileEncoding& encoding);

} // namespace qev::text
