/*
 * Plays one chosen behaviour to each client that connects. The constructor opens the listening
 * socket and starts a single thread, which accepts connections one after another and hands each to
 * handle(), so a second client waits until the first is done. Waits for data run in short slices
 * that watch stopping_, which lets the destructor join the thread. The results that tests read are
 * shared with that thread: the handshake count is atomic and the server name is guarded by the
 * mutex.
 */
#include "ssl/HandshakeEdgeServer.h"

#include <QFile>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace qev::test {

namespace {

struct CtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

} // namespace

HandshakeEdgeServer::HandshakeEdgeServer(Behaviour behaviour, const CertFiles& files)
    : behaviour_(behaviour), files_(files) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the system picks a free one; getsockname reads it back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The socket is closed only after the join, so the thread never polls a descriptor that is closed
// or already reused.
HandshakeEdgeServer::~HandshakeEdgeServer() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    ::close(listenFd_);
}

std::string HandshakeEdgeServer::serverName() const {
    std::lock_guard lock(mutex_);
    return serverName_;
}

// Polls in slices of 50 ms, so 5000 ms is up to 100 polls and a stop is noticed after one slice. A
// connection closed by the client counts as readable too; the read that follows then reports the
// end.
bool HandshakeEdgeServer::waitReadable(int fd, int ms) const {
    for (int waited = 0; waited < ms && !stopping_; waited += 50) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0)
            return true;
    }
    return false;
}

void HandshakeEdgeServer::serve() {
    while (!stopping_) {
        if (!waitReadable(listenFd_, 50))
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        handle(fd);
        ::close(fd);
    }
}

void HandshakeEdgeServer::handle(int fd) {
    char buffer[4096];
    switch (behaviour_) {
    case Behaviour::PlainHttp: {
        if (waitReadable(fd, 5000) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
            static const char answer[] =
                "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
        return;
    }
    case Behaviour::CloseInHello:
        if (waitReadable(fd, 5000))
            ::recv(fd, buffer, sizeof buffer, 0);
        return;
    case Behaviour::Silent:
        // What arrives is read and dropped, so that the client's close is noticed as a read of 0
        // bytes.
        while (!stopping_ && waitReadable(fd, 100000)) {
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                return;
        }
        return;
    default:
        break;
    }

    std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_server_method()));
    SSL_CTX_use_certificate_chain_file(ctx.get(), QFile::encodeName(files_.chain).constData());
    SSL_CTX_use_PrivateKey_file(ctx.get(), QFile::encodeName(files_.key).constData(), SSL_FILETYPE_PEM);
    if (behaviour_ == Behaviour::Tls10Only) {
        // OpenSSL 3 allows TLS 1.0 only at security level 0; at a higher level the handshake would
        // fail for a reason other than the version.
        SSL_CTX_set_security_level(ctx.get(), 0);
        SSL_CTX_set_cipher_list(ctx.get(), "DEFAULT@SECLEVEL=0");
        SSL_CTX_set_min_proto_version(ctx.get(), TLS1_VERSION);
        SSL_CTX_set_max_proto_version(ctx.get(), TLS1_VERSION);
    }
    // Declared after the context, so it is freed first. Freeing it leaves fd open, which serve()
    // closes afterwards.
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
    SSL_set_fd(ssl.get(), fd);
    // SSL_accept and SSL_read do not watch stopping_, so this limit of 5 s per read keeps a
    // stalled client from holding up the destructor for good.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (SSL_accept(ssl.get()) != 1) {
        // The error queue belongs to the thread and would carry over to the next connection.
        ERR_clear_error();
        return;
    }
    ++handshakes_;
    {
        // The name belongs to the SSL object, so it is copied before that is freed.
        const char* name = SSL_get_servername(ssl.get(), TLSEXT_NAMETYPE_host_name);
        std::lock_guard lock(mutex_);
        serverName_ = name ? name : "";
    }
    if (behaviour_ == Behaviour::TlsThenClose)
        return;
    if (behaviour_ == Behaviour::TlsThenSilent) {
        while (!stopping_ && waitReadable(fd, 100000)) {
            if (SSL_read(ssl.get(), buffer, sizeof buffer) <= 0)
                break;
        }
        return;
    }
    if (behaviour_ == Behaviour::BodyThenTlsClose || behaviour_ == Behaviour::BodyThenFin ||
        behaviour_ == Behaviour::BodyThenReset) {
        // The whole request first: unread bytes would make the close a reset in every case.
        std::string request;
        // With the blank line at offset 100 and a Content-Length of 73, the request is whole at
        // 100 + 4 + 73 = 177 bytes. The 16 is the length of "Content-Length: ". If the header is
        // missing, find gives npos, which is not below head, and the body counts as 0.
        for (;;) {
            const std::size_t head = request.find("\r\n\r\n");
            if (head != std::string::npos) {
                const std::size_t length = request.find("Content-Length: ");
                const std::size_t body = length < head ? std::stoul(request.substr(length + 16)) : 0;
                if (request.size() >= head + 4 + body)
                    break;
            }
            const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // Without a Content-Length only the way the connection ends tells the client whether the
        // body is whole.
        static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n"
                                     "<Response><Part>1</Part>";
        SSL_write(ssl.get(), answer, sizeof answer - 1);
        if (behaviour_ == Behaviour::BodyThenTlsClose) {
            SSL_shutdown(ssl.get());
        } else if (behaviour_ == Behaviour::BodyThenFin) {
            ::shutdown(fd, SHUT_WR);
            waitReadable(fd, 5000); // until the client has given up and closed
        } else {
            // Lingering for 0 seconds makes the close in serve() send a reset instead of a FIN.
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        return;
    }
    if (SSL_read(ssl.get(), buffer, sizeof buffer) > 0) {
        static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
        SSL_write(ssl.get(), answer, sizeof answer - 1);
    }
    SSL_shutdown(ssl.get());
}

} // namespace qev::test
