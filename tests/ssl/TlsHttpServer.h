// An HTTPS server inside a test (cpp-httplib with OpenSSL): answers every GET with a greeting
// and every POST with a SOAP-like answer that echoes the request body's length.
#pragma once

#include "ssl/TestPki.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace qev::test {

class TlsHttpServer {
public:
    // Listens on 127.0.0.1 at a free port with the given certificate chain and key.
    // With clientCa set, only clients with a certificate signed by it are served.
    explicit TlsHttpServer(const CertFiles& files, const QString& clientCa = {});
    ~TlsHttpServer();

    int port() const;
    std::vector<std::string> postedBodies() const;

    static constexpr const char* kGreeting = "hello over TLS";

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qev::test
