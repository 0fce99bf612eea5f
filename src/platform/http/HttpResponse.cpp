/*
 * Looks up received headers and turns the parsed answer back into text. Header names are compared
 * without regard to case, and the list keeps its order and its duplicates.
 */
#include "platform/http/HttpResponse.h"

#include <QStringList>

namespace qev::http {

QString HttpResponse::statusLine() const {
    // A status code of 0 stands for no status, and gives an empty line.
    if (statusCode == 0)
        return {};
    const QString line = QStringLiteral("HTTP/%1.%2 %3").arg(versionMajor).arg(versionMinor).arg(statusCode);
    return reasonPhrase.isEmpty() ? line : line + QLatin1Char(' ') + reasonPhrase;
}

QString HttpResponse::header(const QString& name) const {
    for (const auto& [n, v] : headers) {
        // The first of several equal names wins; headerValues returns them all.
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

bool HttpResponse::hasHeader(const QString& name) const {
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList HttpResponse::headerValues(const QString& name) const {
    QStringList out;
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            out << v;
    }
    return out;
}

QString HttpResponse::headerBlock() const {
    QString block;
    // Names keep their stored spelling, and no blank line is added at the end.
    for (const auto& [n, v] : headers)
        block += n + QLatin1String(": ") + v + QLatin1String("\r\n");
    return block;
}

} // namespace qev::http
