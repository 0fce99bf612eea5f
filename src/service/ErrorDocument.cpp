#include "service/ErrorDocument.h"

namespace qev::service {

QString errorDocument(const QString& message) {
    QString escaped = message;
    escaped.replace(u'&', QLatin1String("&amp;"));
    escaped.replace(u'<', QLatin1String("&lt;"));
    escaped.replace(u'>', QLatin1String("&gt;"));
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?><Response><ResponseError>"
               "<ErrorCode>%1</ErrorCode><ErrorMessage>")
               .arg(kCallErrorCode) +
           escaped + QStringLiteral("</ErrorMessage>") + QStringLiteral("</ResponseError></Response>");
}

} // namespace qev::service
