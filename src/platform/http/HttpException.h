// Failures of our HTTP client: transport errors (resolve, connect, time-out, broken framing) and
// the protocol exception for answers whose status is neither success nor redirection.
#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>

namespace qev::http {

// Name resolution, connecting, sending, receiving, a read time-out, an answer that is not HTTP.
class HttpException : public Exception {
public:
    using Exception::Exception;
};

// The server answered with a status other than 2xx or 3xx. The message is the status line
// ("HTTP/1.1 500 Internal Server Error"); the body that came with it is kept here, not in the
// caller's response stream.
class HttpProtocolException : public HttpException {
public:
    HttpProtocolException(const QString& statusLine, int statusCode, QByteArray body)
        : HttpException(statusLine), statusCode_(statusCode), body_(std::move(body)) {}

    int statusCode() const { return statusCode_; }
    const QByteArray& body() const { return body_; }

private:
    int statusCode_;
    QByteArray body_;
};

} // namespace qev::http
