// The per-call transport of a send with "SSL podpora" ticked: an Nx invocation object owned by the
// main window, its HTTP client configured before the call, and freed after the call.
#pragma once

#include "platform/http/HttpClient.h"
#include "platform/http/IOHandler.h"
#include "platform/soap/Rio.h"
#include "service/CallTransport.h"
#include "transport/NxHTTPRIO.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace qev::service {

// Each read of the answer on the Nx transport waits at most this long.
inline constexpr int kNxReadTimeoutMs = 14000;

// The OnConnected handler of the per-call client: sets its read time-out.
void httpClientOnConnected(http::HttpClient& sender);

struct NxTransportSetup {
    using IOHandlerFactory = std::function<std::unique_ptr<http::IOHandler>()>;
    // Makes the I/O handler the client will own; none: the plain socket handler.
    IOHandlerFactory makeIOHandler;
    std::function<void(http::HttpClient& sender)> onConnected = httpClientOnConnected;
    soap::Rio::AfterExecute onAfterExecute;
};

// Creates the invocation object with owner as its owner and configures it in this order:
// AllowCookies, HandleRedirects, MaxLineLength, RecvBufferSize, IOHandler, OnConnected,
// OnAfterExecute. When a step fails, what was made is freed and the failure goes on.
transport::NxHTTPRIO* createNxTransport(QObject* owner, const NxTransportSetup& setup);

// The Nx transport of one send: set up on construction, freed on destruction (after every
// reference to the service interface has been released).
class NxCallTransport : public CallTransport {
public:
    NxCallTransport(QObject* owner, const NxTransportSetup& setup);
    ~NxCallTransport() override;
    NxCallTransport(const NxCallTransport&) = delete;
    NxCallTransport& operator=(const NxCallTransport&) = delete;

    void setUrl(const QString& url) override;
    IntfPtr<DUVORuvozu> service() override;
    // Basic credentials on the HTTP client; certificate, password and authorities on its TLS
    // handler (a plain handler has no use for them).
    void setCredentials(const http::CallCredentials& credentials) override;
    void setEnvelopeSecurity(const soap::Rio::EnvelopeSecurity& security) override {
        rio_->envelopeSecurity = security;
    }
    transport::NxHTTPRIO& rio() const { return *rio_; }

private:
    QPointer<transport::NxHTTPRIO> rio_; // owned by the owner given; freed here
};

// The per-call transport of "SSL podpora" as the window and the command line use it: the TLS handler
// with the trusted roots of "Zevora1.pfx", the envelopes to the hooks.
std::unique_ptr<NxCallTransport> makeSslCallTransport(
    QObject* owner, const EnvelopeHooks& hooks,
    const std::function<void(http::HttpClient& sender)>& onConnected = httpClientOnConnected);

} // namespace qev::service
