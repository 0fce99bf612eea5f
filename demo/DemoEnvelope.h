// The demo service's side of the SOAP 1.1 rpc/encoded exchange: reading the PrepareResponse call,
// writing its answer and its faults.
#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QString>

namespace qev::demo {

inline constexpr char kSoapEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kSoapEncodingNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr char kServiceNs[] = "urn:UQEVPortalIntf-DUVORuvozu";

// A call the service cannot read; the message becomes the faultstring.
class UnreadableCall : public Exception {
public:
    using Exception::Exception;
};

// The ARequest text of a PrepareResponse call envelope (untrusted bytes).
QString readRequestText(const QByteArray& envelope);

// Body → NS1:PrepareResponseResponse → return (xsd:string) holding the response document as text.
QByteArray responseEnvelope(const QString& responseDocument);

// Body → SOAP-ENV:Fault with faultcode and faultstring.
QByteArray faultEnvelope(const QString& faultCode, const QString& faultString);

} // namespace qev::demo
