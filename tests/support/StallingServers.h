// Servers on 127.0.0.1 that keep a call waiting: a listener whose accept queue is full (the
// connection is never completed), and an HTTP server that holds its answer until released or
// trickles it one byte at a time.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qev::test {

// A listening socket that takes no more connections: its queue is filled at once and never
// accepted from, so a new connection's handshake is never answered.
class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    int port() const { return port_; }
    QString url(const char* scheme = "http") const;

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

class StallingHttpServer {
public:
    enum class Mode {
        Hold,    // reads the request, waits for release(), then sends the answer
        Trickle, // sends the head and then one byte of the body every trickleMs, never the end
        Silent,  // accepts and reads, never answers (a TLS client waits in its handshake)
    };

    // answer: the body sent with status 200, text/xml.
    StallingHttpServer(Mode mode, std::string answer, int trickleMs = 5000);
    ~StallingHttpServer();
    StallingHttpServer(const StallingHttpServer&) = delete;
    StallingHttpServer& operator=(const StallingHttpServer&) = delete;

    int port() const { return port_; }
    QString url(const char* scheme = "http") const;
    // Connections accepted and requests read so far.
    int connections() const { return connections_; }
    int requests() const { return requests_; }
    // Hold: the answers go out.
    void release();

private:
    void serve();
    void handle(int fd);
    bool waitOrStop(int ms);

    Mode mode_;
    std::string answer_;
    int trickleMs_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    bool stopping_ = false;
    std::vector<std::thread> handlers_;
    std::thread thread_;
};

} // namespace qev::test
