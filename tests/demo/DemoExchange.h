// The client's side of a demo exchange in tests: the request envelope the client's converter
// writes, the post, and the answer read by the client's rules.
#pragma once

#include "demo/DemoService.h"
#include "platform/soap/InvokableRegistry.h"

#include <QByteArray>
#include <QString>
#include <httplib.h>

namespace qev::test {

// DUVORuvozu as the client registers it.
const soap::InterfaceInfo& demoInterface();

// The PrepareResponse envelope for a request text, as the client sends it.
QByteArray requestEnvelope(const QString& requestText);

// Posts the body to the demo service path with the client's headers (httplib::Client or SSLClient).
template <typename HttpClient> httplib::Result postToDemo(HttpClient& client, const QByteArray& body) {
    const httplib::Headers headers{{"SOAPAction", "\"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\""}};
    return client.Post(demo::kServicePath, headers, body.toStdString(), "text/xml");
}

// The sample request file's text (the samples are plain ASCII).
QString sampleRequestText(const QString& fileName);

} // namespace qev::test
