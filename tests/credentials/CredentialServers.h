// Servers no one here wrote, started for the credential tests: Python's http.server with its ssl
// module (credential_server.py) and "openssl s_server", and the certificates made for them by
// make-certificates.sh with openssl.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qev::test {

// The certificates of make-certificates.sh in a folder of their own.
class CredentialFiles {
public:
    explicit CredentialFiles(const QString& folder);
    QString path(const char* name) const { return folder_ + QLatin1Char('/') + QLatin1String(name); }
    QString folder() const { return folder_; }

private:
    QString folder_;
};

// credential_server.py: its arguments as the script takes them; ends with the object.
class PythonCredentialServer {
public:
    explicit PythonCredentialServer(const QStringList& arguments,
                                    const QProcessEnvironment& environment = {});
    ~PythonCredentialServer();
    PythonCredentialServer(const PythonCredentialServer&) = delete;
    PythonCredentialServer& operator=(const PythonCredentialServer&) = delete;

    int port() const { return port_; }
    // The request lines it has written so far: "PATH AUTHORIZATION" ("-" for none).
    QStringList requests();

private:
    QProcess process_;
    QString output_;
    int port_ = 0;
};

// "openssl s_server -Verify 1" for one connection: answers the first request it prints with a
// PrepareResponse envelope written to its standard input, and keeps what it printed.
class OpenSslServer {
public:
    OpenSslServer(const CredentialFiles& files);
    ~OpenSslServer();
    OpenSslServer(const OpenSslServer&) = delete;
    OpenSslServer& operator=(const OpenSslServer&) = delete;

    int port() const { return port_; }
    // Waits (at most 60 s) until a whole request has arrived, then answers it. False when none came.
    bool answerOneRequest();
    // All the server printed: its verification lines and the request.
    QString output();

private:
    QProcess process_;
    QString output_;
    int port_ = 0;
};

} // namespace qev::test
