/*
 * Builds and configures the Nx invocation object for a single send and wraps it as a
 * CallTransport. makeSslCallTransport() fills an NxTransportSetup with the TLS handler factory and
 * the hooks, and the NxCallTransport constructor passes that to createNxTransport(). The
 * credentials reach the HTTP client and its handler afterwards, through setCredentials().
 */
#include "service/NxTransportSetup.h"

#include "platform/http/SocketIOHandler.h"
#include "transport/ssl/SslIOHandlerFactory.h"

namespace qev::service {

// Runs as the client's onConnected callback. A setup with another callback replaces this one, and
// the 14000 ms limit is then not set here.
void httpClientOnConnected(http::HttpClient& sender) {
    sender.setReadTimeout(kNxReadTimeoutMs);
}

transport::NxHTTPRIO* createNxTransport(QObject* owner, const NxTransportSetup& setup) {
    // Held here until configured, so that a failing step frees it.
    std::unique_ptr<transport::NxHTTPRIO> rio(new transport::NxHTTPRIO(owner));
    http::HttpClient& client = rio->httpWebNode()->httpClient();
    client.setAllowCookies(true);
    client.setHandleRedirects(false);
    client.setMaxLineLength(16384);
    client.setRecvBufferSize(32768);
    client.setIOHandler(setup.makeIOHandler ? setup.makeIOHandler()
                                            : std::make_unique<http::SocketIOHandler>());
    client.onConnected = setup.onConnected;
    rio->onAfterExecute = setup.onAfterExecute;
    return rio.release(); // the owner's now
}

NxCallTransport::NxCallTransport(QObject* owner, const NxTransportSetup& setup)
    : rio_(createNxTransport(owner, setup)) {
}

NxCallTransport::~NxCallTransport() {
    // The QPointer turns null if the owner has already destroyed the object, and deleting null
    // does nothing, so it is not freed twice.
    delete rio_.data();
}

void NxCallTransport::setUrl(const QString& url) {
    rio_->setUrl(url);
}

IntfPtr<DUVORuvozu> NxCallTransport::service() {
    return serviceOf(*rio_);
}

void NxCallTransport::setCredentials(const http::CallCredentials& credentials) {
    // The values are assigned even when empty, so a later call with empty credentials clears the
    // earlier ones.
    http::HttpClient& client = rio_->httpWebNode()->httpClient();
    client.request().username = credentials.user;
    client.request().password = credentials.password;
    // The cast gives null for a handler that is not the TLS one; only the user and password are
    // then applied.
    if (auto* tls = dynamic_cast<transport::NxSSLIOHandlerSocket*>(client.ioHandler())) {
        transport::SSLOptions& options = tls->sslOptions();
        options.certFile = credentials.certificate.file;
        options.keyFile = credentials.certificate.keyFile;
        options.certPassword = credentials.certificate.password;
        options.extraRootFile = credentials.caFile;
    }
}

std::unique_ptr<NxCallTransport>
makeSslCallTransport(QObject* owner, const EnvelopeHooks& hooks,
                     const std::function<void(http::HttpClient& sender)>& onConnected) {
    NxTransportSetup setup;
    setup.makeIOHandler = [] {
        return transport::makeCallSslIOHandler();
    };
    setup.onConnected = onConnected;
    setup.onAfterExecute = hooks.onResponse;
    auto transport = std::make_unique<NxCallTransport>(owner, setup);
    // This transport hands on its own request envelope as well.
    transport->rio().onBeforeExecute = hooks.onRequest;
    return transport;
}

} // namespace qev::service
