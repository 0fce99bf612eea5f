// The SSL options of the TLS I/O handler: protocol choice, role, trusted roots, client
// certificate and key, verification and ciphers.
#pragma once

#include <QFlags>
#include <QString>

namespace qev::transport {

// Every value is served by TLS 1.2 or newer: older protocols are not offered any more.
enum SslMethod { sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1 };

enum SslMode { sslmUnassigned, sslmClient, sslmServer, sslmBoth };

enum SslVerifyModeFlag { sslvrfPeer = 0x1, sslvrfFailIfNoPeerCert = 0x2, sslvrfClientOnce = 0x4 };
using SslVerifyModes = QFlags<SslVerifyModeFlag>;
Q_DECLARE_OPERATORS_FOR_FLAGS(SslVerifyModes)

struct SSLOptions {
    SslMethod method = sslvSSLv2;
    SslMode mode = sslmUnassigned; // unassigned: the handler takes the client role
    // PEM file of trusted root certificates; a bare name is looked up in the current folder.
    QString rootCertFile;
    // PEM file of certificate authorities trusted beside the roots; none when empty.
    QString extraRootFile;
    // Client certificate: a PEM file (certificate, intermediates, and the key when keyFile is
    // empty) or a PKCS#12 file; none when empty.
    QString certFile;
    QString keyFile;      // PEM private key of the client certificate
    QString certPassword; // of the PKCS#12 file or the encrypted PEM key; never written anywhere
    // The peer and its host name are checked unless a user turns this off on purpose.
    SslVerifyModes verifyMode = sslvrfPeer;
    // Certificates allowed above the peer's, the trusted root included; 0 or less: no limit of ours.
    int verifyDepth = 0;
    QString verifyDirs; // folders of hashed root certificates, separated by ':'
    QString cipherList; // OpenSSL cipher list; empty: OpenSSL's default
};

} // namespace qev::transport
