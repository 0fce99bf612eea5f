/*
 * Builds a fresh handler on each call, fills its options in place through the reference that
 * sslOptions() returns, and passes sole ownership to the caller.
 */
#include "transport/ssl/SslIOHandlerFactory.h"

namespace qev::transport {

std::unique_ptr<NxSSLIOHandlerSocket> makeCallSslIOHandler() {
    auto handler = std::make_unique<NxSSLIOHandlerSocket>();
    SSLOptions& options = handler->sslOptions();
    options.method = sslvSSLv2;
    options.rootCertFile = QString::fromLatin1(kTrustedRootFile);
    options.verifyMode = SslVerifyModes(sslvrfPeer) | sslvrfFailIfNoPeerCert | sslvrfClientOnce;
    options.verifyDepth = 1;
    handler->setReadTimeout(kSslCallReadTimeoutMs);
    return handler;
}

} // namespace qev::transport
