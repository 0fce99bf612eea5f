/*
 * Reduces the text form and the stream-returning form of posting to the one postStream() a
 * transport implements, and names the content types refused as a SOAP answer.
 */
#include "platform/soap/WebNode.h"

#include <QBuffer>

namespace qev::soap {

void IWebNode::postText(const QString& request, QIODevice& response) {
    QByteArray bytes = request.toUtf8();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    postStream(stream, response);
}

std::unique_ptr<QIODevice> IWebNode::postAndReturn(QIODevice& request) {
    auto response = std::make_unique<QBuffer>();
    // Open both ways: postStream() writes the body here and the caller reads it from the same
    // buffer.
    response->open(QIODevice::ReadWrite);
    postStream(request, *response);
    return response;
}

bool isRefusedSoapContentType(const QString& contentType) {
    return contentType.compare(QLatin1String("text/plain"), Qt::CaseInsensitive) == 0 ||
           contentType.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0;
}

QString refusedContentTypeMessage(const QString& contentType) {
    return QStringLiteral("Received content of invalid Content-Type setting: %1 - SOAP expects \"text/xml\"")
        .arg(contentType);
}

} // namespace qev::soap
