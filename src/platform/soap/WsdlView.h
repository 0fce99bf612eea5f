// A view on a WSDL document for one service, port and operation: what the transport asks of it
// when the endpoint and SOAP action come from a WSDL.
#pragma once

#include "platform/soap/InvokableRegistry.h"

#include <QString>

namespace qev::soap {

class WsdlDocument;

class WsdlView {
public:
    WsdlView() = default;

    // The document is not owned; the one who frees it clears it here first.
    WsdlDocument* wsdl() const { return wsdl_; }
    void setWsdl(WsdlDocument* document) { wsdl_ = document; }

    // An empty field is filled from the document when it declares exactly one service (and
    // that service exactly one port); reading may therefore load the document.
    QString service();
    void setService(const QString& service) { service_ = service; }
    QString port();
    void setPort(const QString& port) { port_ = port; }
    // The stored fields as they are, without looking into the document.
    QString storedService() const { return service_; }
    QString storedPort() const { return port_; }

    QString operation() const { return operation_; }
    void setOperation(const QString& operation) { operation_ = operation; }
    // The interface the operations belong to; may be none.
    const InterfaceInfo* interfaceInfo() const { return intf_; }
    void setInterfaceInfo(const InterfaceInfo* intf) { intf_ = intf; }

    QString userName() const { return userName_; }
    void setUserName(const QString& userName) { userName_ = userName; }
    QString password() const { return password_; }
    void setPassword(const QString& password) { password_ = password; }
    // "host:port" of a proxy server for loading the document; empty for none.
    QString proxy() const { return proxy_; }
    void setProxy(const QString& proxy) { proxy_ = proxy; }
    bool designMode() const { return designMode_; }
    void setDesignMode(bool on) { designMode_ = on; }

    // Loads the document with the view's user name, password and proxy. Throws without a document.
    void activate();

private:
    WsdlDocument* wsdl_ = nullptr;
    QString service_, port_, operation_;
    const InterfaceInfo* intf_ = nullptr;
    QString userName_, password_, proxy_;
    bool designMode_ = false;
};

} // namespace qev::soap
