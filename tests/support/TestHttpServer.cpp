/*
 * Runs an httplib server on a thread of its own and lets a test look at what arrived. One routine
 * serves both POST and GET on every path: it copies the request into a record, stores the record,
 * asks the current handler for an answer and writes that answer out. Requests are served away from
 * the test's thread, so the handler and the list of records are shared under one mutex. The
 * constructor returns only once the server runs, and the destructor stops it and waits for the
 * thread.
 */
#include "support/TestHttpServer.h"

#include <httplib.h>
#include <mutex>
#include <strings.h>
#include <thread>

namespace qev::test {

std::string RecordedRequest::header(const std::string& name) const {
    // A linear scan in arrival order, so of several headers with the same name the first one wins.
    // An absent header and one sent without a value both give an empty string; hasHeader tells
    // them apart.
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return v;
    return {};
}

bool RecordedRequest::hasHeader(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

struct TestHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // Guards handler and requests. The port needs no lock, as it is written once before the thread
    // starts.
    mutable std::mutex mutex;
    Handler handler;
    std::vector<RecordedRequest> requests;
};

TestHttpServer::TestHttpServer(Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r{req.method, req.path, req.body, {}};
        for (const auto& [k, v] : req.headers)
            r.headers.emplace_back(k, v);
        Handler h;
        {
            std::lock_guard lock(impl_->mutex);
            impl_->requests.push_back(r);
            // The handler is copied out and called after the lock is released, so it may itself
            // call setHandler or requests without a deadlock.
            h = impl_->handler;
        }
        CannedResponse answer = h ? h(r) : CannedResponse{200, "text/xml", soapAnswer("ok"), {}};
        res.status = answer.status;
        for (const auto& [k, v] : answer.headers)
            res.set_header(k, v);
        if (answer.contentType.empty()) {
            res.body = answer.body;
        } else {
            res.set_content(answer.body, answer.contentType);
        }
    };
    impl_->server.Post(".*", serve);
    impl_->server.Get(".*", serve);
    // Binding comes before the thread starts, so the port is already known when the constructor
    // returns.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!impl_->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
    // Stopping makes listen_after_bind return, which lets the join below end; the thread must be
    // gone before impl_ is freed.
    impl_->server.stop();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

int TestHttpServer::port() const {
    return impl_->port;
}

QString TestHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(impl_->port).arg(path);
}

void TestHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::string TestHttpServer::soapAnswer(const std::string& returnText) {
    std::string escaped;
    // Each character is looked at once, so an ampersand made by escaping is not escaped again:
    // "<a>&" becomes "&lt;a&gt;&amp;".
    for (const char c : returnText) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<SOAP-ENV:Body><NS1:PrepareResponseResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\">"
           "<return xsi:type=\"xsd:string\">" +
           escaped + "</return></NS1:PrepareResponseResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

} // namespace qev::test
