// The parts of an http or https address, split leniently or checked before a request is sent.
#pragma once

#include <QString>

namespace qev::http {

class Uri {
public:
    QString scheme;   // as written
    QString username; // user information before "@", as written
    QString password;
    QString host;           // without the brackets of an IPv6 literal
    QString port;           // port text as written; empty when the address names none
    bool portGiven = false; // a ":" after the host introduced a port, even an empty one
    QString path;           // path and query as written, without the fragment; "/" when empty

    // Splits the address into its parts without judging them; parts that are missing stay empty.
    static Uri split(const QString& address);
    // Splits and checks: scheme http or https (any case), a host, a port 1-65535 when one is
    // written, no spaces or control characters. Throws HttpException with a message naming the
    // address otherwise.
    static Uri parse(const QString& address);

    // Scheme compared without regard to case.
    bool isSecure() const;
    // The written port, else 443 for https and 80 for anything else.
    quint16 portNumber() const;
    // host[:port] as the Host header carries it; the port only when it is not the scheme's default.
    QString authority() const;
    // The request target: the path with every byte outside printable ASCII percent-encoded.
    QByteArray requestTarget() const;
    // scheme://authority plus the request target, the form a proxy is given.
    QByteArray absoluteTarget() const;
};

} // namespace qev::http
