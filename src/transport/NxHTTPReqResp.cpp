/*
 * Carries SOAP calls and plain GETs over one HTTP client. prepareCall() settles the address, the
 * action and the binding type, from an address set by the user or from the WSDL view. postStream()
 * sends with what that left in the members, so the two run in that order for each call. Both kinds
 * of exchange log through onLog and hold back a failure until the answer is logged.
 */
#include "transport/NxHTTPReqResp.h"

#include "platform/http/HttpException.h"
#include "platform/http/Uri.h"
#include "platform/soap/WsdlDocument.h"
#include "platform/soap/WsdlView.h"

#include <QBuffer>
#include <QDateTime>
#include <QLocale>

namespace qev::transport {
namespace {

QString protocolVersionText(http::HttpVersion version) {
    return version == http::HttpVersion::V1_0 ? QStringLiteral("1.0") : QStringLiteral("1.1");
}

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// Only a 401 is reworded; the bare throw passes other protocol failures on unchanged, and status
// code and body are kept. arg() gets all values at once, so a %20 in the address is not taken for
// a place marker.
void NxHTTPReqResp::rethrowTold(std::exception_ptr failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const http::HttpProtocolException& e) {
        if (e.statusCode() != 401)
            throw;
        const http::HttpRequestSettings& request = httpClient_->request();
        throw http::HttpProtocolException(
            request.username.isEmpty()
                ? QStringLiteral(
                      "%1: the service at '%2' asks for a user name and password, and none was given")
                      .arg(e.message(), url_)
                : QStringLiteral("%1: the service at '%2' refused the user name %3 and its password")
                      .arg(e.message(), url_, request.username),
            e.statusCode(), e.body());
    }
}

NxHTTPReqResp::NxHTTPReqResp(QObject* owner) : QObject(owner), httpClient_(new http::HttpClient(this)) {
    httpClient_->request().acceptCharSet = QStringLiteral("utf-8");
    httpClient_->request().userAgent = QStringLiteral("QEV SOAP 1.2");
    invokeOptions_ = NxSOAPInvokeOption::soIgnoreInvalidCerts;
    finishConstruction(owner != nullptr);
}

NxHTTPReqResp::~NxHTTPReqResp() = default;

// On success the pointer carries a reference the caller must release; otherwise it is null and the
// result is COM's code for an unsupported interface.
long NxHTTPReqResp::queryInterface(const QUuid& iid, void** out) {
    *out = nullptr;
    if (iid == iidWebNode())
        *out = static_cast<soap::IWebNode*>(this);
    else if (iid == IHTTPReqResp::iid() || iid == iidUnknown())
        *out = static_cast<IHTTPReqResp*>(this);
    else
        return static_cast<long>(0x80004002L);
    addRef();
    return 0;
}

void NxHTTPReqResp::setUrl(const QString& url) {
    url_ = url;
    // The flag picks the branch in prepareCall(): an empty address sends the next call to the
    // WSDL.
    userSetUrl_ = !url.isEmpty();
}

QString NxHTTPReqResp::effectiveSoapAction() const {
    if (!soapAction_.isEmpty())
        return soapAction_;
    if (invokeOptions_.testFlag(NxSOAPInvokeOption::soNoValueForEmptySOAPAction))
        return {};
    // Two quote characters, not an empty text: soapActionHeader() tells the two apart.
    return QStringLiteral("\"\"");
}

QString NxHTTPReqResp::soapActionHeader() const {
    const QString action = effectiveSoapAction();
    if (action.isEmpty())
        return QStringLiteral("SOAPAction:");
    // Already quoted, so the template below would give four quotes. An action such as urn:a does
    // go through it and comes out as "urn:a".
    if (action == QLatin1String("\"\""))
        return QStringLiteral("SOAPAction: \"\"");
    return QStringLiteral("SOAPAction: \"%1\"").arg(action);
}

void NxHTTPReqResp::prepareCall(const soap::InterfaceInfo& intf, const soap::MethodInfo& method,
                                int methodIndex, soap::MimeAttachmentHandler* attachments) {
    const soap::InvokableRegistry& registry = soap::InvokableRegistry::instance();
    if (userSetUrl_) {
        const QString externalName = registry.methodExternalName(intf, method.name);
        soapAction_ = registry.actionOf(intf, externalName, methodIndex);
    } else {
        if (!wsdlView_)
            throw NxSOAPHTTPException(
                QStringLiteral(
                    "No WSDL or URL property was set in the THTTPRIO component. You must set the WSDL or "
                    "URL property before invoking the Web Service"),
                0);
        const http::HttpProxySettings& proxy = httpClient_->proxyParams();
        if (!proxy.server.isEmpty()) {
            // With a proxy, its credentials take the place of the service's: server p and port
            // 8080 become p:8080.
            wsdlView_->setProxy(proxy.server + QLatin1Char(':') + QString::number(proxy.port));
            wsdlView_->setUserName(proxy.username);
            wsdlView_->setPassword(proxy.password);
        } else {
            wsdlView_->setUserName(httpClient_->request().username);
            wsdlView_->setPassword(httpClient_->request().password);
        }
        wsdlView_->activate();
        soap::WsdlDocument& wsdl = *wsdlView_->wsdl();
        QString externalName;
        const QString binding = wsdl.bindingOf(wsdlView_->service(), wsdlView_->port());
        if (!binding.isEmpty()) {
            // The view's interface wins over the argument, since the operation name is also read
            // from the view and the two belong together.
            const soap::InterfaceInfo& viewIntf =
                wsdlView_->interfaceInfo() ? *wsdlView_->interfaceInfo() : intf;
            externalName = registry.methodExternalName(viewIntf, wsdlView_->operation());
            soapAction_ = wsdl.soapActionOf(binding, externalName, 0);
        }
        if (soapAction_.isEmpty())
            soapAction_ = registry.actionOf(intf, externalName, methodIndex);
        // Written directly, not through setUrl(), so userSetUrl_ stays false and the next call
        // asks the document again.
        url_ = wsdl.soapAddressOf(wsdlView_->service(), wsdlView_->port());
        if (url_.isEmpty())
            throw NxSOAPHTTPException(
                QStringLiteral(
                    "Unable to retrieve the URL endpoint for Service/Port '%1'/'%2' from WSDL '%3'")
                    .arg(wsdlView_->storedService(), wsdlView_->storedPort(), wsdl.fileName()),
                0);
    }
    // With attachments the content type and action describe the SOAP part inside the message, so
    // they go to the handler, and postStream() leaves the action out of the HTTP headers.
    if (attachments) {
        bindingType_ = WebServiceBindingType::Multipart;
        mimeBoundary_ = attachments->boundary();
        attachments->addSoapHeader(QStringLiteral("Content-Type: %1")
                                       .arg(useUTF8InHeader_ ? QStringLiteral("text/xml; charset=\"utf-8\"")
                                                             : QStringLiteral("text/xml")));
        attachments->addSoapHeader(soapActionHeader());
    } else {
        // The binding type outlives the call, so a plain call after a multipart one has to set it
        // back.
        bindingType_ = WebServiceBindingType::Plain;
    }
}

void NxHTTPReqResp::postStream(QIODevice& request, QIODevice& response) {
    http::HttpClient& client = *httpClient_;
    // Custom headers stay on the client between calls; if kept, the previous call's action would
    // go out as well.
    client.request().customHeaders.clear();
    if (bindingType_ == WebServiceBindingType::Multipart) {
        client.request().contentType = QStringLiteral("multipart/related; boundary=%1").arg(mimeBoundary_);
        client.request().customHeaders << QStringLiteral("MIME-Version: 1.0");
    } else {
        client.request().contentType = QStringLiteral("text/xml");
        client.request().customHeaders << soapActionHeader();
    }

    const http::Uri parts = http::Uri::split(url_);
    if (!parts.port.isEmpty())
        client.setUriPort(parts.port);
    if (!parts.host.isEmpty()) {
        client.setHost(parts.host);
    } else {
        // The text from the eighth character up to ":" and the port, as the address was written.
        const qsizetype end = url_.indexOf(QLatin1Char(':') + parts.port);
        // With an empty port the search finds the scheme's colon, at 4 in an http address; that is
        // below 7, so the host becomes empty. With port 81 and ":81" found at 10, the three
        // characters from 7 on are taken.
        client.setHost(end >= 7 ? url_.mid(7, end - 7) : QString());
    }
    client.discardInput();

    logRequest(QStringLiteral("POST %1 HTTP/%2 [%3 @ %4]")
                   .arg(url_, protocolVersionText(client.protocolVersion()), objectName(), timeStamp()),
               &request);
    // Logging may have read the body to its end.
    request.seek(0);

    std::exception_ptr failure;
    try {
        client.post(url_, request, response);
    } catch (const std::exception& e) {
        failure = std::current_exception();
        try {
            logText(true, true, messageOf(e) + kCrLf);
        } catch (...) {
            // A failing log handler must not hide the failure of the post.
        }
    }
    // Logged before the failure is thrown, because an error can come with a body that explains it.
    logResponse(response);
    if (failure)
        rethrowTold(failure);

    const QString contentType = client.response().header(QStringLiteral("Content-Type"));
    // From here the member holds the answer's boundary, or nothing if that is not multipart; the
    // next multipart call needs prepareCall() to set its own.
    mimeBoundary_ = boundaryOfContentType(contentType);
    if (response.size() == 0)
        throw NxSOAPHTTPException(QStringLiteral("Invalid HTTP Response: Length is 0"), 0);
    if (soap::isRefusedSoapContentType(contentType))
        throw NxSOAPHTTPException(soap::refusedContentTypeMessage(contentType), 0);
}

void NxHTTPReqResp::httpGet(QIODevice& response) {
    if (url_.isEmpty())
        throw NxSOAPHTTPException(QStringLiteral("No URL was specified for 'GET'"), 0);
    http::HttpClient& client = *httpClient_;
    client.request().accept = QStringLiteral("*/*");
    client.request().contentType = QStringLiteral("text/xml");
    client.request().customHeaders.clear();
    logRequest(QStringLiteral("GET %1 HTTP/%2 [%3 @ %4]")
                   .arg(url_, protocolVersionText(client.protocolVersion()), objectName(), timeStamp()),
               nullptr);
    std::exception_ptr failure;
    try {
        client.get(url_, response);
    } catch (...) {
        // Unlike in postStream(), the failure's text is not logged and a 401 is passed on as it
        // is.
        failure = std::current_exception();
    }
    logResponse(response);
    if (failure)
        std::rethrow_exception(failure);
}

void NxHTTPReqResp::logRequest(const QString& requestLine, QIODevice* body) {
    try {
        logText(false, true, requestLine + kCrLf);
        logText(false, true, httpClient_->requestHeaderBlock());
        if (body)
            logStream(false, false, *body);
    } catch (...) {
        // Logging never stops an exchange.
    }
}

// An empty answer logs nothing, not even its status line.
void NxHTTPReqResp::logResponse(QIODevice& response) {
    if (response.size() == 0)
        return;
    try {
        logText(true, true,
                httpClient_->response().statusLine() +
                    QStringLiteral(" [%1 @ %2]").arg(objectName(), timeStamp()) + kCrLf);
        logText(true, true, httpClient_->response().headerBlock());
        logStream(true, false, response);
    } catch (...) {
        // Logging never stops an exchange.
    }
    // Outside the try, so the caller reads the answer from its start even when the handler threw.
    response.seek(0);
}

// Callers here pass outbound as false for what is sent and true for the answer or a failure;
// header is true for generated text and false for a body.
void NxHTTPReqResp::logStream(bool outbound, bool header, QIODevice& st) {
    if (!onLog)
        return;
    st.seek(0);
    onLog(*this, outbound, header, st);
}

void NxHTTPReqResp::logText(bool outbound, bool header, const QString& text) {
    QByteArray bytes = text.toUtf8();
    // The buffer lives only for this call, so a handler must copy what it wants to keep.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    logStream(outbound, header, stream);
}

QString NxHTTPReqResp::boundaryOfContentType(const QString& contentType) {
    if (!contentType.toLower().startsWith(QLatin1String("multipart/related")))
        return {};
    const qsizetype at = contentType.indexOf(QLatin1String("boundary="));
    if (at < 0)
        return {};
    // 9 is the length of "boundary=": a value ending in boundary=abc; type=x leaves abc; type=x,
    // which is then cut at the semicolon to abc.
    const QString rest = contentType.mid(at + 9);
    const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
    return semicolon >= 0 ? rest.left(semicolon) : rest;
}

QString NxHTTPReqResp::timeStamp() {
    // Without an AM/PM mark hh counts from 00 to 23, as in 15:04:05.007.
    return QDateTime::currentDateTime().toString(QLocale::system().dateFormat(QLocale::ShortFormat) +
                                                 QStringLiteral(" hh:mm:ss.zzz"));
}

} // namespace qev::transport
