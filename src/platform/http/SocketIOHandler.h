// The plain I/O handler of our HTTP client: a TCP connection over POSIX sockets.
#pragma once

#include "platform/http/IOHandler.h"

namespace qev::http {

// Connects to every address the host name resolves to in turn; the connection itself is
// non-blocking so that connecting, reading and writing each wait with a limit.
class SocketIOHandler : public IOHandler {
public:
    // The limit the client gives connecting (all addresses together) unless told otherwise.
    static constexpr int kDefaultConnectTimeoutMs = 30000;
    // A peer that takes no data for this long ends a write.
    static constexpr int kWriteStallTimeoutMs = 30000;

    SocketIOHandler() = default;
    ~SocketIOHandler() override;
    SocketIOHandler(const SocketIOHandler&) = delete;
    SocketIOHandler& operator=(const SocketIOHandler&) = delete;

    // Refuses secure connections: encryption needs the TLS handler.
    void connect(const QString& host, quint16 port, bool secure, int connectTimeoutMs) override;
    bool connected() const override { return fd_ >= 0; }
    void close() noexcept override;
    void write(const char* data, std::size_t size) override;
    std::size_t read(char* buffer, std::size_t size, int timeoutMs) override;

    // The connected socket (-1 when closed), for a handler that layers TLS over it. The socket
    // stays owned by this handler and is non-blocking.
    int fd() const { return fd_; }
    // The host and port of the current connection, for messages.
    QString peerName() const { return peer_; }

protected:
    // Makes the TCP connection without looking at the scheme; a TLS handler calls this first.
    void connectPlain(const QString& host, quint16 port, int connectTimeoutMs);

private:
    int fd_ = -1;
    QString peer_;
};

} // namespace qev::http
