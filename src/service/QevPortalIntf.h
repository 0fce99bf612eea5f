// The service contract: the one remote interface of the QEV Dazive service and its registration.
#pragma once

#include "platform/soap/InvokableRegistry.h"

namespace qev::service {

class DUVORuvozu : public soap::IInvokable {
public:
    static QUuid iid() { return QUuid(QStringLiteral("{3C5604CF-FAD5-45EF-86FA-8586D5FA9BF2}")); }
    virtual QString PrepareResponse(const QString& ARequest) = 0;
    // The same call with the response document as UTF-8 bytes: a large answer is not made a string.
    virtual QByteArray PrepareResponseUtf8(const QString& ARequest) = 0;
};

// Enters DUVORuvozu into the invocation registry; start-up calls it before the window exists.
void registerQevPortalIntf();

} // namespace qev::service
