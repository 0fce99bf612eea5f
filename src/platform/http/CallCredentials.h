// What a call proves its caller with, for either transport: a client certificate for the TLS
// connection, certificate authorities trusted beside the usual ones, and HTTP Basic credentials.
// Plain values: the settings, an environment or the command line fill them; secrets stay in memory.
#pragma once

#include <QString>

namespace qev::http {

struct ClientCertificate {
    // A PEM file (the certificate, then any intermediates; the key too when keyFile is empty) or a
    // PKCS#12 file (.pfx, .p12) holding certificate and key. Empty: no client certificate.
    QString file;
    QString keyFile; // PEM private key; only beside a PEM certificate
    // The PKCS#12 file's password, or the passphrase of an encrypted PEM key.
    QString password;

    bool isSet() const { return !file.isEmpty(); }
};

struct CallCredentials {
    ClientCertificate certificate;
    // PEM certificate authorities trusted in addition to the transport's own roots.
    QString caFile;
    // HTTP Basic authentication, sent only to the host of the call's address. Empty user: none.
    QString user;
    QString password;

    bool hasBasic() const { return !user.isEmpty(); }
};

} // namespace qev::http
