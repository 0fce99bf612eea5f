// Reads an HTTP/1.x answer as it arrives: status line, header lines and the body framed by
// Content-Length, chunked transfer coding or the connection's close.
#pragma once

#include "platform/http/HttpResponse.h"

#include <QByteArray>
#include <cstddef>
#include <exception>
#include <functional>
#include <http_parser.h>

namespace qev::http {

// Holds no more than the header lines (the parser caps them); the body goes straight to the
// sink, so memory does not grow with the body.
class HttpResponseReader {
public:
    using BodySink = std::function<void(const char* data, std::size_t size)>;

    explicit HttpResponseReader(int maxLineLength);
    HttpResponseReader(const HttpResponseReader&) = delete;
    HttpResponseReader& operator=(const HttpResponseReader&) = delete;

    // Receives the body's bytes; called only after the header lines are complete. An exception
    // it throws leaves feed() unchanged.
    void setBodySink(BodySink sink) { sink_ = std::move(sink); }
    // The answer to a HEAD request has no body whatever its headers say.
    void setNoBody(bool noBody) { noBody_ = noBody; }

    // Bytes as received; what follows a complete answer is ignored. Throws HttpException for an
    // answer that is not well-formed HTTP.
    void feed(const char* data, std::size_t size);
    // The peer closed the connection: ends a body framed by the close, else throws.
    void finish();

    bool headersComplete() const { return headersComplete_; }
    bool complete() const { return complete_; }
    const HttpResponse& response() const { return response_; }

private:
    static int onMessageBegin(http_parser* p);
    static int onStatus(http_parser* p, const char* at, std::size_t len);
    static int onHeaderField(http_parser* p, const char* at, std::size_t len);
    static int onHeaderValue(http_parser* p, const char* at, std::size_t len);
    static int onHeadersComplete(http_parser* p);
    static int onBody(http_parser* p, const char* at, std::size_t len);
    static int onMessageComplete(http_parser* p);

    int fail(QString message);
    void flushHeader();
    void checkResult();

    http_parser parser_{};
    http_parser_settings settings_{};
    BodySink sink_;
    HttpResponse response_;
    int maxLineLength_;
    bool noBody_ = false;
    bool statusStarted_ = false;
    bool headersComplete_ = false;
    bool complete_ = false;
    bool anyInput_ = false;
    bool inValue_ = false;
    qsizetype statusLength_ = 0;
    QByteArray field_;
    QByteArray value_;
    QString error_;
    std::exception_ptr sinkError_;
};

} // namespace qev::http
