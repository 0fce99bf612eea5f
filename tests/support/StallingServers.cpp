/*
 * Provides two loopback servers that keep a client waiting, one at the connection and one at the
 * answer. The first fills its own accept queue in the constructor and holds those sockets open
 * until it is destroyed. The second accepts on one thread and gives each connection a handler
 * thread, so a stalled call does not block the next. Its handlers sleep on a shared condition
 * variable, which release() and the destructor wake after changing a flag under the mutex.
 */
#include "support/StallingServers.h"

#include "support/RawHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qev::test {
namespace {

// Port 0 in the zeroed address lets the kernel choose a free one; getsockname then reports it
// through the reference.
int listenOnLoopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, backlog);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

void sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

FullBacklogListener::FullBacklogListener() {
    listenFd_ = listenOnLoopback(0, port_);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<quint16>(port_));
    // Connections until one is left hanging: from then on the queue is full.
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Kept whether or not it connects: an open filler holds its place in the queue, and the
        // destructor closes them all.
        fillers_.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            continue;
        pollfd p{fd, POLLOUT, 0};
        // A non-blocking connect returns before the handshake is done. A poll result of 0 means it
        // was still pending after 200 ms, which is the sign that the queue is full; any other
        // result moves on to the next filler.
        if (::poll(&p, 1, 200) == 0)
            break;
    }
}

FullBacklogListener::~FullBacklogListener() {
    for (const int fd : fillers_)
        ::close(fd);
    ::close(listenFd_);
}

QString FullBacklogListener::url(const char* scheme) const {
    return QStringLiteral("%1://127.0.0.1:%2/soap/DUvoRuvozu").arg(QLatin1String(scheme)).arg(port_);
}

StallingHttpServer::StallingHttpServer(Mode mode, std::string answer, int trickleMs)
    : mode_(mode), answer_(std::move(answer)), trickleMs_(trickleMs) {
    listenFd_ = listenOnLoopback(16, port_);
    thread_ = std::thread([this] { serve(); });
}

StallingHttpServer::~StallingHttpServer() {
    {
        // Set under the mutex so that a handler cannot check the flag, miss the wake-up and then
        // go to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    // The accepting thread is joined first because it appends to handlers_; after that the list
    // can be walked without a lock.
    thread_.join();
    for (std::thread& handler : handlers_)
        handler.join();
    ::close(listenFd_);
}

QString StallingHttpServer::url(const char* scheme) const {
    return QStringLiteral("%1://127.0.0.1:%2/soap/DUvoRuvozu").arg(QLatin1String(scheme)).arg(port_);
}

void StallingHttpServer::release() {
    {
        std::lock_guard lock(mutex_);
        // The flag stays set, so connections made after the release are answered at once.
        released_ = true;
    }
    wake_.notify_all();
}

// Sleeps for the given time and returns true, or returns false as soon as the server is stopping.
// With 0 it only checks the flag.
bool StallingHttpServer::waitOrStop(int ms) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    return !stopping_;
}

void StallingHttpServer::serve() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++connections_;
        handlers_.emplace_back([this, fd] { handle(fd); });
    }
}

void StallingHttpServer::handle(int fd) {
    if (mode_ == Mode::Silent) {
        char buffer[4096];
        // Input is read and dropped about every 50 ms, until the peer closes or the server stops.
        // These connections are not counted in requests_.
        while (waitOrStop(50)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        ::close(fd);
        return;
    }
    // A peer that closes without sending anything is not counted as a request.
    if (!readHttpRequest(fd).empty())
        ++requests_;
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
        std::to_string(mode_ == Mode::Trickle ? answer_.size() + 1000000 : answer_.size()) +
        "\r\nConnection: close\r\n\r\n";
    if (mode_ == Mode::Hold) {
        {
            std::unique_lock lock(mutex_);
            // Stopping also ends this wait, otherwise the destructor's join would hang on a
            // connection never released.
            wake_.wait(lock, [this] { return released_ || stopping_; });
        }
        const std::string whole = head + answer_;
        sendAll(fd, whole.data(), whole.size());
    } else {
        sendAll(fd, head.data(), head.size());
        // The first byte goes out without delay. With "<a/>" and 5000 ms, the four bytes leave at
        // about 0, 5, 10 and 15 seconds, and spaces follow from 20 seconds on.
        for (std::size_t i = 0; waitOrStop(i == 0 ? 0 : trickleMs_); ++i)
            sendAll(fd, i < answer_.size() ? &answer_[i] : " ", 1);
    }
    ::close(fd);
}

} // namespace qev::test
