#include "service/ErrorDocument.h"

#include "platform/xml/XmlNode.h"

namespace qev::service {

namespace {

QString visible(char32_t code) {
    const QString hex = QString::number(code, 16).toUpper();
    return code < 0x100 ? QStringLiteral("\\x") + hex.rightJustified(2, u'0')
                        : QStringLiteral("\\u") + hex.rightJustified(4, u'0');
}

// Character data for the message: markup characters escaped, and characters XML does not allow
// (control characters of a reason phrase, a lone surrogate) written visibly as "\xNN" or
// "\uNNNN", so that the document stays well-formed whatever the message holds.
QString escaped(const QString& message) {
    QString out;
    out.reserve(message.size() + 16);
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message.at(i);
        const char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < message.size() && message.at(i + 1).isLowSurrogate()) {
            out += c;
            out += message.at(++i);
            continue;
        }
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else if (c.isSurrogate() || !xml::isXmlCharacter(code))
            out += visible(code);
        else
            out += c;
    }
    return out;
}

} // namespace

QString errorDocument(const QString& message) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><Response><ResponseError>"
               "<ErrorCode>%1</ErrorCode><ErrorMessage>")
               .arg(kCallErrorCode) +
           escaped(message) + QStringLiteral("</ErrorMessage>") +
           QStringLiteral("</ResponseError></Response>");
}

} // namespace qev::service
