// The client's side of a demo exchange in tests: the request envelope the client's converter
// writes, the post, and the answer read by the client's rules.
#pragma once

#include "platform/soap/InvokableRegistry.h"

#include <QByteArray>
#include <QString>
#include <httplib.h>

namespace qev::test {

// DUVORuvozu as the client registers it.
const soap::InterfaceInfo& demoInterface();

// The PrepareResponse envelope for a request text, as the client sends it.
QByteArray requestEnvelope(const QString& requestText);

// Posts the body to the demo service path with the client's headers.
httplib::Result postToDemo(httplib::Client& client, const QByteArray& body);

// The sample request file's text (the samples are plain ASCII).
QString sampleRequestText(const QString& fileName);

} // namespace qev::test
