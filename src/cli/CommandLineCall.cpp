#include "cli/CommandLineCall.h"

#include "platform/core/Exception.h"
#include "platform/soap/HttpRio.h"
#include "platform/xml/XmlDocument.h"
#include "service/NxTransportSetup.h"
#include "service/RequestDispatch.h"
#include "transport/ssl/SslIOHandlerFactory.h"

#include <memory>

namespace qev::cli {
namespace {

// No browser views on the command line: the files are the result.
class NoViews : public service::ResponseViews {
public:
    void showXml(const QUrl&) override {}
    void showHtml(const QUrl&) override {}
};

service::CallAnswer callOverDefaultTransport(const CallSetup& setup, const QString& requestText) {
    QObject owner; // owns the invocation object, as the window owns its own
    auto* rio = new soap::HttpRio(&owner);
    rio->httpWebNode().setAgent(QStringLiteral("QEV SOAP 1.2"));
    // A fresh object: the first call of a run, so the plain Content-Type.
    rio->httpWebNode().setUseUtf8InHeader(false);
    rio->onBeforeExecute = setup.onRequestEnvelope;
    rio->onAfterExecute = setup.onResponseEnvelope;
    service::RioTransport<soap::HttpRio> transport(*rio);
    return service::callService(transport, setup.address, [&] { return requestText; });
}

service::CallAnswer callOverNxTransport(const CallSetup& setup, const QString& requestText) {
    QObject owner;
    service::NxTransportSetup nx;
    nx.makeIOHandler = [] {
        return transport::makeCallSslIOHandler();
    };
    nx.onAfterExecute = setup.onResponseEnvelope;
    service::NxCallTransport transport(&owner, nx);
    transport.rio().onBeforeExecute = setup.onRequestEnvelope;
    return service::callService(transport, setup.address, [&] { return requestText; });
}

} // namespace

CallOutcome sendRequest(const CallSetup& setup, const QString& requestText) {
    CallOutcome outcome;
    service::CallAnswer answer;
    try {
        // A set-up failure is outside the call's guard, as in the window.
        answer = setup.ssl ? callOverNxTransport(setup, requestText)
                           : callOverDefaultTransport(setup, requestText);
    } catch (const std::exception& e) {
        outcome.message = messageOf(e);
        return outcome;
    }
    outcome.message = answer.failureMessage;

    xml::XmlDocument response;
    try {
        if (setup.outputFolder.isEmpty()) {
            response = xml::XmlDocument::parseText(answer.text, QStringLiteral("response"));
        } else {
            xml::XmlDocument stylesheet;
            NoViews views;
            service::ResponseDisplay display(response, stylesheet, views, setup.outputFolder);
            display.show(answer.text, setup.stylesheetPath);
        }
    } catch (const std::exception& e) {
        outcome.kind = CallOutcome::Kind::Failure;
        // What was parsed before a later step failed is still the response document.
        if (!response.isNull())
            outcome.document = response.toBytes();
        outcome.message = messageOf(e);
        return outcome;
    }
    outcome.document = response.toBytes();
    outcome.kind = answer.failed ? CallOutcome::Kind::ErrorDocument : CallOutcome::Kind::Answer;
    return outcome;
}

} // namespace qev::cli
