// One call as it happened, whoever made it (the window, the command line, a suite run): what went
// out, what came back, how long it took and how it ended. The history stores it, the window and the
// command line show it.
#pragma once

#include "platform/core/SharedBytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace qev::service {

enum class CallEnd {
    Answer,    // the service answered with a response document
    Fault,     // the service answered with a SOAP Fault (shown as the error document)
    Failure,   // the call failed otherwise (shown as the error document)
    Cancelled, // given up by the tester (the cancel error document)
};

// The name stored and shown for each end ("answer", "fault", "failure", "cancelled"), and back.
QString callEndName(CallEnd end);
bool callEndFromName(const QString& name, CallEnd& end);

// The page name of the free-text page, as stored in a record.
inline QString freeTextPageName() {
    return QStringLiteral("Poljubno");
}

struct CallRecord {
    QDateTime started; // UTC
    qint64 durationMs = 0;
    QString address;
    bool ssl = false;     // sent through "SSL podpora"
    QString page;         // "Poljubno", or the request type of a generated page
    QString requestText;  // the request document as sent (empty when it could not be made)
    SharedBytes requestEnvelope;  // as "Request" shows it, UTF-8; empty when none went out
    SharedBytes responseEnvelope; // as "Response" shows it, the bytes as they came
    QByteArray responseDocument;  // as "tmp.xml" holds it: the answer or the error document
    CallEnd end = CallEnd::Failure;
    QString message; // the error document's message (fault string, failure, cancel); empty for an answer
    qint64 bytesSent = 0;     // the request envelope's size
    qint64 bytesReceived = 0; // the answer's body as received
};

} // namespace qev::service
