// The mock's HTTP side on libmicrohttpd: HTTP/1.1 with keep-alive (HTTPS with a certificate and key
// through GnuTLS), epoll and a small pool of threads, connections suspended while an answer is held
// back or trickled, and limits that refuse a hostile caller in words (see the README, "The mock
// service"). POST to the service path is answered by MockService; GET ...?wsdl by the WSDL.
#pragma once

#include "mock/MockService.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

struct MHD_Daemon;

namespace qev::mock {

class ResumeTimer;

// The limits (also in the README).
inline constexpr qint64 kMaxRequestBodyBytes = 16 * 1024 * 1024;
inline constexpr int kConnectionMemoryBytes = 64 * 1024; // a connection's headers and buffers
inline constexpr int kIdleTimeoutSeconds = 10;           // no byte from the caller for that long
inline constexpr int kBodyTimeSeconds = 60;              // the whole body of a request
inline constexpr int kMaxConnections = 16'384;

struct ServedCall {
    QString caseName; // empty: no match (or a call refused before any case)
    int status = 0;
    std::chrono::microseconds duration{};
    QString refusal; // why the call was refused before it reached a case; empty otherwise
};

struct ServerOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;          // 0: any free port
    QByteArray tlsCertificate; // PEM; empty: plain HTTP
    QByteArray tlsKey;
    int threads = 0; // 0: one per processor
};

class MockServer {
public:
    using CallSink = std::function<void(const ServedCall&)>;

    // Starts serving at once. Throws MockError when the address cannot be listened on or the
    // certificate and key are refused.
    MockServer(std::shared_ptr<const MockService> service, const ServerOptions& options,
               CallSink served = {});
    // Stops at once; calls under way are cut.
    ~MockServer();
    MockServer(const MockServer&) = delete;
    MockServer& operator=(const MockServer&) = delete;

    quint16 port() const { return port_; }
    int connectionLimit() const { return connectionLimit_; }

    // Takes no new connection, lets the calls under way end (delays included), then stops.
    void finish();

    struct Totals {
        std::atomic<qint64> served{0};
        std::atomic<qint64> noMatch{0};
        std::atomic<qint64> refused{0};
    };
    const Totals& totals() const { return totals_; }

private:
    friend struct ServerCallbacks;

    std::shared_ptr<const MockService> service_;
    CallSink served_;
    std::unique_ptr<ResumeTimer> timer_;
    MHD_Daemon* daemon_ = nullptr;
    quint16 port_ = 0;
    int connectionLimit_ = 0;
    bool tls_ = false;
    std::atomic<bool> stopping_{false};
    Totals totals_;
    std::mutex activeLock_;
    std::condition_variable activeEnded_;
    int active_ = 0;
    QByteArray certificate_; // kept: the library reads them while it runs
    QByteArray key_;
};

// The service's WSDL with its address at `location`.
QByteArray serviceDescription(const QString& location);

} // namespace qev::mock
