/*
 * Builds what the client would send, from one hand-written description of the interface. The same
 * description serves the tests when they read answers, so method index 0 means PrepareResponse in
 * both directions.
 */
#include "DemoExchange.h"

#include "DemoServer.h"
#include "platform/soap/SoapConverter.h"

#include <QFile>

namespace qev::test {

const soap::InterfaceInfo& demoInterface() {
    static const soap::InterfaceInfo info = [] {
        soap::InterfaceInfo i;
        i.name = QStringLiteral("DUVORuvozu");
        i.unitName = QStringLiteral("UQEVPortalIntf");
        i.iid = QUuid(QStringLiteral("{3C5604CF-FAD5-45EF-86FA-8586D5FA9BF2}"));
        i.methods = {soap::MethodInfo{QStringLiteral("PrepareResponse"), {QStringLiteral("ARequest")}, {}}};
        return i;
    }();
    return info;
}

QByteArray requestEnvelope(const QString& requestText) {
    soap::OPToSoapDomConvert converter;
    return converter.makeRequest(demoInterface(), 0, {requestText});
}

QString sampleRequestText(const QString& fileName) {
    QFile file(demoSourcePath(QStringLiteral("requests/") + fileName));
    // A file that cannot be opened gives an empty string and no error, so callers check for it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

} // namespace qev::test
