// Our HTTP/1.1 client: posts a stream or gets an address over the I/O handler in its slot and
// writes the answer's body into a response stream.
#pragma once

#include "platform/http/AnswerSizeLimit.h"
#include "platform/http/CookieJar.h"
#include "platform/http/HttpResponse.h"
#include "platform/http/IOHandler.h"
#include "platform/http/Uri.h"

#include <QIODevice>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace qev::http {

enum class HttpVersion { V1_0, V1_1 };

// The request settings sent with every request.
struct HttpRequestSettings {
    QString contentType;
    QString accept = QStringLiteral("*/*");
    QString acceptCharSet;
    QString userAgent;
    QString username; // non-empty: basic authentication
    QString password;
    QStringList customHeaders; // whole "Name: value" lines
};

struct HttpProxySettings {
    QString server; // empty: no proxy
    quint16 port = 0;
    QString username;
    QString password;
};

// One connection per request ("Connection: close"), so nothing of one exchange reaches the next.
// Statuses other than 2xx and 3xx raise HttpProtocolException after the body has been read;
// every other failure raises HttpException.
class HttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultReadTimeoutMs = 60000;
    static constexpr int kMaxRedirects = 15;

    explicit HttpClient(QObject* owner = nullptr);
    ~HttpClient() override;

    bool allowCookies() const { return allowCookies_; }
    void setAllowCookies(bool on) { allowCookies_ = on; }
    bool handleRedirects() const { return handleRedirects_; }
    void setHandleRedirects(bool on) { handleRedirects_ = on; }
    int maxLineLength() const { return maxLineLength_; }
    void setMaxLineLength(int chars) { maxLineLength_ = chars; }
    int recvBufferSize() const { return recvBufferSize_; }
    void setRecvBufferSize(int bytes) { recvBufferSize_ = bytes; }
    // Each read of the answer waits at most this long for data; <= 0 waits without limit.
    int readTimeout() const { return readTimeout_; }
    void setReadTimeout(int ms) { readTimeout_ = ms; }
    // Connecting, over every address of the host, takes at most this long.
    int connectTimeout() const { return connectTimeout_; }
    void setConnectTimeout(int ms) { connectTimeout_ = ms; }
    // The most bytes an answer body (error bodies and bodies of redirects included) may hold;
    // a longer one ends the request with HttpException.
    qint64 maxAnswerSize() const { return maxAnswerSize_; }
    void setMaxAnswerSize(qint64 bytes) { maxAnswerSize_ = bytes; }
    HttpVersion protocolVersion() const { return protocolVersion_; }
    void setProtocolVersion(HttpVersion v) { protocolVersion_ = v; }

    HttpRequestSettings& request() { return request_; }
    const HttpRequestSettings& request() const { return request_; }
    HttpProxySettings& proxyParams() { return proxy_; }
    const HttpProxySettings& proxyParams() const { return proxy_; }

    // Host and port of the current address; a request sets both from its address.
    QString host() const { return host_; }
    void setHost(const QString& host) { host_ = host; }
    QString uriPort() const { return uriPort_; }
    void setUriPort(const QString& port) { uriPort_ = port; }

    // Runs right after each connection has been made, before the request is sent.
    std::function<void(HttpClient& sender)> onConnected;

    // The I/O slot; the client owns its handler. Without one, a plain socket handler is made on
    // first use. The scheme of each request's address (any case) decides plain or encrypted.
    IOHandler* ioHandler() const { return ioHandler_.get(); }
    void setIOHandler(std::unique_ptr<IOHandler> handler);

    // Posts source from its current position to url; the answer's body goes into response.
    void post(const QString& url, QIODevice& source, QIODevice& response);
    void get(const QString& url, QIODevice& response);

    // The last answer's status and header lines.
    const HttpResponse& response() const { return response_; }
    // The request settings as the header lines they become (credentials not shown), each ended by CR LF.
    QString requestHeaderBlock() const;
    // Forgets what is left unread of the last answer; the next request starts clean.
    void discardInput();
    CookieJar& cookies() { return cookies_; }

private:
    void perform(const QByteArray& method, const QString& url, QIODevice* source, QIODevice& response);
    // One request and its answer; returns the status. Error statuses throw.
    // With sendCredentials false, no Authorization line goes out (after a redirect to another
    // host or from https to http).
    int exchange(const QByteArray& method, const Uri& uri, QIODevice* source, qint64 sourceStart,
                 QIODevice* response, bool sendCredentials);
    QByteArray buildHead(const QByteArray& method, const Uri& uri, qint64 contentLength,
                         bool sendCredentials) const;

    bool allowCookies_ = true;
    bool handleRedirects_ = false;
    int maxLineLength_ = 16384;
    int recvBufferSize_ = 32768;
    int readTimeout_ = kDefaultReadTimeoutMs;
    int connectTimeout_ = 30000;
    qint64 maxAnswerSize_ = kMaxAnswerBytes;
    HttpVersion protocolVersion_ = HttpVersion::V1_1;
    HttpRequestSettings request_;
    HttpProxySettings proxy_;
    QString host_;
    QString uriPort_;
    std::unique_ptr<IOHandler> ioHandler_;
    HttpResponse response_;
    CookieJar cookies_;
};

} // namespace qev::http
