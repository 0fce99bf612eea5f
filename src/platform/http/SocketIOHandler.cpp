/*
 * Opens a TCP connection and moves bytes over it with a limit on each wait, using non-blocking
 * sockets. connectPlain() turns the host into a list of addresses, on a helper thread if a real
 * lookup is needed, and tries them in order against one deadline. The first that answers is stored
 * in fd_, which write(), read() and close() then share. Sending and receiving try the system call
 * first and go to waitFor() only when it would block. Failures surface as HttpException, while
 * CallCancelled passes through unchanged.
 */
#include "platform/http/SocketIOHandler.h"

#include "platform/core/CallControl.h"
#include "platform/http/HttpException.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qev::http {

namespace {

using Clock = std::chrono::steady_clock;

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Rounds down to whole milliseconds and never goes below 0, so a deadline less than 1 ms away
// already counts as reached.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd; false on time-out. limitMs <= 0 waits without limit. A call given up
// meanwhile ends the wait with CallCancelled.
bool waitFor(int fd, short events, int limitMs) {
    try {
        return waitForDescriptor(fd, events, limitMs <= 0 ? -1 : limitMs);
    } catch (const CallCancelled&) {
        // Kept apart from the handler below, so that callers can tell a call given up from a
        // network failure.
        throw;
    } catch (const Exception& e) {
        throw HttpException(e.message());
    }
}

struct AddrInfoFree {
    void operator()(addrinfo* a) const { ::freeaddrinfo(a); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

// A name lookup on a thread of its own: the system resolver has no time limit and cannot be
// interrupted, so the caller waits on it with the connect limit and may walk away. The thread
// finishes on its own and frees what it found when nobody takes it.
class NameLookup {
public:
    // The caller and the thread each hold a reference, so the object outlives whichever finishes
    // first. The thread gets its own copies of name, service and hints, because the caller may
    // have timed out and left while getaddrinfo() still reads them.
    static std::shared_ptr<NameLookup> start(QByteArray name, QByteArray service, addrinfo hints) {
        auto lookup = std::shared_ptr<NameLookup>(new NameLookup);
        if (lookup->fd_ < 0)
            throw HttpException(QStringLiteral("Could not resolve host '%1': %2")
                                    .arg(QString::fromUtf8(name), errnoText(errno)));
        std::thread([lookup, name = std::move(name), service = std::move(service), hints] {
            addrinfo* found = nullptr;
            const int rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &found);
            lookup->finish(rc, found);
        }).detach();
        return lookup;
    }
    // Runs when the last holder lets go. result_ is still set only if the lookup found something
    // that take() did not collect.
    ~NameLookup() {
        if (result_)
            ::freeaddrinfo(result_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    int descriptor() const { return fd_; }
    // The outcome once the descriptor is readable: the resolver's code and its list.
    int take(AddrInfoList& list) {
        // The list changes owner here: clearing result_ keeps the destructor from freeing it a
        // second time.
        std::lock_guard lock(mutex_);
        list.reset(std::exchange(result_, nullptr));
        return rc_;
    }

private:
    // The counter starts at 0, so the descriptor is not readable until finish() adds 1 to it.
    NameLookup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    void finish(int rc, addrinfo* found) {
        {
            // The outcome is stored before the descriptor is signalled, so a woken caller finds it
            // in place; the lock is released first, so that caller need not wait for it.
            std::lock_guard lock(mutex_);
            rc_ = rc;
            result_ = found;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }

    std::mutex mutex_;
    int fd_;
    int rc_ = EAI_AGAIN;
    addrinfo* result_ = nullptr;
};

} // namespace

SocketIOHandler::~SocketIOHandler() {
    // Within a destructor this runs the close() of this class, even if a derived handler overrides
    // it.
    close();
}

void SocketIOHandler::connect(const QString& host, quint16 port, bool secure, int connectTimeoutMs) {
    // Thrown before connectPlain() runs, so a refused request leaves an existing connection open.
    if (secure)
        throw HttpException(QStringLiteral("Cannot open an encrypted connection to %1:%2: the plain socket "
                                           "handler carries only http; https needs an SSL I/O handler")
                                .arg(host)
                                .arg(port));
    connectPlain(host, port, connectTimeoutMs);
}

void SocketIOHandler::connectPlain(const QString& host, quint16 port, int connectTimeoutMs) {
    // Drops an earlier connection first; if this attempt then fails, connected() is false.
    close();
    QString name = host;
    // getaddrinfo() takes an IPv6 literal without brackets: "[::1]" has 5 characters, and mid(1,
    // 3) gives "::1". The messages with peer keep the host as it was passed.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    const QString peer = QStringLiteral("%1:%2").arg(host).arg(port);
    if (name.isEmpty())
        throw HttpException(QStringLiteral("Cannot connect: no host given"));

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list the same address once for each type, and each
    // would be tried.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const QByteArray nodeName = name.toUtf8();
    const QByteArray service = QByteArray::number(port);

    // The name lookup counts against the connect limit.
    const int limit = connectTimeoutMs > 0 ? connectTimeoutMs : kDefaultConnectTimeoutMs;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
    AddrInfoList list;
    // A literal address is converted at once on this thread, with no lookup. A name gives
    // EAI_NONAME here and goes to the helper thread with the plain hints.
    addrinfo numeric = hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    addrinfo* found = nullptr;
    int gai = ::getaddrinfo(nodeName.constData(), service.constData(), &numeric, &found);
    list.reset(found);
    if (gai == EAI_NONAME) {
        const auto lookup = NameLookup::start(nodeName, service, hints);
        // At least 1 ms is passed, because waitFor() takes 0 as no limit.
        if (!waitFor(lookup->descriptor(), POLLIN, std::max(1, remainingMs(deadline))))
            throw HttpException(QStringLiteral("Could not resolve host '%1': no answer within the connect "
                                               "time-out of %2 ms")
                                    .arg(name)
                                    .arg(limit));
        gai = lookup->take(list);
    }
    if (gai != 0)
        throw HttpException(QStringLiteral("Could not resolve host '%1': %2")
                                .arg(name, QString::fromLocal8Bit(::gai_strerror(gai))));
    // Still 0 after the loop if the deadline passed before an address was tried; that is reported
    // as a time-out too.
    int lastError = 0;
    for (addrinfo* a = list.get(); a; a = a->ai_next) {
        // The addresses share the deadline: if the first one hangs for the whole 30000 ms, the
        // rest are not tried.
        if (remainingMs(deadline) == 0)
            break;
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            bool ready = false;
            // The descriptor is not in fd_ yet, so close() would not release it if the wait
            // throws.
            try {
                ready = waitFor(fd, POLLOUT, remainingMs(deadline) == 0 ? 1 : remainingMs(deadline));
            } catch (...) {
                ::close(fd);
                throw;
            }
            if (!ready) {
                ::close(fd);
                lastError = ETIMEDOUT;
                continue;
            }
            // A writable socket means only that the attempt has ended. SO_ERROR holds its outcome,
            // 0 for success or an errno such as ECONNREFUSED.
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
            // Puts the late outcome into the form of a direct connect() result, so that one check
            // below serves both.
            rc = err == 0 ? 0 : -1;
            errno = err;
        }
        if (rc != 0) {
            lastError = errno;
            ::close(fd);
            continue;
        }
        // Sends small pieces at once instead of holding them back to be joined. The result is not
        // checked, since the connection works without the option.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // From here on the handler owns the descriptor; the paths that failed above closed theirs
        // themselves.
        fd_ = fd;
        peer_ = peer;
        return;
    }
    if (lastError == ETIMEDOUT || lastError == 0)
        throw HttpException(QStringLiteral("Connecting to %1 timed out after %2 ms").arg(peer).arg(limit));
    throw HttpException(QStringLiteral("Could not connect to %1: %2").arg(peer, errnoText(lastError)));
}

// May be called repeatedly: fd_ is set to -1, so a second call cannot close a number the system
// has since given to another file. peer_ keeps its last value.
void SocketIOHandler::close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// send() may take only part of the buffer: of 100000 bytes it might accept 65536, and the loop
// goes on with the other 34464. The stall limit starts afresh at each wait, so a slow peer that
// keeps accepting data may take longer in total.
void SocketIOHandler::write(const char* data, std::size_t size) {
    if (fd_ < 0)
        throw HttpException(QStringLiteral("Cannot send: not connected"));
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; otherwise SIGPIPE
        // would by default end the process.
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_, POLLOUT, kWriteStallTimeoutMs))
                throw HttpException(QStringLiteral("Sending to %1 timed out after %2 ms")
                                        .arg(peer_)
                                        .arg(kWriteStallTimeoutMs));
            continue;
        }
        throw HttpException(QStringLiteral("Could not send to %1: %2").arg(peer_, errnoText(errno)));
    }
}

// Returns as soon as anything is there, often less than size. size must be above 0, or the
// resulting 0 would look like a closed connection.
std::size_t SocketIOHandler::read(char* buffer, std::size_t size, int timeoutMs) {
    if (fd_ < 0)
        throw HttpException(QStringLiteral("Cannot receive: not connected"));
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw HttpException(QStringLiteral("Could not receive from %1: %2").arg(peer_, errnoText(errno)));
        // Readiness is only a hint: recv() is tried again, and if it still finds nothing the wait
        // restarts with the full timeoutMs.
        if (!waitFor(fd_, POLLIN, timeoutMs))
            throw HttpException(QStringLiteral("Read timed out after %1 ms").arg(timeoutMs));
    }
}

} // namespace qev::http
