// A loopback server whose answers are scripts of steps: bytes, filler, pauses, holding the
// connection open. For tests of answers that are slow, endless, huge or broken off.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qev::test {

struct WireStep {
    enum Kind { Send, Filler, Pause, HoldOpen } kind = Send;
    std::string bytes;   // Send
    long long count = 0; // Filler: this many 'x' bytes, sent in pieces
    int ms = 0;          // Pause; HoldOpen: at most this long (the client's close ends it sooner)

    static WireStep send(std::string b) { return {Send, std::move(b), 0, 0}; }
    static WireStep filler(long long n) { return {Filler, {}, n, 0}; }
    static WireStep pause(int ms) { return {Pause, {}, 0, ms}; }
    static WireStep holdOpen(int ms = 10000) { return {HoldOpen, {}, 0, ms}; }
};

class ScriptedSocketServer {
public:
    // Given the raw request (head and the body its Content-Length announces), the steps of the
    // answer; the connection closes after the last step.
    using Script = std::function<std::vector<WireStep>(const std::string& rawRequest)>;

    explicit ScriptedSocketServer(Script script, bool ipv6 = false);
    ~ScriptedSocketServer();

    int port() const { return port_; }
    // http://127.0.0.1:port + path (http://[::1]:port + path on IPv6).
    QString url(const QString& path = QStringLiteral("/soap/DUvoRuvozu")) const;
    std::vector<std::string> rawRequests() const;
    int connections() const { return connections_; }

    // The same answer to every request.
    static Script always(std::vector<WireStep> steps) {
        return [steps = std::move(steps)](const std::string&) {
            return steps;
        };
    }
    static Script always(const std::string& bytes) { return always({WireStep::send(bytes)}); }

    // A whole answer with Content-Length.
    static std::string answer(int status, const std::string& reason, const std::string& contentType,
                              const std::string& body, const std::string& extraHeaders = {});

private:
    void serve();
    void run(int fd, const std::vector<WireStep>& steps);

    Script script_;
    bool ipv6_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace qev::test
