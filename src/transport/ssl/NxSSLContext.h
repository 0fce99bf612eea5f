// The SSL context: starts the OpenSSL libraries on first use in the process and holds one
// OpenSSL context configured from the SSL options.
#pragma once

#include "transport/ssl/SslOptions.h"

#include <memory>

namespace qev::transport {

namespace ossl {
struct SSL_CTX;
}

class NxSSLContext {
public:
    // The first context of the process (and the first after a failed start) loads and starts the
    // libraries; a failed start shows "#9 - SSLOpen" and throws ENxOSSLCouldNotLoadSSLLibrary.
    NxSSLContext();
    ~NxSSLContext();
    NxSSLContext(const NxSSLContext&) = delete;
    NxSSLContext& operator=(const NxSSLContext&) = delete;

    SslMode mode() const { return mode_; }
    SslVerifyModes verifyMode() const { return verifyMode_; }
    int sessionId() const { return sessionId_; }

    // Creates the OpenSSL context for these options in this role (sslmUnassigned: client).
    // Throws ENxOSSLRootCertificateError when the root file cannot be loaded, other
    // ENxOpenSSLError for the remaining settings.
    void open(const SSLOptions& options, SslMode mode);
    bool isOpen() const { return context_ != nullptr; }
    ossl::SSL_CTX* handle() const { return context_.get(); }

private:
    struct ContextFree {
        void operator()(ossl::SSL_CTX* context) const;
    };

    std::unique_ptr<ossl::SSL_CTX, ContextFree> context_;
    SslMode mode_ = sslmUnassigned;
    SslVerifyModes verifyMode_;
    int sessionId_ = 1;
};

} // namespace qev::transport
