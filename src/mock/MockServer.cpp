/*
 * Serves the recorded answers over HTTP or HTTPS with libmicrohttpd. The library calls handle()
 * several times for one request: with the headers, with each piece of the body and at its end; an
 * Exchange kept in the library's state pointer carries what is known from call to call until
 * completed() frees it. Delays and slow answers suspend the connection and leave waking it to
 * timer_, so no thread sleeps for them. active_ counts the open exchanges, and both ways of
 * shutting down stop accepting, wait for that count, and only then stop the daemon.
 */
#include "mock/MockServer.h"

#include "demo/DemoService.h"
#include "mock/MockError.h"
#include "mock/ResumeTimer.h"

#include <QDateTime>
#include <arpa/inet.h>
#include <cstring>
#include <microhttpd.h>
#include <netdb.h>
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace qev::mock {
namespace {

using Clock = std::chrono::steady_clock;

// What the library says while the daemon starts (a port in use, a key it refuses).
thread_local QString startMessages;

// startMessages is thread-local, so the constructor finds only what was logged on its own thread.
// A message is cut at 511 bytes.
void logMessage(void*, const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    startMessages += QString::fromUtf8(text).trimmed() + u' ';
}

// The body of an answer given out by the library as it sends: at a rate, or cut short.
struct BodyReader {
    // The reader holds the body itself, as the response may still read it when the exchange's
    // reply is no longer at hand.
    QByteArray body;
    qint64 limit = 0; // the bytes of the body sent before the end (or the cut)
    bool cut = false; // the connection ends after `limit` with an error
    int bytesPerSecond = 0;
    Clock::time_point start;
    MHD_Connection* connection = nullptr;
    ResumeTimer* timer = nullptr;
    const std::atomic<bool>* stopping = nullptr; // the rest goes at once
};

// The library passes in `pos` how much of the body it already has and calls again until the end.
// At most `max` bytes may be written to `buf`.
ssize_t readBody(void* cls, uint64_t pos, char* buf, size_t max) {
    auto* r = static_cast<BodyReader*>(cls);
    const auto at = static_cast<qint64>(pos);
    // Ending with an error makes the library close the connection although Content-Length promised
    // more, and that is the cut the caller sees.
    if (at >= r->limit)
        return r->cut ? MHD_CONTENT_READER_END_WITH_ERROR : MHD_CONTENT_READER_END_OF_STREAM;
    qint64 n = std::min<qint64>(static_cast<qint64>(max), r->limit - at);
    if (r->bytesPerSecond > 0 && !r->stopping->load()) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - r->start).count();
        // The bytes due by now, counted from the start of the answer and not from the last call,
        // so a late call catches up. At 1000 bytes a second, 250 ms allow 1 + 250 = 251. The extra
        // 1 lets the first byte go at once.
        const qint64 allowed = 1 + static_cast<qint64>(elapsed) * r->bytesPerSecond / 1'000'000;
        if (allowed <= at) {
            // Not yet: the connection waits, without a thread, until the next byte is due.
            const auto due = r->start + std::chrono::microseconds((at * 1'000'000) / r->bytesPerSecond);
            // Suspended before the timer knows of it: with a due time already past, the timer
            // could otherwise resume a connection that is not yet suspended.
            MHD_suspend_connection(r->connection);
            MHD_Connection* connection = r->connection;
            // The connection is captured by itself, so the callback does not touch the reader.
            r->timer->at(due, [connection] { MHD_resume_connection(connection); });
            // 0 means that no bytes are ready; being suspended, the connection is not asked again
            // until it is resumed.
            return 0;
        }
        n = std::min(n, allowed - at);
    }
    std::memcpy(buf, r->body.constData() + at, static_cast<std::size_t>(n));
    return static_cast<ssize_t>(n);
}

// Called by the library when the last reference to the response is gone.
void freeBody(void* cls) {
    delete static_cast<BodyReader*>(cls);
}

// The status line and headers the library writes before the body, for a cut that counts them.
qint64 headerBytes(int status, qint64 bodySize, bool withBody) {
    // Must count the headers sendReply() causes to be sent, or cuts land at the wrong byte. A 200
    // answer without a body comes to 17 for the status line, 19 for Connection, 37 for Date, 19
    // for Content-Length and 2 for the closing empty line: 94.
    const char* reason = MHD_get_reason_phrase_for(static_cast<unsigned>(status));
    qint64 n = static_cast<qint64>(std::strlen("HTTP/1.1 ") + 3 + 1 + std::strlen(reason) + 2);
    if (withBody)
        n += static_cast<qint64>(std::strlen("Content-Type: ") + std::strlen(demo::kSoapContentType) + 2);
    // Counted without a condition because only cut answers are measured, and sendReply() gives
    // those this header.
    n += static_cast<qint64>(std::strlen("Connection: close\r\n"));
    n += static_cast<qint64>(std::strlen("Date: Fri, 18 Dec 2026 06:52:30 GMT\r\n")); // always this long
    n += static_cast<qint64>(std::strlen("Content-Length: ") + QByteArray::number(bodySize).size() + 2);
    return n + 2;
}

// The body is copied, since callers pass temporaries that are gone before the library sends.
// Returning MHD_NO makes the library close the connection.
MHD_Result queue(MHD_Connection* connection, int status, const QByteArray& body, const char* contentType,
                 bool close = false) {
    MHD_Response* response = MHD_create_response_from_buffer(
        static_cast<std::size_t>(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    if (!body.isEmpty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    if (close)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    // Drops only the reference held here; a queued response lives on until it is sent.
    MHD_destroy_response(response);
    return result;
}

// Runs for each query argument. The name alone counts, in any case of letters, so "?wsdl" and
// "?WSDL=1" both ask for the description.
MHD_Result findWsdl(void* cls, MHD_ValueKind, const char* key, const char*) {
    if (qstricmp(key, "wsdl") == 0)
        *static_cast<bool*>(cls) = true;
    return MHD_YES;
}

} // namespace

// One request on a connection, from its headers to its answer's end.
struct Exchange {
    Clock::time_point started = Clock::now();
    QByteArray body;
    // Empty until the body is complete, then kept, so that a delayed request is not put to the
    // service again.
    std::optional<MockReply> reply;
    // Set before the one suspension for a delay; without it the call after the resumption would
    // delay again.
    bool delayed = false;
    // Not empty once the request is settled without the service. That includes the answered "WSDL"
    // request, which completed() tells apart by this text.
    QString refusal;
    int status = 0;
};

struct ServerCallbacks {
    // Used in the first call for a request, where an answer can still be queued before the body
    // arrives. The text goes both to the caller and into the served call, and the connection
    // closes, so the refused body is not followed by another request.
    static MHD_Result refuse(MockServer& server, Exchange& exchange, MHD_Connection* connection, int status,
                             const QString& why) {
        exchange.refusal = why;
        exchange.status = status;
        (void)server;
        return queue(connection, status, why.toUtf8() + '\n', "text/plain; charset=utf-8", true);
    }

    // While a body arrives no answer can be queued: the connection is closed, the reason logged.
    static MHD_Result drop(Exchange& exchange, int status, const QString& why) {
        exchange.refusal = why;
        exchange.status = status;
        return MHD_NO;
    }

    // Needs exchange.reply to be set. A plain answer goes out as one buffer; only a cut or a rate
    // needs the reader.
    static MHD_Result sendReply(MockServer& server, Exchange& exchange, MHD_Connection* connection) {
        const MockReply& reply = *exchange.reply;
        exchange.status = reply.status;
        if (!reply.cutBytes && !reply.trickleBytesPerSecond)
            return queue(connection, reply.status, reply.body, demo::kSoapContentType);
        auto reader = std::make_unique<BodyReader>();
        reader->body = reply.body;
        reader->limit = reply.body.size();
        if (reply.cutBytes) {
            const qint64 headers = headerBytes(reply.status, reply.body.size(), !reply.body.isEmpty());
            // The cut counts headers too, the reader only the body. With 120 bytes of headers and
            // a body of 500, "cut 150" sends 30 bytes of the body, "cut 50" none, and "cut 9000"
            // all 500.
            reader->limit = std::clamp<qint64>(*reply.cutBytes - headers, 0, reply.body.size());
            reader->cut = true;
        }
        // 0 stands for no rate, as for an answer that is only cut.
        reader->bytesPerSecond = reply.trickleBytesPerSecond.value_or(0);
        reader->start = Clock::now();
        reader->connection = connection;
        // Borrowed from the server, whose destructor stops the daemon before its members go.
        reader->timer = server.timer_.get();
        reader->stopping = &server.stopping_;
        BodyReader* raw = reader.get();
        // The size given is that of the whole body even for a cut, so Content-Length promises more
        // than arrives.
        MHD_Response* response = MHD_create_response_from_callback(static_cast<uint64_t>(reply.body.size()),
                                                                   4096, readBody, raw, freeBody);
        if (!response)
            return MHD_NO;
        // Until here the unique_ptr frees the reader if no response could be made. From here
        // freeBody() does, and `raw` stays valid as long as the response is held below.
        reader.release(); // the response frees it
        if (!reply.body.isEmpty())
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, demo::kSoapContentType);
        if (raw->cut)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result result =
            MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
        // If queueing failed this was the last reference, and the reader is freed with it.
        MHD_destroy_response(response);
        return result;
    }

    static MHD_Result handle(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char* uploadData, std::size_t* uploadSize, void** state) {
        auto& server = *static_cast<MockServer*>(cls);
        auto* exchange = static_cast<Exchange*>(*state);
        if (!exchange) {
            // A null state marks the first call, when only the headers are known. The exchange
            // made here is freed in completed(), which also takes back the count raised below.
            exchange = new Exchange;
            *state = exchange;
            {
                std::lock_guard guard(server.activeLock_);
                ++server.active_;
            }
            const bool post = std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
            if (std::strcmp(method, MHD_HTTP_METHOD_GET) == 0) {
                bool wsdl = false;
                // The path plays no part for a GET; only the wsdl argument decides.
                MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, findWsdl, &wsdl);
                if (!wsdl)
                    return refuse(server, *exchange, connection, MHD_HTTP_NOT_FOUND,
                                  QStringLiteral("The mock serves POST %1 and GET %1?wsdl")
                                      .arg(QLatin1String(demo::kServicePath)));
                // The address in the description is the one the caller itself used, so it also
                // fits a caller that reached the mock by another host name. Without a Host header
                // the local address and the bound port are given.
                const char* host =
                    MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
                const QString location =
                    QStringLiteral("%1://%2%3")
                        .arg(server.tls_ ? QStringLiteral("https") : QStringLiteral("http"),
                             host ? QString::fromUtf8(host)
                                  : QStringLiteral("127.0.0.1:%1").arg(server.port_),
                             QLatin1String(demo::kServicePath));
                exchange->status = MHD_HTTP_OK;
                // Marks the exchange as settled, so that completed() counts it neither as served
                // nor as refused.
                exchange->refusal = QStringLiteral("WSDL");
                return queue(connection, MHD_HTTP_OK, serviceDescription(location),
                             "text/xml; charset=utf-8");
            }
            if (!post)
                return refuse(server, *exchange, connection, MHD_HTTP_METHOD_NOT_ALLOWED,
                              QStringLiteral("The mock takes POST %1 and GET %1?wsdl, not %2")
                                  .arg(QLatin1String(demo::kServicePath), QString::fromUtf8(method)));
            if (std::strcmp(url, demo::kServicePath) != 0)
                return refuse(server, *exchange, connection, MHD_HTTP_NOT_FOUND,
                              QStringLiteral("The service is at %1, not %2")
                                  .arg(QLatin1String(demo::kServicePath), QString::fromUtf8(url)));
            if (const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                                 MHD_HTTP_HEADER_CONTENT_LENGTH)) {
                // A length announced too large is answered properly before the body comes. A body
                // sent in chunks announces none and is measured as it arrives.
                if (QByteArray(length).toLongLong() > kMaxRequestBodyBytes)
                    return refuse(
                        server, *exchange, connection, MHD_HTTP_CONTENT_TOO_LARGE,
                        QStringLiteral(
                            "The request body of %1 bytes is larger than the %2 bytes the mock takes")
                            .arg(QString::fromLatin1(length))
                            .arg(kMaxRequestBodyBytes));
            }
            // Nothing is queued yet, which tells the library to go on and read the body.
            return MHD_YES;
        }
        if (!exchange->refusal.isEmpty())
            return MHD_YES; // the rest of a refused body is dropped
        if (*uploadSize > 0) {
            // Tested before appending, so the collected body never exceeds the limit.
            if (exchange->body.size() + static_cast<qint64>(*uploadSize) > kMaxRequestBodyBytes) {
                return drop(*exchange, MHD_HTTP_CONTENT_TOO_LARGE,
                            QStringLiteral("The request body is larger than the %1 bytes the mock takes")
                                .arg(kMaxRequestBodyBytes));
            }
            // Looked at only when a piece arrives, which catches a caller that sends slowly but
            // steadily; one that falls silent meets the connection timeout set in the constructor.
            if (Clock::now() - exchange->started > std::chrono::seconds(kBodyTimeSeconds)) {
                return drop(
                    *exchange, MHD_HTTP_REQUEST_TIMEOUT,
                    QStringLiteral("The request body took longer than the %1 s the mock waits for one")
                        .arg(kBodyTimeSeconds));
            }
            // The 0 written next reports the piece as used up; otherwise the library would offer
            // the same bytes again.
            exchange->body.append(uploadData, static_cast<qsizetype>(*uploadSize));
            *uploadSize = 0;
            return MHD_YES;
        }
        // No more data means the body is complete. After a delay the library calls again at this
        // point, and the reply already there keeps one request from being answered twice by the
        // service.
        if (!exchange->reply)
            exchange->reply = server.service_->answer(exchange->body);
        // A server that is stopping skips the delay, so its destructor is not held up by a new
        // suspension.
        if (exchange->reply->delayMs > 0 && !exchange->delayed && !server.stopping_) {
            exchange->delayed = true;
            MHD_suspend_connection(connection);
            server.timer_->at(Clock::now() + std::chrono::milliseconds(exchange->reply->delayMs),
                              [connection] { MHD_resume_connection(connection); });
            return MHD_YES;
        }
        return sendReply(server, *exchange, connection);
    }

    // Called when a request ends, whether it was answered, dropped or abandoned, so the count and
    // the exchange are released in one place.
    static void completed(void* cls, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
        auto& server = *static_cast<MockServer*>(cls);
        std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*state));
        *state = nullptr;
        if (!exchange)
            return;
        ServedCall call;
        call.duration =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - exchange->started);
        call.status = exchange->status;
        call.refusal = exchange->refusal;
        // An answer without a case name is a "no match" and counts as served too.
        if (exchange->reply) {
            call.caseName = exchange->reply->caseName;
            ++server.totals_.served;
            if (call.caseName.isEmpty())
                ++server.totals_.noMatch;
        } else if (call.refusal != QLatin1String("WSDL")) {
            ++server.totals_.refused;
            // Neither a reply nor a refusal: the request ended before its body was complete.
            if (call.refusal.isEmpty())
                call.refusal = QStringLiteral("the caller went away before the request was complete");
        }
        // Runs on the library's threads, several at once with a pool, so the sink must bear
        // concurrent calls. It comes before active_ goes down, so finish() returns only after the
        // calls it waited for have been reported.
        if (server.served_)
            server.served_(call);
        {
            // Lowered under the lock, or a waiter could miss the change between its test and its
            // sleep.
            std::lock_guard guard(server.activeLock_);
            --server.active_;
        }
        server.activeEnded_.notify_all();
    }
};

MockServer::MockServer(std::shared_ptr<const MockService> service, const ServerOptions& options,
                       CallSink served)
    : service_(std::move(service)), served_(std::move(served)), timer_(std::make_unique<ResumeTimer>()) {
    // The address family is left open, so the host may be IPv4 or IPv6; the first address found is
    // the one used.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray host = options.host.toUtf8();
    const QByteArray port = QByteArray::number(options.port);
    if (getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found)
        throw MockError(QStringLiteral("Could not listen on %1: the host is not known").arg(options.host));
    // Must live until the daemon has started, as the options below point into it.
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> address(found, freeaddrinfo);

    // Idle callers must not take the last descriptors: the cap stays below what the process may open.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // An open-file limit of 1024 leaves 896 for connections and 128 for everything else; at 256 or
    // below the cap is 64. kMaxConnections bounds it from above.
    connectionLimit_ = static_cast<int>(std::clamp<rlim_t>(files.rlim_cur > 256 ? files.rlim_cur - 128 : 64,
                                                           64, static_cast<rlim_t>(kMaxConnections)));

    // Without MHD_ALLOW_SUSPEND_RESUME the delays and the trickled answers could not suspend a
    // connection.
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (address->ai_family == AF_INET6)
        flags |= MHD_USE_IPv6;
    tls_ = !options.tlsCertificate.isEmpty();
    if (tls_)
        flags |= MHD_USE_TLS;
    // The library gets bare pointers into these two arrays, so they are members and last as long
    // as the daemon.
    certificate_ = options.tlsCertificate;
    key_ = options.tlsKey;
    // Without a number given, one thread a core; hardware_concurrency() may return 0, hence the
    // lower bound of 1.
    const unsigned threads = options.threads > 0 ? static_cast<unsigned>(options.threads)
                                                 : std::max(1u, std::thread::hardware_concurrency());
    // A server started earlier on this thread may have left messages here.
    startMessages.clear();
    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_SOCK_ADDR, 0, address->ai_addr},
        {MHD_OPTION_CONNECTION_LIMIT, connectionLimit_, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemoryBytes, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&ServerCallbacks::completed), this},
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&logMessage), nullptr},
    };
    // A single thread is what the daemon runs on without a pool.
    if (threads > 1)
        items.push_back({MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(threads), nullptr});
    if (tls_) {
        items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(certificate_.constData())});
        items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(key_.constData())});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});
    daemon_ = MHD_start_daemon(flags, options.port, nullptr, nullptr, &ServerCallbacks::handle, this,
                               MHD_OPTION_ARRAY, items.data(), MHD_OPTION_END);
    if (!daemon_)
        throw MockError(QStringLiteral("Could not listen on %1:%2: %3")
                            .arg(options.host)
                            .arg(options.port)
                            .arg(startMessages.trimmed().isEmpty()
                                     ? QStringLiteral("the server did not start")
                                     : startMessages.trimmed()));
    // With port 0 the system picks a free one, so the port in use is asked of the daemon.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info ? info->port : options.port;
}

// Lets running requests end in their own time, delays and rates included, as stopping_ is not set
// and the wait has no limit. Clearing daemon_ makes a second call, and the destructor after it,
// return at once.
void MockServer::finish() {
    if (!daemon_)
        return;
    // The daemon stops accepting and hands over the listening socket, which is then closed here
    // once the daemon has stopped.
    const MHD_socket listening = MHD_quiesce_daemon(daemon_);
    {
        std::unique_lock guard(activeLock_);
        activeEnded_.wait(guard, [this] { return active_ == 0; });
    }
    timer_->flush();
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    if (listening != MHD_INVALID_SOCKET)
        ::close(listening);
}

MockServer::~MockServer() {
    if (!daemon_)
        return;
    // Set before the flush: a connection woken by it then sends its rest at once instead of
    // suspending itself again for its rate.
    stopping_ = true;
    const MHD_socket listening = MHD_quiesce_daemon(daemon_);
    timer_->flush();
    // Suspended connections must be resumed before the daemon stops; flushed, they end soon.
    {
        std::unique_lock guard(activeLock_);
        // Unlike finish(), this gives up after 5 seconds, so a caller that does not read its
        // answer cannot hold the destructor for good.
        activeEnded_.wait_for(guard, std::chrono::seconds(5), [this] { return active_ == 0; });
    }
    MHD_stop_daemon(daemon_);
    if (listening != MHD_INVALID_SOCKET)
        ::close(listening);
}

} // namespace qev::mock
