// One call of the command line, as "Pošlji" makes it from "Poljubno": the same transports, envelope,
// answer reading and error document; the response document comes back as "tmp.xml" would hold it.
// Safe to run on several threads at once: every call makes its own transport objects.
#pragma once

#include "platform/soap/Rio.h"
#include "service/CallRecord.h"

#include <QByteArray>
#include <QString>

namespace qev::cli {

struct CallSetup {
    QString address;
    bool ssl = false;       // the second transport, trusted roots from "Zevora1.pfx" of the current folder
    QString outputFolder;   // with a trailing separator; empty: no files written
    QString stylesheetPath; // used when files are written
    // The envelopes as they pass; none: not looked at.
    soap::Rio::BeforeExecute onRequestEnvelope;
    soap::Rio::AfterExecute onResponseEnvelope;
};

struct CallOutcome {
    enum class Kind {
        Answer,        // the service answered with a document
        ErrorDocument, // the call failed; the error document stands in for the answer
        Failure,       // a step outside the call failed (set-up, an answer that is no XML, the files)
    };
    Kind kind = Kind::Failure;
    QByteArray document;        // the response document; empty when it could not be made
    QString message;            // the error document's message, or the failure's
    service::CallRecord record; // the call as it went; empty when it could not be set up
};

CallOutcome sendRequest(const CallSetup& setup, const QString& requestText);

} // namespace qev::cli
