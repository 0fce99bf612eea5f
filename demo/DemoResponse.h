// The demo service's answer: a response document made from the request document it received.
#pragma once

#include "platform/xml/XmlDocument.h"

#include <QDateTime>
#include <QString>

namespace qev::demo {

struct DemoAnswer {
    QString requestType; // empty for a request that names no request type
    QString document;    // the response document's XML text
};

// <Envelope><Type>fields</Type></Envelope> is answered with <Response><TypeResponse>: status, time
// stamp, the received fields as Name/Value rows, a few sample rows and a summary with a nested
// period. Any other document is echoed back inside <Response><Echo>.
DemoAnswer answerRequest(const xml::XmlDocument& request, const QDateTime& now);

} // namespace qev::demo
