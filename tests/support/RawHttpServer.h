// A one-connection-at-a-time server for tests where the exact bytes on the wire matter: it keeps
// the raw request and answers with raw bytes of the test's choosing.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qev::test {

// Reads one request from a connected socket: the head and the body its Content-Length announces,
// or what came before the peer closed or went quiet for five seconds.
std::string readHttpRequest(int fd);

class RawHttpServer {
public:
    // Given the raw request (head and the body its Content-Length announces), the raw answer.
    // The connection closes after the answer.
    using Responder = std::function<std::string(const std::string& rawRequest)>;

    explicit RawHttpServer(Responder responder);
    ~RawHttpServer();

    int port() const { return port_; }
    QString url(const QString& path = QStringLiteral("/soap/DUvoRuvozu")) const;
    std::vector<std::string> rawRequests() const;

private:
    void serve();

    Responder responder_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace qev::test
