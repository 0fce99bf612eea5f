// Failures of the SSL layer: loading OpenSSL, setting up a context, and encrypted connections.
#pragma once

#include "platform/core/Exception.h"

namespace qev::transport {

class ENxOpenSSLError : public Exception {
public:
    using Exception::Exception;
};

class ENxOpenSSLLoadError : public ENxOpenSSLError {
public:
    using ENxOpenSSLError::ENxOpenSSLError;
};

// The library start failed: a library is missing or does not start.
class ENxOSSLCouldNotLoadSSLLibrary : public ENxOpenSSLLoadError {
public:
    ENxOSSLCouldNotLoadSSLLibrary() : ENxOpenSSLLoadError(QStringLiteral("Could not load SSL library.")) {}
};

// The file of trusted root certificates could not be read as such.
class ENxOSSLRootCertificateError : public ENxOpenSSLLoadError {
public:
    ENxOSSLRootCertificateError() : ENxOpenSSLLoadError(QStringLiteral("Could not load root certificate.")) {}
};

// A context setting that OpenSSL refused: cipher list, client certificate, key, verify folders.
class ENxOSSLContextError : public ENxOpenSSLError {
public:
    using ENxOpenSSLError::ENxOpenSSLError;
};

// The loaded library lacks an entry point the SSL layer needs at this moment.
class ENxOSSLMissingEntryPoint : public ENxOpenSSLError {
public:
    explicit ENxOSSLMissingEntryPoint(const char* name)
        : ENxOpenSSLError(QStringLiteral("The SSL library has no entry point %1.").arg(QLatin1String(name))) {
    }
};

// The encrypted connection could not be opened or broke: handshake, refused certificate, I/O.
class ENxOSSLConnectionError : public ENxOpenSSLError {
public:
    using ENxOpenSSLError::ENxOpenSSLError;
};

} // namespace qev::transport
