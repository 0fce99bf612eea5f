#include "cli/CommandLineCall.h"

#include "platform/core/Exception.h"
#include "platform/soap/HttpRio.h"
#include "platform/xml/XmlDocument.h"
#include "service/NxTransportSetup.h"
#include "service/SendCall.h"
#include "transport/ssl/SslIOHandlerFactory.h"

#include <memory>

namespace qev::cli {
namespace {

// The call of the window's send path on this thread: the answer, or the error document of a failed
// call; with files, "tmp.xml" and "tmp.html" written into the output folder.
service::SendOutcome send(service::CallTransport& transport, const CallSetup& setup,
                          const QString& requestText) {
    service::SendCall call(transport);
    call.setWritesFiles(!setup.outputFolder.isEmpty());
    call.setOutputFolder(setup.outputFolder);
    call.run(
        setup.address, [&] { return requestText; }, setup.stylesheetPath);
    return call.takeOutcome();
}

service::SendOutcome sendOverDefaultTransport(const CallSetup& setup, const QString& requestText) {
    QObject owner; // owns the invocation object, as the window owns its own
    auto* rio = new soap::HttpRio(&owner);
    rio->httpWebNode().setAgent(QStringLiteral("QEV SOAP 1.2"));
    // A fresh object: the first call of a run, so the plain Content-Type.
    rio->httpWebNode().setUseUtf8InHeader(false);
    rio->onBeforeExecute = setup.onRequestEnvelope;
    rio->onAfterExecute = setup.onResponseEnvelope;
    service::RioTransport<soap::HttpRio> transport(*rio);
    return send(transport, setup, requestText);
}

service::SendOutcome sendOverNxTransport(const CallSetup& setup, const QString& requestText) {
    QObject owner;
    service::NxTransportSetup nx;
    nx.makeIOHandler = [] {
        return transport::makeCallSslIOHandler();
    };
    nx.onAfterExecute = setup.onResponseEnvelope;
    service::NxCallTransport transport(&owner, nx);
    transport.rio().onBeforeExecute = setup.onRequestEnvelope;
    return send(transport, setup, requestText);
}

} // namespace

CallOutcome sendRequest(const CallSetup& setup, const QString& requestText) {
    CallOutcome outcome;
    service::SendOutcome sent;
    try {
        // A set-up failure is outside the call's guard, as in the window.
        sent = setup.ssl ? sendOverNxTransport(setup, requestText)
                         : sendOverDefaultTransport(setup, requestText);
    } catch (const std::exception& e) {
        outcome.message = messageOf(e);
        return outcome;
    }
    outcome.message = sent.failureMessage;

    if (setup.outputFolder.isEmpty()) {
        // No files: the answer is read as it would be for them.
        try {
            sent.document = xml::XmlDocument::parseUtf8(sent.answer, QStringLiteral("response"));
        } catch (...) {
            sent.displayFailure = std::current_exception();
        }
    }
    // What was parsed before a later step failed is still the response document.
    if (!sent.document.isNull())
        outcome.document = sent.document.toBytes();
    if (sent.displayFailure) {
        outcome.kind = CallOutcome::Kind::Failure;
        outcome.message = messageOf(sent.displayFailure, QStringLiteral("Unknown failure"));
        return outcome;
    }
    outcome.kind = sent.callFailed ? CallOutcome::Kind::ErrorDocument : CallOutcome::Kind::Answer;
    return outcome;
}

} // namespace qev::cli
