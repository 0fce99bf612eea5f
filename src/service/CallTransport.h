// What a send needs of the transport that carries one call: the address and the service interface;
// and the default transport as the window and the command line set it up.
#pragma once

#include "platform/core/Exception.h"
#include "platform/core/RefCounted.h"
#include "platform/http/CallCredentials.h"
#include "platform/soap/HttpRio.h"
#include "platform/soap/Rio.h"
#include "service/QevPortalIntf.h"

namespace qev::service {

class CallTransport {
public:
    virtual ~CallTransport() = default;
    virtual void setUrl(const QString& url) = 0;
    // A new reference to the service interface; fails when the transport cannot give one.
    virtual IntfPtr<DUVORuvozu> service() = 0;
    // The client certificate, extra certificate authorities and Basic credentials of the call. A
    // transport that cannot carry them refuses any before the call is sent.
    virtual void setCredentials(const http::CallCredentials& credentials) {
        if (credentials.certificate.isSet() || !credentials.caFile.isEmpty() || credentials.hasBasic())
            throw Exception(QStringLiteral("This transport cannot carry credentials"));
    }
    // The WS-Security of the call's envelope; none: sent as made. A transport without an invocation
    // object of its own refuses any.
    virtual void setEnvelopeSecurity(const soap::Rio::EnvelopeSecurity& security) {
        if (security.secure)
            throw Exception(QStringLiteral("This transport cannot carry WS-Security"));
    }
};

// The service interface of an invocation object.
IntfPtr<DUVORuvozu> serviceOf(soap::Rio& rio);

// What the window or the command line sees of the envelopes as they pass, on the call's thread.
struct EnvelopeHooks {
    soap::Rio::BeforeExecute onRequest;
    soap::Rio::AfterExecute onResponse;
};

// The default transport's invocation object (libcurl), owned by owner, as a fresh one starts a run:
// its requests declare no character set until the first answer.
soap::HttpRio* createDefaultTransport(QObject* owner, const EnvelopeHooks& hooks);

// A transport over an invocation object that someone else owns (the window's default one).
template <class RioT> class RioTransport : public CallTransport {
public:
    explicit RioTransport(RioT& rio) : rio_(rio) {}
    void setUrl(const QString& url) override { rio_.setUrl(url); }
    IntfPtr<DUVORuvozu> service() override { return serviceOf(rio_); }
    void setCredentials(const http::CallCredentials& credentials) override {
        rio_.httpWebNode().setCredentials(credentials);
    }
    void setEnvelopeSecurity(const soap::Rio::EnvelopeSecurity& security) override {
        rio_.envelopeSecurity = security;
    }

private:
    RioT& rio_;
};

} // namespace qev::service
