/*
 * Sets up the default HTTP invocation object and fetches the service interface from an invocation
 * object.
 */
#include "service/CallTransport.h"

#include "transport/ssl/ClientIdentity.h"

namespace qev::service {

IntfPtr<DUVORuvozu> serviceOf(soap::Rio& rio) {
    IntfPtr<DUVORuvozu> service = rio.as<DUVORuvozu>();
    // A null interface becomes an exception here, so callers can use the returned reference
    // without a check of their own.
    if (!service)
        throw Exception(QStringLiteral("Interface not supported"));
    return service;
}

soap::HttpRio* createDefaultTransport(QObject* owner, const EnvelopeHooks& hooks) {
    auto* rio = new soap::HttpRio(owner);
    rio->httpWebNode().setAgent(QStringLiteral("QEV SOAP 1.2"));
    rio->httpWebNode().setUseUtf8InHeader(false);
    rio->httpWebNode().setCertificateCheck(&transport::checkClientCertificate);
    rio->onBeforeExecute = hooks.onRequest;
    rio->onAfterExecute = hooks.onResponse;
    return rio;
}

} // namespace qev::service
