/*
 * Runs a small loopback HTTP server on its own thread, with the kernel picking the port. The
 * constructor binds and listens before the thread starts, so a client may connect as soon as it
 * returns. The thread takes one connection at a time: it reads the request, stores it under the
 * mutex, asks the responder for the answer, sends it and closes. Tests read the stored requests
 * from their own thread through a locked copy.
 */
#include "support/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qev::test {
namespace {

std::size_t contentLength(const std::string& head) {
    std::size_t pos = 0;
    // The search starts at the first line break, so the request line is never taken for a header.
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        if (strncasecmp(head.c_str() + pos, "Content-Length:", 15) == 0)
            return std::stoul(head.substr(pos + 15));
    }
    return 0;
}

} // namespace

std::string readHttpRequest(int fd) {
    std::string data;
    char buffer[65536];
    while (true) {
        const auto end = data.find("\r\n\r\n");
        // The head passed on keeps its last line break. With the blank line found at 34 and a
        // length of 5, reading stops once 43 bytes are in.
        if (end != std::string::npos && data.size() >= end + 4 + contentLength(data.substr(0, end + 2)))
            return data;
        pollfd p{fd, POLLIN, 0};
        // The five seconds start anew after each piece received.
        if (poll(&p, 1, 5000) <= 0)
            return data;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return data;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

RawHttpServer::RawHttpServer(Responder responder) : responder_(std::move(responder)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// The descriptor is closed only after the join, so the thread cannot use a number that has been
// given out again.
RawHttpServer::~RawHttpServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    ::close(listenFd_);
}

QString RawHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

std::vector<std::string> RawHttpServer::rawRequests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpServer::serve() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        const std::string request = readHttpRequest(fd);
        {
            // Stored before the responder runs, so a client that has its answer finds its request
            // already listed.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const std::string answer = responder_(request);
        std::size_t sent = 0;
        while (sent < answer.size()) {
            // MSG_NOSIGNAL makes a peer that has gone an error return here instead of a SIGPIPE
            // that would end the test process.
            const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

} // namespace qev::test
