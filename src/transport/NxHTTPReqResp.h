// The web node of the Nx transport: carries SOAP messages over our own HTTP client, decides the
// SOAPAction header and the content type, finds the endpoint from a WSDL view when no URL is set,
// reports every exchange to a log event and rejects empty and HTML or plain-text answers.
#pragma once

#include "platform/core/RefCounted.h"
#include "platform/http/HttpClient.h"
#include "platform/soap/WebNode.h"
#include "transport/NxSOAPHTTPException.h"

#include <QFlags>
#include <QObject>
#include <QUuid>
#include <functional>

namespace qev::soap {
class WsdlView;
}

namespace qev::transport {

enum class NxSOAPInvokeOption : quint8 {
    soNoValueForEmptySOAPAction = 0x01,
    soIgnoreInvalidCerts = 0x02,
};
Q_DECLARE_FLAGS(NxSOAPInvokeOptions, NxSOAPInvokeOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(NxSOAPInvokeOptions)

enum class WebServiceBindingType : quint8 { Plain, Multipart };

class NxHTTPReqResp;

// The platform's interface of a request/response node; it hands out the node itself.
class IHTTPReqResp : public IInterface {
public:
    static QUuid iid() { return QUuid(QStringLiteral("{5FA6A197-32DE-4225-BC85-216CB80D1561}")); }
    virtual NxHTTPReqResp* getReqResp() = 0;
};

class NxHTTPReqResp : public QObject, public RefCounted, public IHTTPReqResp, public soap::IWebNode {
    Q_OBJECT
public:
    // (Sender, aOutbound, aHeader, St): the stream is positioned at its start and must not be kept.
    using OnLogEvent = std::function<void(NxHTTPReqResp& sender, bool outbound, bool header, QIODevice& st)>;

    static QUuid iidUnknown() { return QUuid(QStringLiteral("{00000000-0000-0000-C000-000000000046}")); }
    static QUuid iidWebNode() { return QUuid(QStringLiteral("{77DB2644-0DC4-4F1D-9CBB-2D3F1A3A5E0B}")); }

    explicit NxHTTPReqResp(QObject* owner = nullptr);
    ~NxHTTPReqResp() override;

    int addRef() noexcept override { return addRefImpl(); }
    int release() noexcept override { return releaseImpl(); }
    // Answers IHTTPReqResp, IWebNode and IUnknown; a successful query adds a reference.
    long queryInterface(const QUuid& iid, void** out);
    NxHTTPReqResp* getReqResp() override { return this; }

    http::HttpClient& httpClient() const { return *httpClient_; }
    soap::WsdlView* wsdlView() const { return wsdlView_; }
    // Stores the reference only; whoever frees the view clears it here first.
    void setWsdlView(soap::WsdlView* view) { wsdlView_ = view; }
    bool useUTF8InHeader() const { return useUTF8InHeader_; }
    void setUseUTF8InHeader(bool on) { useUTF8InHeader_ = on; }
    NxSOAPInvokeOptions invokeOptions() const { return invokeOptions_; }
    void setInvokeOptions(NxSOAPInvokeOptions options) { invokeOptions_ = options; }
    OnLogEvent onLog;

    QString url() const { return url_; }
    // A non-empty address counts as set by the user (URL mode); an empty one ends URL mode.
    void setUrl(const QString& url);
    bool userSetUrl() const { return userSetUrl_; }
    // Reading gives the effective action; writing stores the text as given.
    QString soapAction() const { return effectiveSoapAction(); }
    void setSoapAction(const QString& action) { soapAction_ = action; }
    QString storedSoapAction() const { return soapAction_; }
    WebServiceBindingType bindingType() const { return bindingType_; }
    QString effectiveSoapAction() const;
    // The SOAPAction header line the effective action gives.
    QString soapActionHeader() const;

    QString mimeBoundary() const override { return mimeBoundary_; }
    void setMimeBoundary(const QString& boundary) override { mimeBoundary_ = boundary; }
    void prepareCall(const soap::InterfaceInfo& intf, const soap::MethodInfo& method, int methodIndex,
                     soap::MimeAttachmentHandler* attachments) override;
    void postStream(QIODevice& request, QIODevice& response) override;
    virtual void httpGet(QIODevice& response);

    virtual void logStream(bool outbound, bool header, QIODevice& st);
    void logText(bool outbound, bool header, const QString& text);

    // The boundary a response content type carries: after "boundary=" in a multipart/related
    // value, up to the next ";"; empty for every other value.
    static QString boundaryOfContentType(const QString& contentType);
    // The local date and time in the system's short date format followed by " hh:mm:ss.zzz".
    static QString timeStamp();

private:
    void logRequest(const QString& requestLine, QIODevice* body);
    void logResponse(QIODevice& response);
    // Rethrows a failed post; a 401 answer is told with what it means for the credentials.
    [[noreturn]] void rethrowTold(std::exception_ptr failure) const;

    bool userSetUrl_ = false;
    QString url_;
    WebServiceBindingType bindingType_ = WebServiceBindingType::Plain;
    QString mimeBoundary_;
    soap::WsdlView* wsdlView_ = nullptr;
    QString soapAction_;
    bool useUTF8InHeader_ = false;
    NxSOAPInvokeOptions invokeOptions_ = NxSOAPInvokeOption::soIgnoreInvalidCerts;
    http::HttpClient* httpClient_; // owned: a child of this node
};

} // namespace qev::transport
