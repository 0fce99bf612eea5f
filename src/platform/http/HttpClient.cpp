/*
 * Runs one HTTP request, and any redirects it leads to, over a replaceable I/O handler. Both
 * public calls go through perform, which loops over addresses and calls exchange once for each;
 * exchange builds the head, connects, sends, and feeds what it reads to a response reader whose
 * sink sorts the body bytes. The answer's status and headers stay in response_, which each
 * exchange resets first. Cookies learned in one exchange are available to the next, so a redirect
 * target can already receive them.
 */
#include "platform/http/HttpClient.h"

#include "platform/core/CallControl.h"
#include "platform/http/HttpException.h"
#include "platform/http/HttpResponseReader.h"
#include "platform/http/SocketIOHandler.h"

#include <QUrl>
#include <algorithm>
#include <vector>

namespace qev::http {

namespace {

constexpr qint64 kCopyChunk = 32768;

QByteArray basicCredentials(const QString& user, const QString& password) {
    // User "a" with password "b" becomes "a:b" and then "Basic YTpi".
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void checkHeaderLine(const QString& line) {
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) ||
        !line.contains(QLatin1Char(':')))
        throw HttpException(QStringLiteral("Invalid request header line '%1'").arg(line));
}

// Credentials given for one server go to no other, and never from https down to http.
bool keepsCredentials(const Uri& from, const Uri& to) {
    return from.host.compare(to.host, Qt::CaseInsensitive) == 0 && (!from.isSecure() || to.isSecure());
}

// Closes the connection when an exchange ends, however it ends.
struct CloseOnExit {
    IOHandler& io;
    ~CloseOnExit() { io.close(); }
};

} // namespace

HttpClient::HttpClient(QObject* owner) : QObject(owner) {
}

HttpClient::~HttpClient() = default;

void HttpClient::setIOHandler(std::unique_ptr<IOHandler> handler) {
    ioHandler_ = std::move(handler);
}

void HttpClient::post(const QString& url, QIODevice& source, QIODevice& response) {
    perform("POST", url, &source, response);
}

void HttpClient::get(const QString& url, QIODevice& response) {
    perform("GET", url, nullptr, response);
}

void HttpClient::discardInput() {
    // Only the connection is closed; the handler stays in its slot and response_ keeps the last
    // status and headers.
    if (ioHandler_ && ioHandler_->connected())
        ioHandler_->close();
}

// Builds a display text from host_, uriPort_ and the settings, separately from buildHead. Lines
// that depend on the single request, such as Content-Length, Cookie and Connection, are not in it,
// and custom lines appear unchecked.
QString HttpClient::requestHeaderBlock() const {
    QString block;
    const auto line = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            block += QLatin1String(name) + QLatin1String(": ") + value + QLatin1String("\r\n");
    };
    line("Host", uriPort_.isEmpty() ? host_ : host_ + QLatin1Char(':') + uriPort_);
    line("Content-Type", request_.contentType);
    for (const QString& custom : request_.customHeaders)
        block += custom + QLatin1String("\r\n");
    line("Accept", request_.accept);
    line("Accept-Charset", request_.acceptCharSet);
    line("User-Agent", request_.userAgent);
    if (!request_.username.isEmpty())
        line("Authorization", QStringLiteral("Basic (credentials not shown)"));
    return block;
}

// Returns the complete head including the blank line that ends it, and throws before anything is
// sent if a line is invalid. A contentLength of -1 means there is no body, while 0 still produces
// a Content-Length line.
QByteArray HttpClient::buildHead(const QByteArray& method, const Uri& uri, qint64 contentLength,
                                 bool sendCredentials) const {
    const bool viaProxy = !proxy_.server.isEmpty();
    // A proxy needs the absolute address to know where to forward the request; a direct server
    // gets only the target.
    QByteArray head = method + ' ' + (viaProxy ? uri.absoluteTarget() : uri.requestTarget()) +
                      (protocolVersion_ == HttpVersion::V1_0 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n");
    // Every line is checked, so that no setting can end a line early and add lines of its own.
    const auto line = [&](const char* name, const QByteArray& value) {
        // Settings left empty produce no line at all, which is also how an empty cookie header
        // disappears.
        if (value.isEmpty())
            return;
        if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
            throw HttpException(QStringLiteral("Invalid request header line '%1: %2'")
                                    .arg(QLatin1String(name), QString::fromUtf8(value)));
        head += QByteArray(name) + ": " + value + "\r\n";
    };
    line("Host", uri.authority().toUtf8());
    line("Content-Type", request_.contentType.toUtf8());
    if (contentLength >= 0)
        line("Content-Length", QByteArray::number(contentLength));
    for (const QString& custom : request_.customHeaders) {
        checkHeaderLine(custom);
        head += custom.toUtf8() + "\r\n";
    }
    line("Accept", request_.accept.toUtf8());
    line("Accept-Charset", request_.acceptCharSet.toUtf8());
    line("User-Agent", request_.userAgent.toUtf8());
    // A user name in the settings wins over one in the address. The address parts are
    // percent-decoded first, so "a%40b" is sent as user "a@b".
    if (sendCredentials && !request_.username.isEmpty())
        line("Authorization", basicCredentials(request_.username, request_.password));
    else if (sendCredentials && !uri.username.isEmpty())
        line("Authorization", basicCredentials(QUrl::fromPercentEncoding(uri.username.toUtf8()),
                                               QUrl::fromPercentEncoding(uri.password.toUtf8())));
    if (viaProxy && !proxy_.username.isEmpty())
        line("Proxy-Authorization", basicCredentials(proxy_.username, proxy_.password));
    if (allowCookies_)
        line("Cookie", cookies_.headerFor(uri));
    if (protocolVersion_ == HttpVersion::V1_1)
        line("Connection", "close");
    // This pass over the finished head also covers the custom lines, whose own check looks only
    // for line breaks and the colon.
    for (const char c : head) {
        if (c == '\0')
            throw HttpException(QStringLiteral("Invalid request header: it contains a NUL character"));
    }
    return head + "\r\n";
}

// Repeats exchange until an answer is not a redirect to follow. The starting position of source is
// remembered once, so that a repeated POST sends the same bytes again.
void HttpClient::perform(const QByteArray& method, const QString& url, QIODevice* source,
                         QIODevice& response) {
    Uri uri = Uri::parse(url);
    const qint64 sourceStart = source ? source->pos() : 0;
    QByteArray currentMethod = method;
    bool sendCredentials = true;
    for (int hop = 0;; ++hop) {
        host_ = uri.host;
        uriPort_ = uri.port;
        if (!proxy_.server.isEmpty() && uri.isSecure())
            throw HttpException(
                QStringLiteral("Cannot reach '%1' through the proxy server %2: https through a "
                               "proxy is not supported")
                    .arg(url, proxy_.server));
        const int status = exchange(currentMethod, uri, source, sourceStart, &response, sendCredentials);
        const QString location = response_.header(QStringLiteral("Location"));
        if (!handleRedirects_ || !isRedirect(status) || location.isEmpty())
            return;
        // With a limit of 15, hops 0 to 14 may each lead on; a redirect answer to the sixteenth
        // request throws.
        if (hop >= kMaxRedirects)
            throw HttpException(
                QStringLiteral("Too many redirects: more than %1 from '%2'").arg(kMaxRedirects).arg(url));
        // Location may be relative, so it is resolved against the address just asked: "c" from
        // "/a/b" leads to "/a/c".
        const QUrl base(uri.scheme + QLatin1String("://") + uri.authority() + uri.path);
        const Uri next = Uri::parse(base.resolved(QUrl(location)).toString(QUrl::FullyEncoded));
        // Once credentials are withheld they stay withheld for the remaining hops, even if a later
        // redirect returns to the first host.
        sendCredentials = sendCredentials && keepsCredentials(uri, next);
        uri = next;
        // The other redirects, 307 and 308 among them, keep the method and send the body again.
        if (status == 303 || ((status == 301 || status == 302) && currentMethod == "POST")) {
            currentMethod = "GET";
            source = nullptr;
        }
    }
}

int HttpClient::exchange(const QByteArray& method, const Uri& uri, QIODevice* source, qint64 sourceStart,
                         QIODevice* response, bool sendCredentials) {
    response_ = HttpResponse{};
    if (!ioHandler_)
        ioHandler_ = std::make_unique<SocketIOHandler>();
    IOHandler& io = *ioHandler_;

    qint64 length = -1;
    if (source) {
        // Content-Length must be known before the body goes out, and a redirect may require
        // rewinding; a sequential device offers neither.
        if (source->isSequential())
            throw HttpException(QStringLiteral("The request stream cannot be posted: its length is unknown"));
        if (!source->seek(sourceStart))
            throw HttpException(QStringLiteral("The request stream cannot be rewound"));
        // Only the part from the starting position counts: size 100 and position 20 announce 80
        // bytes.
        length = std::max<qint64>(0, source->size() - sourceStart);
    }
    // Settings are read before connecting so that a bad header line fails before anything is sent.
    QByteArray head = buildHead(method, uri, length, sendCredentials);

    const bool viaProxy = !proxy_.server.isEmpty();
    io.close();
    // TLS is used only on a direct connection. A proxy port of 0 falls back to 8080.
    io.connect(viaProxy ? proxy_.server : uri.host,
               viaProxy ? (proxy_.port ? proxy_.port : quint16(8080)) : uri.portNumber(),
               uri.isSecure() && !viaProxy, connectTimeout_);
    // Declared after connect has succeeded, so every later return or exception closes the
    // connection, including one thrown by onConnected.
    CloseOnExit closer{io};
    if (onConnected)
        onConnected(*this);

    io.write(head.constData(), static_cast<std::size_t>(head.size()));
    head.clear();
    if (source) {
        QByteArray chunk;
        qint64 sent = 0;
        while (sent < length) {
            // The limit keeps the body at exactly the announced length, even if source has grown:
            // 70000 bytes go out as 32768, 32768 and 4464.
            chunk = source->read(std::min(kCopyChunk, length - sent));
            if (chunk.isEmpty())
                throw HttpException(QStringLiteral("The request stream ended before its announced length"));
            io.write(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            sent += chunk.size();
        }
    }

    HttpResponseReader reader(maxLineLength_);
    reader.setNoBody(method == "HEAD");
    enum class Target { Undecided, Response, ErrorBody, Discard };
    Target target = Target::Undecided;
    QByteArray errorBody;
    qint64 received = 0;
    reader.setBodySink([&](const char* data, std::size_t size) {
        // Comparing with the remaining allowance avoids adding first. The check precedes any
        // storing, so a chunk that would pass the limit is not written even in part.
        if (size > static_cast<std::size_t>(maxAnswerSize_ - received))
            throw HttpException(answerTooLargeMessage(maxAnswerSize_));
        received += static_cast<qint64>(size);
        // The choice is made at the first body bytes, from the status and headers read by then,
        // and holds for the rest of the body. The body of a redirect that will be followed is
        // dropped, so the caller's stream receives only the final answer; with redirects off, or
        // without a Location, it is written there.
        if (target == Target::Undecided) {
            const HttpResponse& r = reader.response();
            const int status = r.statusCode;
            if (status < 200 || status >= 400)
                target = Target::ErrorBody;
            else if (handleRedirects_ && isRedirect(status) &&
                     !r.header(QStringLiteral("Location")).isEmpty())
                target = Target::Discard;
            else
                target = Target::Response;
        }
        if (target == Target::ErrorBody)
            errorBody.append(data, static_cast<qsizetype>(size));
        else if (target == Target::Response &&
                 response->write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
            throw HttpException(QStringLiteral("The answer could not be written into the response stream"));
    });

    // The lower bound guarantees room to read into: with a buffer of size 0, a read could return
    // nothing and look like the end of the answer.
    std::vector<char> buffer(static_cast<std::size_t>(std::clamp(recvBufferSize_, 1024, 16 * 1024 * 1024)));
    try {
        while (!reader.complete()) {
            const std::size_t n = io.read(buffer.data(), buffer.size(), readTimeout_);
            // There may be no current call. The count covers all bytes received, headers included,
            // unlike the body limit above.
            if (CallControl* call = CallControl::current())
                call->addReceived(static_cast<qint64>(n));
            if (n == 0) {
                // The connection ended before the reader saw a complete answer, so the reader is
                // told that no more input will come.
                reader.finish();
                break;
            }
            reader.feed(buffer.data(), n);
        }
    } catch (...) {
        // Keeps whatever was parsed before the failure readable through response().
        response_ = reader.response();
        throw;
    }
    response_ = reader.response();
    // This comes before the status check, so cookies of error answers are kept as well.
    if (allowCookies_) {
        for (const QString& cookie : response_.headerValues(QStringLiteral("Set-Cookie")))
            cookies_.store(uri, cookie);
    }
    const int status = response_.statusCode;
    // The same range as in the sink, so the exception carries the body collected there.
    if (status < 200 || status >= 400)
        throw HttpProtocolException(response_.statusLine(), status, std::move(errorBody));
    return status;
}

} // namespace qev::http
