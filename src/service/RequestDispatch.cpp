/*
 * Makes one service call over the given transport and turns whatever it throws into an error
 * document, which takes the answer's place.
 */
#include "service/RequestDispatch.h"

#include "service/ErrorDocument.h"

namespace qev::service {

void dispatchRequest(CallTransport& transport, const QString& address,
                     const std::function<QString()>& requestText, ResponseDisplay& display,
                     const QString& stylesheetPath) {
    IntfPtr<DUVORuvozu> service;
    QString answer;
    try {
        transport.setUrl(address);
        service = transport.service();
        // Fetched inside the guard, so a failure to produce the text becomes an error document
        // too. An empty function sends an empty request.
        const QString request = requestText ? requestText() : QString();
        answer = service->PrepareResponse(request);
    } catch (const std::exception& e) {
        answer = errorDocument(messageOf(e));
    } catch (...) {
        answer = errorDocument(QStringLiteral("Unknown failure of the service call"));
    }
    display.show(answer, stylesheetPath);
}

} // namespace qev::service
