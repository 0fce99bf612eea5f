// The transport seam of a remote call: the invocation base hands the serialised request to a
// web node and receives the response body from it.
#pragma once

#include "platform/core/RefCounted.h"
#include "platform/soap/InvokableRegistry.h"

#include <QIODevice>
#include <QString>
#include <memory>

namespace qev::soap {

// The MIME attachment handler of a call with attachments.
class MimeAttachmentHandler {
public:
    virtual ~MimeAttachmentHandler() = default;
    virtual QString boundary() const = 0;
    // Adds a header line to the SOAP part of the multipart message.
    virtual void addSoapHeader(const QString& line) = 0;
};

class IWebNode : public IInterface {
public:
    // Once before each call: decides binding, SOAPAction and (from a WSDL) the endpoint.
    virtual void prepareCall(const InterfaceInfo& intf, const MethodInfo& method, int methodIndex,
                             MimeAttachmentHandler* attachments) = 0;
    // Posts the request from its current position; the whole response body lands in response,
    // positioned at its start. Every failure is an exception.
    virtual void postStream(QIODevice& request, QIODevice& response) = 0;
    // The request as UTF-8 text in a memory stream, through postStream.
    virtual void postText(const QString& request, QIODevice& response);
    // The response in a new memory stream that the caller owns.
    virtual std::unique_ptr<QIODevice> postAndReturn(QIODevice& request);
    virtual QString mimeBoundary() const = 0;
    virtual void setMimeBoundary(const QString& boundary) = 0;
};

// A SOAP answer may come with any content type but these two, each as a whole value in any case.
bool isRefusedSoapContentType(const QString& contentType);
QString refusedContentTypeMessage(const QString& contentType);

} // namespace qev::soap
