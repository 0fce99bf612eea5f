/*
 * Runs a small loopback server on its own thread, so that a test can act as the client and decide
 * exactly which bytes arrive and when. The constructor binds to a free port and starts the thread,
 * which takes one connection at a time, records the request, asks the script for steps and plays
 * them before closing. Because connections are served in turn, a long step holds up the next
 * client. The stop flag is shared by both threads and checked in the waiting loops, while the
 * recorded requests are guarded by a mutex.
 */
#include "http/ScriptedSocketServer.h"

#include "support/RawHttpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qev::test {
namespace {

// Loops because send() may take only part of the data: if 40000 of 65536 bytes are taken, the next
// call starts at byte 40000 with 25536 left. MSG_NOSIGNAL turns a write to a closed connection
// into an error return; otherwise SIGPIPE would by default end the whole test process. False means
// the client can no longer be reached.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ScriptedSocketServer::ScriptedSocketServer(Script script, bool ipv6)
    : script_(std::move(script)), ipv6_(ipv6) {
    listenFd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int rc = 0;
    if (ipv6) {
        ::setsockopt(listenFd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        // The zeroed address leaves the port at 0, which lets the system pick a free one.
        // getsockname() then tells which it was, so tests running side by side do not compete for
        // a fixed port.
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        rc = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin6_port);
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    // A destructor does not run for an object whose constructor throws, so the socket has to be
    // closed here.
    if (rc != 0 || ::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("the test server cannot listen");
    }
    // Started last, because serve() uses the listening socket at once and a throw with the thread
    // already running would end the process.
    thread_ = std::thread([this] { serve(); });
}

// The flag is set before the join so that the loops can end, and the socket is closed only after
// it, when the thread no longer uses the descriptor. A Pause step does not look at the flag, so
// destruction can take as long as its remaining time.
ScriptedSocketServer::~ScriptedSocketServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    ::close(listenFd_);
}

QString ScriptedSocketServer::url(const QString& path) const {
    // The path is put in last, so a percent escape such as %20 in it is not taken for a
    // placeholder by a later arg().
    return QStringLiteral("http://%1:%2%3")
        .arg(ipv6_ ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1"))
        .arg(port_)
        .arg(path);
}

std::vector<std::string> ScriptedSocketServer::rawRequests() const {
    // The server thread may be appending at the same time, so the list is copied under the lock.
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string ScriptedSocketServer::answer(int status, const std::string& reason,
                                         const std::string& contentType, const std::string& body,
                                         const std::string& extraHeaders) {
    std::string a = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    if (!contentType.empty())
        a += "Content-Type: " + contentType + "\r\n";
    // Inserted as it stands, so each extra header must bring its own CRLF.
    a += extraHeaders;
    a += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return a;
}

void ScriptedSocketServer::run(int fd, const std::vector<WireStep>& steps) {
    for (const WireStep& step : steps) {
        switch (step.kind) {
        case WireStep::Send:
            if (!sendAll(fd, step.bytes.data(), step.bytes.size()))
                return;
            break;
        case WireStep::Filler: {
            const std::string piece(65536, 'x');
            // A count of 100000 goes out as 65536 and then 34464 bytes. The flag is checked
            // between pieces, so even a huge count ends when the server stops.
            long long left = step.count;
            while (left > 0 && !stopping_) {
                const auto n = static_cast<std::size_t>(std::min<long long>(left, 65536));
                if (!sendAll(fd, piece.data(), n))
                    return;
                left -= static_cast<long long>(n);
            }
            break;
        }
        case WireStep::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            break;
        case WireStep::HoldOpen: {
            // Waits until the client closes (readable with 0 bytes), the limit or the server stops.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
            char sink[4096];
            while (!stopping_ && std::chrono::steady_clock::now() < until) {
                pollfd p{fd, POLLIN, 0};
                // Waits in slices of 50 ms to notice the stop flag and the time limit. Whatever
                // the client still sends is read and dropped.
                if (::poll(&p, 1, 50) > 0 && ::recv(fd, sink, sizeof sink, 0) <= 0)
                    return;
            }
            break;
        }
        }
    }
}

void ScriptedSocketServer::serve() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Counted before the request is read, so a client that connects and sends nothing is
        // counted too.
        ++connections_;
        const std::string request = readHttpRequest(fd);
        {
            // Recorded before the answer is sent, so a client that has its answer finds its
            // request in rawRequests(). The block releases the lock before the steps run, or a
            // long HoldOpen would block that call.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        run(fd, script_(request));
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

} // namespace qev::test
