// What the client keeps of the last answer: its status line and header lines.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace qev::http {

struct HttpResponse {
    int statusCode = 0;
    int versionMajor = 1;
    int versionMinor = 1;
    QString reasonPhrase;
    QList<QPair<QString, QString>> headers; // in the order received

    // "HTTP/1.1 200 OK"; empty before any answer.
    QString statusLine() const;
    // The first header of that name, compared without regard to case; empty when absent.
    QString header(const QString& name) const;
    bool hasHeader(const QString& name) const;
    QStringList headerValues(const QString& name) const;
    // "Name: value" lines, each ended by CR LF.
    QString headerBlock() const;
};

} // namespace qev::http
