/*
 * Text helpers for the reports: readableText makes any string printable by replacing characters
 * that isReadable refuses with what escapeOf gives, and the others word times and failures.
 */
#include "suite/report/ReportText.h"

#include "platform/xml/XmlNode.h"

namespace qev::suite {
namespace {

bool isReadable(char32_t c) {
    // DEL and the C1 controls are legal in XML but invisible.
    return xml::isXmlCharacter(c) && !(c >= 0x7F && c <= 0x9F);
}

QString escapeOf(char32_t c) {
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u") +
           QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0');
}

QString counted(qint64 count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

QString readableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate() || !isReadable(c.unicode())) {
            out += escapeOf(c.unicode());
        } else {
            out += c;
        }
    }
    return out;
}

QString secondsText(double seconds) {
    // Three decimals with a point, whatever the locale: 1.5 gives 1.500.
    return QString::number(seconds, 'f', 3);
}

QString failureSummary(const CaseResult& result) {
    QStringList parts;
    if (result.differenceCount > 0)
        parts << counted(result.differenceCount, "difference", "differences");
    if (!result.failedChecks.isEmpty())
        parts << counted(result.failedChecks.size(), "failed check", "failed checks");
    return parts.isEmpty() ? QStringLiteral("failed") : parts.join(QLatin1String(", "));
}

} // namespace qev::suite
