// qevdemo: the bundled demo service, over HTTP or, with a certificate and key, over HTTPS.
#include "demo/DemoService.h"

#include <QString>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>

namespace {

struct Options {
    std::string address = "127.0.0.1";
    int port = 1024;
    std::string tlsCert;
    std::string tlsKey;
};

constexpr char kUsage[] =
    "usage: qevdemo [--address ADDRESS] [--port PORT] [--tls-cert FILE --tls-key FILE]\n"
    "Serves PrepareResponse at /soap/DUvoRuvozu; with a certificate and key over HTTPS.\n";

// The HTTP library listens with a queue of 5 connections; a burst of clients (such as the command
// line's --parallel 8) overflows it, and each dropped connection attempt waits a second before its
// retry. Its listening socket gets the deepest queue the system allows instead.
void deepenListenQueue(int port) {
    // If the folder cannot be opened, the error argument makes the range empty instead of
    // throwing, and the server goes on with the queue it has.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int accepting = 0;
        socklen_t size = sizeof accepting;
        // Files and pipes fail the call and connected sockets report 0, so only listening sockets
        // go on.
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 || !accepting)
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        // The port is held in network byte order; without ntohs, port 1024 would read as 4 on a
        // little-endian machine.
        const int bound = address.ss_family == AF_INET6
                              ? ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
        if (bound == port)
            listen(fd, SOMAXCONN);
    }
}

// Options come as name and value pairs, so i advances twice per round, and a repeated option keeps
// its last value. Help needs no value and ends the process at once. After a false result, options
// may be partly filled.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (arg == "--address") {
            options.address = value;
        } else if (arg == "--port") {
            bool ok = false;
            options.port = QString::fromStdString(value).toInt(&ok);
            // A value of 70000 parses but is out of range. 0 is refused too: the system would pick
            // the port itself, and the later search for the socket by number would not match.
            if (!ok || options.port < 1 || options.port > 65535)
                return false;
        } else if (arg == "--tls-cert") {
            options.tlsCert = value;
        } else if (arg == "--tls-key") {
            options.tlsKey = value;
        } else {
            return false;
        }
    }
    // True when both paths are given or neither; a certificate alone compares false with true and
    // is refused.
    return options.tlsCert.empty() == options.tlsKey.empty();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::cerr << kUsage;
        return 2;
    }

    std::unique_ptr<httplib::Server> server;
    if (options.tlsCert.empty()) {
        server = std::make_unique<httplib::Server>();
    } else {
        auto tls = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
        if (!tls->is_valid()) {
            std::cerr << "qevdemo: cannot use the certificate " << options.tlsCert << " with the key "
                      << options.tlsKey << '\n';
            return 1;
        }
        server = std::move(tls);
    }

    // Worker threads log at the same time; the lock keeps their lines whole.
    std::mutex outputLock;
    const qev::demo::DemoService service([&outputLock](const QString& line) {
        const std::lock_guard lock(outputLock);
        std::cout << line.toStdString() << std::endl;
    });
    service.mount(*server);

    if (!server->bind_to_port(options.address.c_str(), options.port)) {
        std::cerr << "qevdemo: cannot listen on " << options.address << ':' << options.port << '\n';
        return 1;
    }
    // Has to follow the bind, since it finds only sockets that already listen.
    deepenListenQueue(options.port);

    // The listener thread inherits the blocked signals; the main thread waits for one and stops it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Blocking comes before the thread starts, or a signal could reach the listener with its
    // default action and end the process. One that arrives before sigwait stays pending until it
    // is taken there.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a connection the caller has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    std::cout << "qevdemo: serving " << (options.tlsCert.empty() ? "http" : "https") << "://"
              << options.address << ':' << options.port << qev::demo::kServicePath << std::endl;
    std::thread listener([&server] { server->listen_after_bind(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->stop();
    // The join is required: destroying a std::thread that is still joinable terminates the
    // program.
    listener.join();
    std::cout << "qevdemo: stopped" << std::endl;
    return 0;
}
