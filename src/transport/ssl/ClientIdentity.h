// A client certificate read through the bound OpenSSL table: the certificate, its private key and
// the certificates between it and its authority, from PEM files or one PKCS#12 file, checked so
// that every fault is told with the file it lies in.
#pragma once

#include "platform/http/CallCredentials.h"
#include "transport/ssl/OpenSslEntryPoints.h"

#include <QString>
#include <memory>
#include <vector>

namespace qev::transport {

class ClientIdentity {
public:
    // Reads and checks the files; the libraries must be loaded. Throws ENxOSSLContextError with
    // the file named: unreadable, not a certificate, a wrong or missing password, a key that does
    // not belong to the certificate, a certificate not valid yet or no longer valid.
    explicit ClientIdentity(const http::ClientCertificate& certificate);
    ~ClientIdentity();
    ClientIdentity(const ClientIdentity&) = delete;
    ClientIdentity& operator=(const ClientIdentity&) = delete;

    // Presents the certificate, its chain and its key on every connection of the context.
    void useIn(ossl::SSL_CTX* context) const;
    // The certificate's subject, as OpenSSL writes it in one line.
    QString subject() const;

private:
    struct CertificateFree {
        void operator()(ossl::X509* certificate) const;
    };
    struct KeyFree {
        void operator()(ossl::EVP_PKEY* key) const;
    };
    using Certificate = std::unique_ptr<ossl::X509, CertificateFree>;

    void readPem(const http::ClientCertificate& certificate, const QByteArray& bytes);
    void readPkcs12(const http::ClientCertificate& certificate, const QByteArray& bytes);
    void checkKeyAndDates(const http::ClientCertificate& certificate) const;

    Certificate certificate_;
    std::unique_ptr<ossl::EVP_PKEY, KeyFree> key_;
    std::vector<Certificate> chain_;
};

// The checks of a ClientIdentity for a transport that reads the files itself (the default one):
// loads the libraries without a message when needed; throws as the constructor does.
void checkClientCertificate(const http::ClientCertificate& certificate);

} // namespace qev::transport
