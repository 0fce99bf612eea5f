// Certificates made by the TLS tests: a CA, a good server certificate for 127.0.0.1 and
// localhost, and one server certificate per way of being refused, written as PEM files.
#pragma once

#include <QString>

namespace qev::test {

enum class ServerCert {
    Good,        // signed by the CA, valid now, for localhost and 127.0.0.1
    Untrusted,   // signed by another CA
    Expired,     // valid until yesterday
    NotYetValid, // valid from tomorrow
    WrongHost,   // for other.invalid and 10.11.12.13 only
    SelfSigned,  // signed by itself
    DeepChain,   // CA -> intermediate CA -> server; the file holds the server and the intermediate
};

struct CertFiles {
    QString chain; // PEM: the server certificate, then any intermediate
    QString key;   // PEM private key
};

class TestPki {
public:
    // Makes every certificate into folder.
    explicit TestPki(const QString& folder);

    QString caPem() const { return folder_ + QStringLiteral("/ca.pem"); }
    QString caDer() const { return folder_ + QStringLiteral("/ca.der"); }
    CertFiles server(ServerCert which) const;
    // A client certificate signed by the CA, for servers that ask for one.
    CertFiles client() const;
    // A folder holding the CA under its subject hash, as OpenSSL's verify folders want it.
    QString hashedCaFolder() const { return folder_ + QStringLiteral("/hashed"); }

private:
    QString folder_;
};

} // namespace qev::test
