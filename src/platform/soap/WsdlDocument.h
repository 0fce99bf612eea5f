// A WSDL 1.1 document: loaded from a file or an http(s) address, it answers the binding of a
// service's port, the SOAP action of a binding's operation and the SOAP address of a port.
#pragma once

#include "platform/core/RefCounted.h"
#include "platform/http/IOHandler.h"
#include "platform/xml/XmlDocument.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace qev::soap {

// Reference counted like every interface: one made without owner goes with its last reference.
class WsdlDocument : public RefCounted, public IInterface {
public:
    // Supplies the I/O handler for loading over http(s); without one, a plain socket handler.
    using IOHandlerFactory = std::function<std::unique_ptr<http::IOHandler>()>;

    WsdlDocument();
    ~WsdlDocument() override;

    int addRef() noexcept override { return addRefImpl(); }
    int release() noexcept override { return releaseImpl(); }

    // A file path or an http/https address.
    QString fileName() const { return fileName_; }
    void setFileName(const QString& location) { fileName_ = location; }

    bool active() const { return !xml_.isNull(); }
    // Loads the document unless it is loaded; user name, password and a "host:port" proxy are
    // used when the location is an http(s) address. Throws with the reason it cannot load.
    void activate(const QString& userName = {}, const QString& password = {}, const QString& proxy = {});
    void deactivate() { xml_ = xml::XmlDocument(); }
    void setIOHandlerFactory(IOHandlerFactory factory) { ioHandlerFactory_ = std::move(factory); }

    QStringList services() const;
    QStringList ports(const QString& service) const;
    // The local name of the binding that the port refers to; empty when service or port is unknown.
    QString bindingOf(const QString& service, const QString& port) const;
    // The soapAction of the index-th operation of that name in the binding; empty when absent.
    QString soapActionOf(const QString& binding, const QString& operation, int index) const;
    // The location of the port's soap:address; empty when service, port or address is missing.
    QString soapAddressOf(const QString& service, const QString& port) const;

private:
    QByteArray fetch(const QString& userName, const QString& password, const QString& proxy) const;

    QString fileName_;
    xml::XmlDocument xml_;
    IOHandlerFactory ioHandlerFactory_;
};

} // namespace qev::soap
