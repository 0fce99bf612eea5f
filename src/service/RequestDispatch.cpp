#include "service/RequestDispatch.h"

#include "service/ErrorDocument.h"

namespace qev::service {

CallAnswer callService(CallTransport& transport, const QString& address,
                       const std::function<QString()>& requestText) {
    CallAnswer answer;
    try {
        transport.setUrl(address);
        const IntfPtr<DUVORuvozu> service = transport.service();
        const QString request = requestText ? requestText() : QString();
        answer.text = service->PrepareResponse(request);
        return answer;
    } catch (const std::exception& e) {
        answer.failureMessage = messageOf(e);
    } catch (...) {
        answer.failureMessage = QStringLiteral("Unknown failure of the service call");
    }
    answer.failed = true;
    answer.text = errorDocument(answer.failureMessage);
    return answer;
}

void dispatchRequest(CallTransport& transport, const QString& address,
                     const std::function<QString()>& requestText, ResponseDisplay& display,
                     const QString& stylesheetPath) {
    display.show(callService(transport, address, requestText).text, stylesheetPath);
}

} // namespace qev::service
