#include "cli/CommandLineCall.h"

#include "platform/core/Exception.h"
#include "service/CallSession.h"

namespace qev::cli {

CallOutcome sendRequest(const CallSetup& setup, const QString& requestText) {
    CallOutcome outcome;
    service::SendOutcome sent;
    try {
        // A set-up failure is outside the call's guard, as in the window. Each call has transport
        // objects of its own: a fresh default one declares no character set, as at the start of a run.
        service::CallSession session({setup.address, setup.ssl, service::freeTextPageName(),
                                      setup.stylesheetPath, !setup.outputFolder.isEmpty(),
                                      setup.outputFolder},
                                     {nullptr, {}, {setup.onRequestEnvelope, setup.onResponseEnvelope}});
        session.run([&] { return requestText; });
        sent = session.takeOutcome();
        outcome.record = session.record();
    } catch (const std::exception& e) {
        outcome.message = messageOf(e);
        return outcome;
    }
    outcome.message = sent.failureMessage;
    // What was parsed before a later step failed is still the response document.
    if (!sent.document.isNull())
        outcome.document = sent.answer.isEmpty() ? sent.document.toBytes() : sent.answer;
    if (sent.displayFailure) {
        outcome.kind = CallOutcome::Kind::Failure;
        outcome.message = messageOf(sent.displayFailure, QStringLiteral("Unknown failure"));
        return outcome;
    }
    outcome.kind = sent.callFailed ? CallOutcome::Kind::ErrorDocument : CallOutcome::Kind::Answer;
    return outcome;
}

} // namespace qev::cli
