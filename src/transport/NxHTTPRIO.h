// The remote invocation object of the Nx transport: the invocation base with a SOAP converter
// and the Nx request/response node, by URL or from a WSDL document.
#pragma once

#include "platform/soap/Rio.h"
#include "platform/soap/SoapConverter.h"
#include "transport/NxHTTPReqResp.h"

#include <functional>
#include <memory>

namespace qev::soap {
class WsdlDocument;
class WsdlView;
} // namespace qev::soap

namespace qev::transport {

class NxHTTPRIO : public soap::Rio {
    Q_OBJECT
public:
    explicit NxHTTPRIO(QObject* owner = nullptr);
    ~NxHTTPRIO() override;

    // Binds as the base does; on success for the bound interface the current node gets the
    // action of that interface as a whole.
    long queryInterface(const QUuid& iid, void** out) override;
    // Tells the WSDL view which operation of which interface is called, then calls as the base.
    QByteArray invokeUtf8(const soap::InterfaceInfo& intf, int methodIndex, const QStringList& args) override;

    QString wsdlLocation() const { return wsdlLocation_; }
    void setWsdlLocation(const QString& location);
    QString service() const;
    void setService(const QString& service);
    QString port() const;
    void setPort(const QString& port);
    QString url() const;
    void setUrl(const QString& url);

    // Reading brings back the default node (or converter) when there is no current one.
    NxHTTPReqResp* httpWebNode();
    void setHTTPWebNode(NxHTTPReqResp* node);
    soap::OPToSoapDomConvert* converter();
    void setConverter(soap::OPToSoapDomConvert* converter);

    NxHTTPReqResp* defaultNode();
    soap::OPToSoapDomConvert* defaultConverter();

    // What the object holds now, without bringing back defaults (for callers that only look).
    NxHTTPReqResp* currentNode() const { return currentNode_; }
    soap::OPToSoapDomConvert* currentConverter() const { return currentConverter_; }
    soap::WsdlView* wsdlView() const { return wsdlView_.get(); }
    soap::WsdlDocument* wsdlDocument() const { return wsdlDocument_; }

    // The I/O handler a WSDL document of this object loads an address with (an https one needs
    // the TLS handler); kept for every WSDL document the object makes. None: the plain handler.
    using IOHandlerFactory = std::function<std::unique_ptr<http::IOHandler>()>;
    void setWsdlIOHandlerFactory(IOHandlerFactory factory);

private slots:
    // A node or converter given to this object is being destroyed.
    void componentRemoved(QObject* component);

private:
    void prepareWsdl();
    void detachWsdlView();
    void watch(QObject* component);
    void unwatch(QObject* component);

    soap::WsdlDocument* wsdlDocument_ = nullptr;
    IntfPtr<soap::WsdlDocument> wsdlDocumentRef_;
    std::unique_ptr<soap::WsdlView> wsdlView_;
    QString wsdlLocation_;
    IOHandlerFactory wsdlIOHandlerFactory_;
    soap::OPToSoapDomConvert* currentConverter_ = nullptr;
    NxHTTPReqResp* currentNode_ = nullptr;
    soap::OPToSoapDomConvert* defaultConverter_ = nullptr; // owned: a child of this object
    NxHTTPReqResp* defaultNode_ = nullptr;                 // owned: a child of this object
};

} // namespace qev::transport
