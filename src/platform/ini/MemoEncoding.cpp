/*
 * Packs a text into ASCII characters without line breaks and unpacks it again. Both directions
 * work on bytes: encoding escapes the UTF-8 bytes one by one, and decoding collects bytes first
 * and turns them into text in one step at the end.
 */
#include "platform/ini/MemoEncoding.h"

#include "platform/core/Exception.h"
#include "platform/core/TextEncoding.h"

namespace qev::ini {
namespace {

bool staysAsItIs(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!$'()*-.@_").contains(c);
}

int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    // A negative result marks a character that is no hexadecimal digit; decode tests both digits
    // for it.
    return -1;
}

} // namespace

QString MemoEncoding::encode(const QString& text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (staysAsItIs(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // A plain char may be signed, and a negative one would give an index outside digits.
            // The byte 0xC4 splits into 12 and 4 and becomes "%C4".
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        }
    }
    return QString::fromLatin1(out);
}

QString MemoEncoding::decode(const QString& value) {
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'+') {
            out += ' ';
        } else if (c != u'%') {
            out += QStringView(&value.constData()[i], 1).toUtf8();
        } else if (i + 1 < value.size() && value[i + 1] == u'%') {
            // Tested before the length check below, so that a "%%" at the very end of the value
            // still counts.
            out += '%';
            ++i;
        } else if (i + 2 >= value.size()) {
            // Positions in the messages count from 1: "ab%4" fails at position 3.
            throw Exception(
                QStringLiteral("Error decoding URL style (%XX) encoded string at position %1").arg(i + 1));
        } else {
            const int high = hexValue(value[i + 1]);
            const int low = hexValue(value[i + 2]);
            if (high < 0 || low < 0)
                throw Exception(QStringLiteral("Invalid URL encoded character (%1) at position %2")
                                    .arg(value.mid(i, 3), QString::number(i + 1)));
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    // One character may span several escapes, so the bytes can be converted only when all of them
    // are there.
    return text::decodeEightBit(out);
}

} // namespace qev::ini
