// The clear message of a TLS failure that is about the client certificate, shared by both
// transports: a server that asks for one none was given for, or one that refuses the one given.
#pragma once

#include <QString>

namespace qev::http {

// peer: "host:port"; tlsError: the TLS library's text of the failure; certificateFile: the client
// certificate given, empty for none; requested: the server was seen asking for a certificate.
// Empty when the failure is of another kind.
QString clientCertificateRefusal(const QString& peer, const QString& tlsError, const QString& certificateFile,
                                 bool requested);

} // namespace qev::http
