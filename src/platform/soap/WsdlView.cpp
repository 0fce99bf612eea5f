/*
 * Fills a service or port left empty when the WSDL document offers just one, loading the document
 * for it.
 */
#include "platform/soap/WsdlView.h"

#include "platform/core/Exception.h"
#include "platform/soap/WsdlDocument.h"

namespace qev::soap {

void WsdlView::activate() {
    if (!wsdl_)
        throw Exception(QStringLiteral("The WSDL view has no WSDL document"));
    wsdl_->activate(userName_, password_, proxy_);
}

QString WsdlView::service() {
    if (service_.isEmpty() && wsdl_) {
        activate();
        // With none or several the field stays empty, and the next read looks again.
        const QStringList services = wsdl_->services();
        if (services.size() == 1)
            service_ = services.first();
    }
    return service_;
}

QString WsdlView::port() {
    if (port_.isEmpty() && wsdl_) {
        // An empty service has to be settled first, since ports are looked up by service name.
        const QString svc = service();
        const QStringList ports = wsdl_->ports(svc);
        if (ports.size() == 1)
            port_ = ports.first();
    }
    return port_;
}

} // namespace qev::soap
