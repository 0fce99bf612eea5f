// The demo service on a real cpp-httplib server inside a test, plain or TLS, at a free port of
// 127.0.0.1, and the paths of the demo's files.
#pragma once

#include "support/QtPrinting.h"

#include "demo/DemoService.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>


namespace qev::test {

// The demo folder of the source tree, with a trailing slash.
QString demoSourcePath(const QString& relative = {});

class RunningDemo {
public:
    // Serves the demo service on the given server (httplib::Server or httplib::SSLServer).
    explicit RunningDemo(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>());
    ~RunningDemo();
    RunningDemo(const RunningDemo&) = delete;
    RunningDemo& operator=(const RunningDemo&) = delete;

    int port() const { return port_; }
    // The lines the service logged so far.
    QStringList log() const;
    // The log once it holds at least the count of lines; the service logs an exchange just after
    // its answer went out. Gives up after a generous while and returns what there is.
    QStringList waitForLog(int count) const;

private:
    mutable std::mutex logLock_;
    mutable std::condition_variable logged_;
    QStringList log_;
    demo::DemoService service_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<bool> listenerDone_ = false;
    std::thread listener_;
};

} // namespace qev::test
