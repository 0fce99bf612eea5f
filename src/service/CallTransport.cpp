#include "service/CallTransport.h"

namespace qev::service {

IntfPtr<DUVORuvozu> serviceOf(soap::Rio& rio) {
    IntfPtr<DUVORuvozu> service = rio.as<DUVORuvozu>();
    if (!service)
        throw Exception(QStringLiteral("Interface not supported"));
    return service;
}

} // namespace qev::service
