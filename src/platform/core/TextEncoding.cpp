/*
 * Turns file bytes into text and text back into bytes. decodeRequestFile() tries a byte order
 * mark, then an XML declaration other than UTF-8, then valid UTF-8, and ends with kLegacyEncoding;
 * it returns the encoding's name and whether a mark was there, the two things encodeFile() works
 * from. decodeEightBit() goes by neither mark nor declaration, just UTF-8 and then the legacy
 * encoding.
 */
#include "platform/core/TextEncoding.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>

namespace qev::text {
namespace {

// The encoding an XML declaration at the very start of the bytes names.
std::optional<QByteArray> declaredEncoding(const QByteArray& bytes) {
    if (!bytes.startsWith("<?xml"))
        return std::nullopt;
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 1024)
        return std::nullopt;
    static const QRegularExpression encoding(
        QStringLiteral("^<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1"));
    // Latin-1 gives each byte one character, so the declaration can be searched before the
    // encoding is known.
    const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(bytes.left(end)));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2).toLatin1();
}

bool isUtf8Name(const QByteArray& name) {
    const QByteArray lower = name.toLower();
    return lower == "utf-8" || lower == "utf8";
}

} // namespace

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() converts only when its result is taken as a QString, so hasError() would tell
    // nothing without this otherwise unused text.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decodeEightBit(QByteArrayView bytes) {
    // ConvertInitialBom keeps a leading mark in the text as U+FEFF, where the decoder would
    // otherwise drop it.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder legacy(kLegacyEncoding, QStringConverter::Flag::Stateless);
    return legacy.decode(bytes);
}

DecodedFile decodeRequestFile(const QByteArray& bytes) {
    if (const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        // encodingForData also guesses UTF-16 from a leading "<" followed by NUL; only a mark counts.
        QStringDecoder decoder(*bom); // skips the mark
        const QString text = decoder.decode(bytes);
        const QByteArray name = QStringConverter::nameForEncoding(*bom);
        QStringEncoder markEncoder(*bom);
        // Encoding U+FEFF gives the mark's own bytes, EF BB BF for UTF-8, to compare with the
        // start of the file.
        const QByteArray mark = markEncoder.encode(QString(QChar(QChar::ByteOrderMark)));
        if (!mark.isEmpty() && bytes.startsWith(mark))
            return {text, {name, true}};
    }
    // A declared UTF-8 is left to the validity check below, so a file that claims it but holds
    // other bytes still gets the legacy encoding. A name without a decoder falls through to the
    // same check.
    if (const std::optional<QByteArray> declared = declaredEncoding(bytes);
        declared && !isUtf8Name(*declared)) {
        QStringDecoder decoder(declared->constData(), QStringConverter::Flag::Stateless);
        // A declaration that does not read the same in its own encoding (UTF-16 without a mark,
        // EBCDIC) names the wrong encoding.
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (text.startsWith(u"<?xml") && !decoder.hasError())
                return {std::move(text), {*declared, false}};
        }
    }
    if (isValidUtf8(bytes))
        return {QString::fromUtf8(bytes), {"UTF-8", false}};
    QStringDecoder legacy(kLegacyEncoding, QStringConverter::Flag::Stateless);
    return {legacy.decode(bytes), {kLegacyEncoding, false}};
}

EncodedFile encodeFile(const QString& text, const FileEncoding& encoding) {
    QStringConverter::Flags flags = QStringConverter::Flag::Default;
    if (encoding.byteOrderMark)
        flags |= QStringConverter::Flag::WriteBom;
    QStringEncoder encoder(encoding.name.constData(), flags);
    if (!encoder.isValid())
        return {{}, QStringLiteral("the encoding %1 is not known").arg(QString::fromLatin1(encoding.name))};
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError())
        return {std::move(bytes), {}};
    // Name the first character the encoding lacks.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate is tested together with the unit after it, since half a pair cannot be
        // encoded alone; the step at the loop's end then skips that second unit.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // A fresh encoder for each character, so an error seen belongs to this one.
        QStringEncoder one(encoding.name.constData());
        // The encoder works when its result is taken.
        const QByteArray taken = one.encode(QStringView(text).mid(i, length));
        if (one.hasError())
            return {{},
                    QStringLiteral("the character \"%1\" (U+%2) cannot be written in %3")
                        .arg(text.mid(i, length))
                        .arg(QString::number(text.mid(i, length).toUcs4().value(0), 16).toUpper(), 4, u'0')
                        .arg(QString::fromLatin1(encoding.name))};
        i += length - 1;
    }
    // Reached when the whole text fails though no character fails by itself.
    return {{}, QStringLiteral("the text cannot be written in %1").arg(QString::fromLatin1(encoding.name))};
}

} // namespace qev::text
