// The demo service: PrepareResponse of DUVORuvozu at /soap/DUvoRuvozu on a cpp-httplib server.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace httplib {
class Server;
}

namespace qev::demo {

inline constexpr char kServicePath[] = "/soap/DUvoRuvozu";
inline constexpr char kSoapContentType[] = "text/xml; charset=\"utf-8\"";

// What one POST to the service path is answered with.
struct HttpAnswer {
    int status = 200;
    QByteArray body;
    QString summary; // the request type, or why the call was refused
};

class DemoService {
public:
    // One line per exchange goes to the sink; none when it is empty.
    using LogSink = std::function<void(const QString&)>;

    explicit DemoService(LogSink log = {});

    // The answer to a request body: a response envelope (200), or a SOAP Fault (500) for a call
    // that cannot be read.
    static HttpAnswer answer(const QByteArray& requestBody);

    // Serves the service path on the server; every other path stays 404. The server must not
    // outlive this object.
    void mount(httplib::Server& server) const;

private:
    LogSink log_;
};

} // namespace qev::demo
