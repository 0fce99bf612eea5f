// One send of a request: call the service over the chosen transport, turn any failure of the call
// into the error document, and show the answer.
#pragma once

#include "service/CallTransport.h"
#include "service/ResponseDisplay.h"

#include <functional>

namespace qev::service {

// The outcome of the guarded call: the answer text, or the error document of its failure.
struct CallAnswer {
    QString text;
    bool failed = false;
    QString failureMessage; // set when failed
};

// The call (address, service interface, request text, PrepareResponse) runs inside a guard: its
// failures become the error document. The service reference is released before returning.
CallAnswer callService(CallTransport& transport, const QString& address,
                       const std::function<QString()>& requestText);

// callService(), then the answer shown; failures while showing it go to the caller.
void dispatchRequest(CallTransport& transport, const QString& address,
                     const std::function<QString()>& requestText, ResponseDisplay& display,
                     const QString& stylesheetPath);

} // namespace qev::service
