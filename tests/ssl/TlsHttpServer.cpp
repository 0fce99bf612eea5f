/*
 * Runs a cpp-httplib TLS server on its own thread for as long as the object lives. The constructor
 * registers the handlers, binds, starts the thread and waits until the server runs, so a test can
 * connect straight away. Posted bodies are stored under a mutex and handed out as a copy.
 */
#include "ssl/TlsHttpServer.h"

#include <QFile>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace qev::test {

struct TlsHttpServer::Impl {
    // clientCaPath is declared before server, so its buffer exists when the server's constructor
    // reads the pointer. Null means no client certificate is asked for.
    Impl(const CertFiles& files, const QString& clientCa)
        : clientCaPath(QFile::encodeName(clientCa)),
          server(QFile::encodeName(files.chain).constData(), QFile::encodeName(files.key).constData(),
                 clientCa.isEmpty() ? nullptr : clientCaPath.constData()) {}
    QByteArray clientCaPath;
    httplib::SSLServer server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::vector<std::string> bodies;
};

TlsHttpServer::TlsHttpServer(const CertFiles& files, const QString& clientCa)
    : impl_(std::make_unique<Impl>(files, clientCa)) {
    impl_->server.Get(".*", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kGreeting, "text/plain");
    });
    impl_->server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(impl_->mutex);
            impl_->bodies.push_back(req.body);
        }
        res.set_content("<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
                        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                        "<received>" +
                            std::to_string(req.body.size()) +
                            "</received></SOAP-ENV:Body></SOAP-ENV:Envelope>",
                        "text/xml; charset=\"utf-8\"");
    });
    // Binding before the thread starts means the port is known and written before anything else
    // can read it.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsHttpServer::~TlsHttpServer() {
    // Stopping makes listen_after_bind return, without which the join would wait forever.
    impl_->server.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

int TlsHttpServer::port() const {
    return impl_->port;
}

std::vector<std::string> TlsHttpServer::postedBodies() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->bodies;
}

} // namespace qev::test
