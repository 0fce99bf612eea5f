// One call of a free-text request, as "Pošlji" makes it from "Poljubno": the same transports, envelope,
// answer reading and error document; the response document comes back as "tmp.xml" would hold it.
// The command line and suite runs send this way. Safe to run on several threads at once: every call
// makes its own transport objects.
#pragma once

#include "platform/soap/Rio.h"
#include "service/CallRecord.h"

#include <QByteArray>
#include <QString>
#include <stop_token>

namespace qev::service {

struct FreeTextSetup {
    QString address;
    bool ssl = false;       // the second transport, trusted roots from "Zevora1.pfx" of the current folder
    QString outputFolder;   // with a trailing separator; empty: no files written
    QString stylesheetPath; // used when files are written
    // The envelopes as they pass; none: not looked at.
    soap::Rio::BeforeExecute onRequestEnvelope;
    soap::Rio::AfterExecute onResponseEnvelope;
};

struct FreeTextOutcome {
    enum class Kind {
        Answer,        // the service answered with a document
        ErrorDocument, // the call failed; the error document stands in for the answer
        Failure,       // a step outside the call failed (set-up, an answer that is no XML, the files)
    };
    Kind kind = Kind::Failure;
    QByteArray document; // the response document; empty when it could not be made
    QString message;     // the error document's message, or the failure's
    CallRecord record;   // the call as it went; empty when it could not be set up

    // The service answered with a SOAP Fault: its error document is the service's own answer.
    bool isFault() const { return kind == Kind::ErrorDocument && record.end == CallEnd::Fault; }
};

// Runs on the calling thread. Once stop is requested the call is given up (the cancel error document).
FreeTextOutcome sendFreeText(const FreeTextSetup& setup, const QString& requestText,
                             std::stop_token stop = {});

} // namespace qev::service
