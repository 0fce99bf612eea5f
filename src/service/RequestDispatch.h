// One send of a request: call the service over the chosen transport, turn any failure of the call
// into the error document, and show the answer.
#pragma once

#include "service/CallTransport.h"
#include "service/ResponseDisplay.h"

#include <functional>

namespace qev::service {

// The call (address, service interface, request text, PrepareResponse) runs inside a guard: its
// failures become the error document. Failures while showing the answer go to the caller. The
// service reference is released before returning, in every case.
void dispatchRequest(CallTransport& transport, const QString& address,
                     const std::function<QString()>& requestText, ResponseDisplay& display,
                     const QString& stylesheetPath);

} // namespace qev::service
