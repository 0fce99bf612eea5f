// The WS-Security 1.1 header put into a SOAP 1.1 envelope as it is sent: the user name token
// (PasswordText, or PasswordDigest = Base64(SHA-1(nonce + created + password)) with a fresh nonce
// each time), the time stamp, and the signature over body and time stamp made by xmlsec (exclusive
// canonicalisation, RSA-SHA256, the certificate as a BinarySecurityToken).
#pragma once

#include "platform/core/Exception.h"
#include "wssecurity/WsSecuritySettings.h"

#include <QByteArray>
#include <QDateTime>

namespace qev::wssecurity {

// A header that cannot be made: the message names the file or the step.
class WsSecurityError : public Exception {
public:
    using Exception::Exception;
};

// The envelope with its Security header (first in the envelope's Header, made when missing), as
// UTF-8 bytes ready to send. now: the time the token and the time stamp are created at.
QByteArray secureEnvelope(const QByteArray& envelope, const WsSecuritySettings& settings,
                          const QDateTime& now = QDateTime::currentDateTimeUtc());

// The envelope as the "Request" view and the history show it: every PasswordText masked; the
// digest and the nonce stay as sent.
QByteArray maskedEnvelope(const QByteArray& securedEnvelope);

// The text that stands for a password.
inline constexpr const char* kMaskedPassword = "********";

} // namespace qev::wssecurity
