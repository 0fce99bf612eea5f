// A server on 127.0.0.1 for the edges of the TLS handshake: plain HTTP where TLS is expected,
// a close in the middle of the handshake, silence, TLS 1.0 only, and a full TLS server that
// notes the server name the client asked for.
#pragma once

#include "ssl/TestPki.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace qev::test {

class HandshakeEdgeServer {
public:
    enum class Behaviour {
        PlainHttp,     // answers the client's first bytes with an HTTP response
        CloseInHello,  // reads the client's first bytes and closes
        Silent,        // accepts and never answers
        Tls10Only,     // TLS, but no version above 1.0
        Tls,           // a full handshake, then one HTTP answer
        TlsThenSilent, // a full handshake, then nothing
        TlsThenClose,  // a full handshake, then a close without close_notify
        // An answer whose body is framed by the connection's close, ended by the TLS close, by a
        // bare FIN or by a reset.
        BodyThenTlsClose,
        BodyThenFin,
        BodyThenReset,
    };

    // files: the certificate for the TLS behaviours.
    HandshakeEdgeServer(Behaviour behaviour, const CertFiles& files = {});
    ~HandshakeEdgeServer();

    int port() const { return port_; }
    // The server name indication of the last full handshake; empty when the client sent none.
    std::string serverName() const;
    int handshakes() const { return handshakes_; }

private:
    void serve();
    void handle(int fd);
    bool waitReadable(int fd, int ms) const;

    Behaviour behaviour_;
    CertFiles files_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> handshakes_{0};
    mutable std::mutex mutex_;
    std::string serverName_;
    std::thread thread_;
};

} // namespace qev::test
