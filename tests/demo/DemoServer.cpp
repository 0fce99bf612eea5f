/*
 * Runs the service on a thread of its own for the object's lifetime. The port is bound before that
 * thread starts, so it is known once the constructor returns. Log lines come from the server's
 * side and are shared with the test under logLock_.
 */
#include "DemoServer.h"

#include <stdexcept>

namespace qev::test {

QString demoSourcePath(const QString& relative) {
    return QStringLiteral(QEV_DEMO_SOURCE_DIR "/") + relative;
}

RunningDemo::RunningDemo(std::unique_ptr<httplib::Server> server)
    : service_([this](const QString& line) {
          {
              const std::lock_guard lock(logLock_);
              log_.append(line);
          }
          logged_.notify_all();
      }),
      server_(std::move(server)) {
    service_.mount(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the demo service cannot listen on 127.0.0.1");
    listener_ = std::thread([this] {
        server_->listen_after_bind();
        // Ends the constructor's wait even if listening fails at once and is_running() never turns
        // true.
        listenerDone_ = true;
    });
    // stop() is only heard once the loop runs.
    while (!server_->is_running() && !listenerDone_)
        std::this_thread::yield();
}

RunningDemo::~RunningDemo() {
    // Must come before join(), which would otherwise wait for a loop that never ends.
    server_->stop();
    listener_.join();
}

QStringList RunningDemo::waitForLog(int count) const {
    std::unique_lock lock(logLock_);
    logged_.wait_for(lock, std::chrono::seconds(30), [&] { return log_.size() >= count; });
    return log_;
}

QStringList RunningDemo::log() const {
    const std::lock_guard lock(logLock_);
    return log_;
}

} // namespace qev::test
