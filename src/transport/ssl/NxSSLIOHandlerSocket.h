// The TLS I/O handler of our HTTP client: TLS over a connected plain socket, with SSL options,
// peer and host name verification and time limits on the handshake and every read.
#pragma once

#include "platform/http/IOHandler.h"
#include "platform/http/SocketIOHandler.h"
#include "transport/ssl/NxSSLContext.h"
#include "transport/ssl/SslOptions.h"

#include <memory>

namespace qev::transport {

namespace ossl {
struct SSL;
}

class NxSSLIOHandlerSocket : public http::IOHandler {
public:
    NxSSLIOHandlerSocket();
    ~NxSSLIOHandlerSocket() override;
    NxSSLIOHandlerSocket(const NxSSLIOHandlerSocket&) = delete;
    NxSSLIOHandlerSocket& operator=(const NxSSLIOHandlerSocket&) = delete;

    SSLOptions& sslOptions() { return options_; }
    const SSLOptions& sslOptions() const { return options_; }

    // Limit of the TLS handshake; 0 or less: the connect limit of the call.
    int readTimeout() const { return readTimeoutMs_; }
    void setReadTimeout(int ms) { readTimeoutMs_ = ms; }

    // Plain when secure is false. Secure: the SSL context is created (and the libraries loaded)
    // on the first secure connection, the TCP connection made, then the handshake for host with
    // server name indication and the peer's certificate checked against the trusted roots and
    // the host name.
    void connect(const QString& host, quint16 port, bool secure, int connectTimeoutMs) override;
    bool connected() const override { return socket_.connected(); }
    void close() noexcept override;
    void write(const char* data, std::size_t size) override;
    std::size_t read(char* buffer, std::size_t size, int timeoutMs) override;

    // True while the connection is encrypted.
    bool secure() const { return ssl_ != nullptr; }
    // The SSL connection (null on a plain one), for code that reads its details.
    ossl::SSL* sslHandle() const { return ssl_.get(); }

private:
    struct SslFree {
        void operator()(ossl::SSL* ssl) const;
    };

    void startTls(const QString& host, int limitMs);
    [[noreturn]] void failHandshake(int result, int sslError);
    // Throws the clear message of a refusal about client certificates, when the failure is one.
    void explainCertificateRefusal(const QString& queued) const;

    SSLOptions options_;
    int readTimeoutMs_ = 0;
    http::SocketIOHandler socket_;
    std::unique_ptr<NxSSLContext> context_;
    std::unique_ptr<ossl::SSL, SslFree> ssl_;
    QString peer_;
    bool shutdownAllowed_ = false;      // a completed handshake and no fatal error since
    bool certificateRequested_ = false; // the server asked for a client certificate we do not have
};

} // namespace qev::transport
