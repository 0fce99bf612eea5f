// A real HTTP server inside a test: records every request and answers what the case needs.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qev::test {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // as parsed; names as sent
    // Value of a header (name compared without regard to case); empty when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

struct CannedResponse {
    int status = 200;
    std::string contentType = "text/xml; charset=\"utf-8\"";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class TestHttpServer {
public:
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;

    // Listens on 127.0.0.1 at a free port until destroyed.
    explicit TestHttpServer(Handler handler = {});
    ~TestHttpServer();

    int port() const;
    QString url(const QString& path = QStringLiteral("/soap/DUvoRuvozu")) const;
    void setHandler(Handler handler);
    std::vector<RecordedRequest> requests() const;

    // A SOAP 1.1 answer whose return element holds text (escaped as character data).
    static std::string soapAnswer(const std::string& returnText);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qev::test
