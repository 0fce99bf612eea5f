#include "demo/DemoService.h"

#include "demo/DemoEnvelope.h"
#include "demo/DemoResponse.h"
#include "demo/DemoSessions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <QDateTime>
#include <httplib.h>
#include <limits>

namespace qev::demo {
namespace {

// Requests larger than this are no test requests; refusing them keeps the demo small.
constexpr std::size_t kMaxRequestBytes = 16 * 1024 * 1024;

// Each open connection holds a worker for as long as it is kept alive, so the pool bounds the callers
// served at once; those beyond it wait for a connection to close.
constexpr std::size_t kWorkers = 256;

// The exchange's outcome, carried from the handler to the logger of the same worker thread.
thread_local QString currentSummary;

} // namespace

DemoService::DemoService(LogSink log) : log_(std::move(log)) {
}

HttpAnswer DemoService::answer(const QByteArray& requestBody) {
    try {
        const QString requestText = readRequestText(requestBody);
        if (requestText.trimmed().isEmpty())
            throw UnreadableCall(QStringLiteral("The request text is empty"));
        xml::XmlDocument request;
        try {
            request = xml::XmlDocument::parseText(requestText, QStringLiteral("ARequest"));
        } catch (const xml::XmlError& e) {
            throw UnreadableCall(
                QStringLiteral("The request text is not an XML document: %1").arg(e.message()));
        }
        if (const std::optional<QString> session =
                DemoSessions::service().answer(request, DemoSessions::Clock::now()))
            return {200, responseEnvelope(*session), xml::localName(request.root())};
        const DemoAnswer answer = answerRequest(request, QDateTime::currentDateTime());
        return {200, responseEnvelope(answer.document),
                answer.requestType.isEmpty() ? QStringLiteral("echo") : answer.requestType};
    } catch (const UnreadableCall& e) {
        return {500, faultEnvelope(QStringLiteral("SOAP-ENV:Client"), e.message()),
                QStringLiteral("fault: ") + e.message()};
    } catch (const SessionRefused& e) {
        return {500, faultEnvelope(QStringLiteral("SOAP-ENV:Client"), e.message()),
                QStringLiteral("fault: ") + e.message()};
    }
}

void DemoService::mount(httplib::Server& server) const {
    server.set_payload_max_length(kMaxRequestBytes);
    // An answer goes out in two writes (head, then body): without TCP_NODELAY the second waits for the
    // acknowledgement of the first, which the caller delays by 40 ms. A kept-alive connection serves
    // any number of calls, not the library's 5.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
    // The server owns the pool it is given.
    server.new_task_queue = [] {
        return new httplib::ThreadPool(kWorkers);
    };
    server.Post(kServicePath, [](const httplib::Request& req, httplib::Response& res) {
        const HttpAnswer a = answer(QByteArray::fromStdString(req.body));
        res.status = a.status;
        res.set_content(a.body.toStdString(), kSoapContentType);
        currentSummary = a.summary;
    });
    if (!log_)
        return;
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        log_(
            QStringLiteral("%1 %2 %3 %4 %5 %6")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                     QString::fromStdString(req.remote_addr), QString::fromStdString(req.method),
                     QString::fromStdString(req.path))
                .arg(res.status)
                .arg(currentSummary.isEmpty() ? QStringLiteral("-") : currentSummary.simplified().left(200)));
        currentSummary.clear();
    });
}

} // namespace qev::demo
