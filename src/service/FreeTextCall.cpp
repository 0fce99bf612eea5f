#include "service/FreeTextCall.h"

#include "platform/core/Exception.h"
#include "service/CallSession.h"

namespace qev::service {

FreeTextOutcome sendFreeText(const FreeTextSetup& setup, const QString& requestText, std::stop_token stop) {
    FreeTextOutcome outcome;
    SendOutcome sent;
    try {
        // A set-up failure is outside the call's guard, as in the window. Each call has transport
        // objects of its own: a fresh default one declares no character set, as at the start of a run.
        CallSession session({setup.address, setup.ssl, freeTextPageName(), setup.stylesheetPath,
                             !setup.outputFolder.isEmpty(), setup.outputFolder},
                            {nullptr, {}, {setup.onRequestEnvelope, setup.onResponseEnvelope}});
        // Gone before the session; a stop asked for already gives the call up before it goes.
        const std::stop_callback giveUp(stop, [&session] { session.abort(); });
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
        outcome.kind = FreeTextOutcome::Kind::Failure;
        outcome.message = messageOf(sent.displayFailure, QStringLiteral("Unknown failure"));
        return outcome;
    }
    outcome.kind = sent.callFailed ? FreeTextOutcome::Kind::ErrorDocument : FreeTextOutcome::Kind::Answer;
    return outcome;
}

} // namespace qev::service
