// Fuzz target: the reading of an answer envelope (return value, header entries, faults) from
// arbitrary bytes, as both transports hand it to the converter.
#include "platform/core/Exception.h"
#include "platform/soap/InvokableRegistry.h"
#include "platform/soap/SoapConverter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
const qev::soap::InterfaceInfo& contract() {
    static const qev::soap::InterfaceInfo info = [] {
        qev::soap::InterfaceInfo i;
        i.name = QStringLiteral("DUVORuvozu");
        i.unitName = QStringLiteral("UQEVPortalIntf");
        i.methods.push_back({QStringLiteral("PrepareResponse"), {QStringLiteral("ARequest")}, {}});
        return i;
    }();
    return info;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qev::soap::OPToSoapDomConvert converter;
    try {
        const QString value = converter.processResponse(body, contract(), 0);
        // A value read from at most this many bytes cannot be longer than them.
        if (value.size() > body.size())
            std::abort();
    } catch (const qev::soap::RemotableException& fault) {
        (void)fault.faultCode();
    } catch (const qev::Exception&) {
        // A clear failure is a valid outcome for hostile input.
    }
    return 0;
}
