// The web node of the default transport: posts SOAP requests over the system's HTTP library
// (libcurl: system CA store, host name checked) and checks the answer's status and type.
#pragma once

#include "platform/core/RefCounted.h"
#include "platform/http/AnswerSizeLimit.h"
#include "platform/http/CallCredentials.h"
#include "platform/soap/WebNode.h"

#include <QObject>
#include <functional>
#include <memory>

namespace qev::soap {

class HttpReqResp : public QObject, public RefCounted, public IWebNode {
    Q_OBJECT
public:
    // Limits where the system HTTP layer would apply its own.
    static constexpr long kConnectTimeoutSeconds = 60;
    static constexpr long kLowSpeedTimeSeconds = 30; // no data at all for this long ends a receive

    explicit HttpReqResp(QObject* owner = nullptr);
    // Starts the system HTTP library once; before calls on other threads, on the main thread.
    static void initialiseLibrary();
    ~HttpReqResp() override;

    int addRef() noexcept override { return addRefImpl(); }
    int release() noexcept override { return releaseImpl(); }

    QString url() const { return url_; }
    void setUrl(const QString& url) { url_ = url; }
    QString agent() const { return agent_; }
    void setAgent(const QString& agent) { agent_ = agent; }
    // false: Content-Type "text/xml"; true: text/xml; charset="utf-8".
    bool useUtf8InHeader() const { return useUtf8InHeader_; }
    void setUseUtf8InHeader(bool on) { useUtf8InHeader_ = on; }
    QString soapAction() const { return soapAction_; }
    // The most bytes an answer body may hold; a longer one ends the call.
    qint64 maxAnswerSize() const { return maxAnswerSize_; }
    void setMaxAnswerSize(qint64 bytes) { maxAnswerSize_ = bytes; }

    // The client certificate, extra certificate authorities and Basic credentials of the next calls.
    const http::CallCredentials& credentials() const { return credentials_; }
    void setCredentials(const http::CallCredentials& credentials) { credentials_ = credentials; }
    // Reads a client certificate before the transfer and throws the clear message of its fault
    // (wrong password, foreign key, dates), which libcurl would only tell as a handshake failure.
    using CertificateCheck = std::function<void(const http::ClientCertificate&)>;
    void setCertificateCheck(CertificateCheck check) { certificateCheck_ = std::move(check); }

    // On: the connection of one call is kept open for the next ones (HTTP keep-alive), as a caller
    // of a load run wants; off (the default): each call opens its own.
    void setKeepsConnection(bool on);
    // The longest a whole call may take, in milliseconds; 0 (the default): no limit of its own.
    void setTimeoutMs(long ms) { timeoutMs_ = ms; }

    // How the last call's transfer ended, for those that count failures by kind.
    enum class TransferEnd { None, Completed, Refused, TimedOut, Failed };
    TransferEnd lastTransferEnd() const { return lastEnd_; }
    long lastStatus() const { return lastStatus_; } // the HTTP status of the last answer; 0: none

    void prepareCall(const InterfaceInfo& intf, const MethodInfo& method, int methodIndex,
                     MimeAttachmentHandler* attachments) override;
    void postStream(QIODevice& request, QIODevice& response) override;
    QString mimeBoundary() const override { return mimeBoundary_; }
    void setMimeBoundary(const QString& boundary) override { mimeBoundary_ = boundary; }

private:
    QString url_;
    QString agent_;
    QString soapAction_;
    QString mimeBoundary_;
    bool useUtf8InHeader_ = false;
    qint64 maxAnswerSize_ = http::kMaxAnswerBytes;
    http::CallCredentials credentials_;
    CertificateCheck certificateCheck_;
    struct KeptConnection;
    std::unique_ptr<KeptConnection> kept_; // null: a connection per call
    long timeoutMs_ = 0;
    TransferEnd lastEnd_ = TransferEnd::None;
    long lastStatus_ = 0;
};

} // namespace qev::soap
