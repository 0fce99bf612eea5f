/*
 * Sends one SOAP request as an HTTP POST through libcurl and stores the answer in the caller's
 * device. The SOAPAction is chosen first and kept in the object; the post then sends it as a
 * header and quotes it in transfer errors. Every option is set on an easy handle, which is either
 * made for the one call or kept with a multi handle so that the connection can be used again.
 * While the transfer runs, libcurl's callbacks report back through one Transfer on the caller's
 * stack. Curl results, HTTP statuses and content types that cannot be accepted all end as
 * exceptions.
 */
#include "platform/soap/HttpReqResp.h"

#include "platform/core/CallControl.h"
#include "platform/core/Exception.h"
#include "platform/core/StepTrace.h"
#include "platform/http/CertificateRefusal.h"

#include <QBuffer>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <curl/curl.h>

namespace qev::soap {
namespace {

// The function-local static makes the first caller do the work while concurrent callers wait for
// it, so this may be called before each transfer. The first call is also what loads libcurl.
void initCurlOnce() {
    static const bool done = [] {
        return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    (void)done;
}

// State shared between postStream, which owns it, and the two callbacks, which get it as their
// user pointer. It must outlive the transfer. received never passes limit, because onBody checks
// before it adds.
struct Transfer {
    QIODevice* response = nullptr;
    QString statusText; // reason phrase of the last status line
    bool writeFailed = false;
    qint64 received = 0;
    qint64 limit = 0;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // libcurl hands at most CURL_MAX_WRITE_SIZE bytes at a time, so the product cannot overflow.
    if (size * count > static_cast<size_t>(t->limit - t->received)) {
        // The check compares with the room left: with a limit of 100 and 90 received, a piece of
        // 16 exceeds the remaining 10 and none of it is stored. Returning a count other than the
        // one offered makes libcurl stop with a write error; the flag tells postStream the real
        // reason.
        t->tooLarge = true;
        return 0;
    }
    const qint64 n = static_cast<qint64>(size * count);
    t->received += n;
    if (t->response->write(data, n) != n) {
        t->writeFailed = true;
        return 0;
    }
    // Counted only after the device has taken the whole piece, so refused or unstored bytes are
    // not reported to the call.
    if (CallControl* call = CallControl::current())
        call->addReceived(n);
    return static_cast<size_t>(n);
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiFree {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The transfer, driven so that a cancelled call ends at once whatever libcurl is doing: the
// call's cancel descriptor is polled beside libcurl's own sockets. A kept multi handle keeps its
// connections open for the next transfer; else one is made for this transfer alone.
CURLcode performCancellable(CURL* easy, CURLM* keptMulti) {
    CallControl* call = CallControl::current();
    // Without a call to cancel, the blocking transfer is enough. The kept multi handle is then not
    // used; the easy handle holds on to its connection itself.
    if (!call)
        return curl_easy_perform(easy);
    call->throwIfCancelled();
    std::unique_ptr<CURLM, MultiFree> own(keptMulti ? nullptr : curl_multi_init());
    CURLM* multi = keptMulti ? keptMulti : own.get();
    if (!multi || curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    // Takes the easy handle out of the multi handle on every way out, exceptions included. It is
    // declared after own, so it is destroyed first and the removal happens while the multi handle
    // still exists. A kept pair needs this too, since the next call adds the same easy handle
    // again.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi, easy};
    curl_waitfd cancel{call->cancelDescriptor(), CURL_WAIT_POLLIN, 0};
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK)
            throw Exception(QString::fromUtf8(curl_multi_strerror(mc)));
        if (running == 0)
            break;
        // Cancellation is checked on both sides of the wait: before it, for a cancel that came
        // while libcurl was working, and after it, for one that woke the poll through the
        // descriptor. The 1000 ms is only an upper bound on one wait, as socket activity ends it
        // earlier.
        call->throwIfCancelled();
        cancel.revents = 0;
        if (curl_multi_poll(multi, &cancel, 1, 1000, nullptr) != CURLM_OK)
            throw Exception(QStringLiteral("Waiting on the connection failed"));
        call->throwIfCancelled();
    }
    // No transfer running does not mean success; the result is in the completion message. If no
    // message for this handle is found, the transfer counts as a receive error.
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            return message->data.result;
    }
    return CURLE_RECV_ERROR;
}

// Called by libcurl for each header line. Each new status line replaces the text of the one
// before, so after an interim answer the final one's phrase remains.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the text after the code
        const qsizetype first = line.indexOf(' ');
        // For "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the text from 13 on is kept.
        // "HTTP/1.1 200" has no second space and leaves the phrase empty.
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        t->statusText = second < 0 ? QString() : QString::fromLatin1(line.mid(second + 1));
    }
    return n;
}

QByteArray readFile(const QString& path, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Could not read the %1 %2: %3").arg(what, path, file.errorString()));
    return file.readAll();
}

// The system's certificate authorities and those of the file in one PEM bundle: libcurl's CA file
// replaces the system's store instead of adding to it.
QByteArray trustedBundle(CURL* c, const QString& caFile) {
    QByteArray added = readFile(caFile, QStringLiteral("certificate authorities"));
    if (!added.contains("-----BEGIN CERTIFICATE-----"))
        throw Exception(
            QStringLiteral("The file of certificate authorities %1 holds no certificate in PEM form")
                .arg(caFile));
    QByteArray bundle;
    char* systemFile = nullptr;
    // Asks libcurl for its default CA file. When there is none or it cannot be opened, the bundle
    // holds the added authorities alone.
    if (curl_easy_getinfo(c, CURLINFO_CAINFO, &systemFile) == CURLE_OK && systemFile) {
        QFile system(QFile::decodeName(systemFile));
        if (system.open(QIODevice::ReadOnly))
            bundle = system.readAll();
    }
    // Without the line break, the last END line of the system's file would run into the first
    // BEGIN line of the added one.
    if (!bundle.isEmpty() && !bundle.endsWith('\n'))
        bundle += '\n';
    return bundle + added;
}

// A key password kept only as long as the transfer, wiped when it goes.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes() { std::fill(bytes.begin(), bytes.end(), '\0'); }
};

// Host and port for the refusal message, with the scheme's default port when the address names
// none: an https address gives 443, any other 80.
QString peerOf(const QString& url) {
    const QUrl parsed(url);
    const int port =
        parsed.port(parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    return QStringLiteral("%1:%2").arg(parsed.host()).arg(port);
}

} // namespace

// The easy handle and the multi handle that hold a kept connection between calls.
struct HttpReqResp::KeptConnection {
    // Both are filled by the first postStream after keeping is switched on. Between transfers the
    // easy handle is not attached to the multi handle.
    std::unique_ptr<CURL, CurlFree> easy;
    std::unique_ptr<CURLM, MultiFree> multi;
};

// Switching off frees both handles and with them the open connection. Switching on again while
// already on leaves the existing connection alone.
void HttpReqResp::setKeepsConnection(bool on) {
    if (!on) {
        kept_.reset();
        return;
    }
    if (!kept_)
        kept_ = std::make_unique<KeptConnection>();
}

HttpReqResp::HttpReqResp(QObject* owner) : QObject(owner), agent_(QStringLiteral("QEV SOAP 1.2")) {
    finishConstruction(owner != nullptr);
}

// Defined here because destroying kept_ needs the full KeptConnection, which only this file
// defines.
HttpReqResp::~HttpReqResp() = default;

void HttpReqResp::initialiseLibrary() {
    initCurlOnce();
}

// Finds the method's external name and from it the action, which stays in soapAction_ until the
// next call prepares its own. The attachment handler is not used.
void HttpReqResp::prepareCall(const InterfaceInfo& intf, const MethodInfo& method, int methodIndex,
                              MimeAttachmentHandler*) {
    const auto& registry = InvokableRegistry::instance();
    soapAction_ = registry.actionOf(intf, registry.methodExternalName(intf, method.name), methodIndex);
}

// Blocks until the answer is complete or an exception is thrown. The body goes into response
// whatever the HTTP status, so after an exception the device may already hold an error page or
// part of an answer.
void HttpReqResp::postStream(QIODevice& request, QIODevice& response) {
    if (url_.isEmpty())
        throw Exception(QStringLiteral("No service address is set: enter the address of the service"));
    initCurlOnce();
    // Cleared before the transfer, so that one that throws along the way, as on a cancel, does not
    // show the previous call's outcome.
    lastEnd_ = TransferEnd::None;
    lastStatus_ = 0;
    std::unique_ptr<CURL, CurlFree> made;
    if (kept_) {
        // Options are set afresh each call; the handle keeps its connection across the reset.
        if (!kept_->easy)
            kept_->easy.reset(curl_easy_init());
        else
            curl_easy_reset(kept_->easy.get());
        if (!kept_->multi)
            kept_->multi.reset(curl_multi_init());
    } else {
        made.reset(curl_easy_init());
    }
    CURL* const handle = kept_ ? kept_->easy.get() : made.get();
    if (!handle || (kept_ && !kept_->multi))
        throw Exception(QStringLiteral("The HTTP layer cannot be started - URL:%1 - SOAPAction:%2")
                            .arg(url_, soapAction_));

    // libcurl does not copy the post body or the header list, so both must live until the transfer
    // has ended.
    const QByteArray body = request.readAll();
    const QByteArray url = url_.toUtf8();
    const QByteArray agent = agent_.toUtf8();
    const QByteArray actionLine = "SOAPAction: \"" + soapAction_.toUtf8() + '"';
    const QByteArray typeLine = useUtf8InHeader_ ? QByteArray("Content-Type: text/xml; charset=\"utf-8\"")
                                                 : QByteArray("Content-Type: text/xml");
    curl_slist* raw = nullptr;
    raw = curl_slist_append(raw, actionLine.constData());
    raw = curl_slist_append(raw, typeLine.constData());
    raw = curl_slist_append(raw, "Accept:"); // no header of libcurl's own beyond Host and Content-Length
    // Otherwise libcurl may announce a larger body with "Expect: 100-continue" and wait for the
    // service's go-ahead before sending it.
    raw = curl_slist_append(raw, "Expect:");
    std::unique_ptr<curl_slist, SlistFree> headers(raw);

    Transfer transfer;
    transfer.response = &response;
    transfer.limit = maxAnswerSize_;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = handle;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (!agent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Together with the next option: a transfer averaging under one byte a second for
    // kLowSpeedTimeSeconds is ended as timed out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedTimeSeconds);
    // Stops an answer whose announced length is too large before its body is read; onBody catches
    // those that announce no length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxAnswerSize_));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Set only when there is a limit. The reset of a kept handle is what keeps an earlier call's
    // limit, certificate or password from applying here.
    if (timeoutMs_ > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs_);

    const http::ClientCertificate& certificate = credentials_.certificate;
    const QByteArray certificateFile = QFile::encodeName(certificate.file);
    const QByteArray keyFile = QFile::encodeName(certificate.keyFile);
    WipedBytes keyPassword{certificate.password.toUtf8()};
    if (certificate.isSet()) {
        if (certificateCheck_)
            certificateCheck_(certificate);
        // The form is judged by the file's content, not its extension: a PEM marker anywhere means
        // PEM, anything else is taken as PKCS#12.
        const bool pem = readFile(certificate.file, QStringLiteral("certificate")).contains("-----BEGIN ");
        curl_easy_setopt(c, CURLOPT_SSLCERT, certificateFile.constData());
        curl_easy_setopt(c, CURLOPT_SSLCERTTYPE, pem ? "PEM" : "P12");
        // A PEM certificate without a key file of its own is expected to hold the key as well. A
        // PKCS#12 file carries its key, so none is named.
        if (pem)
            curl_easy_setopt(c, CURLOPT_SSLKEY,
                             keyFile.isEmpty() ? certificateFile.constData() : keyFile.constData());
        if (!keyPassword.bytes.isEmpty())
            curl_easy_setopt(c, CURLOPT_KEYPASSWD, keyPassword.bytes.constData());
    }
    QByteArray bundle;
    curl_blob trusted{};
    if (!credentials_.caFile.isEmpty()) {
        bundle = trustedBundle(c, credentials_.caFile);
        // CURL_BLOB_NOCOPY leaves libcurl reading bundle's own memory, which is why bundle is
        // declared outside this block and must not change before the transfer ends.
        trusted = curl_blob{bundle.data(), static_cast<size_t>(bundle.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &trusted);
    }
    const QByteArray user = credentials_.user.toUtf8();
    WipedBytes password{credentials_.password.toUtf8()};
    if (credentials_.hasBasic()) {
        // Sent to the address's host only: this transport follows no redirect.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.bytes.constData());
    }

    curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L); // a lookup still running is left to finish alone
    const auto transferStart = std::chrono::steady_clock::now();
    trace::markAt(transferStart, "http: transfer set up");
    const CURLcode rc = performCancellable(c, kept_ ? kept_->multi.get() : nullptr);
    // A connection attempt that runs out of time counts as TimedOut, not Refused. Failed takes the
    // rest, including an answer that onBody cut short.
    lastEnd_ = rc == CURLE_OK                                                    ? TransferEnd::Completed
               : rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ? TransferEnd::Refused
               : rc == CURLE_OPERATION_TIMEDOUT                                  ? TransferEnd::TimedOut
                                                                                 : TransferEnd::Failed;
    if (trace::enabled()) {
        // libcurl gives these times in microseconds from the start of the transfer, so 1500 is
        // marked 1.5 ms after transferStart. Steps with no time are left out.
        const auto at = [&](CURLINFO info, const char* step) {
            curl_off_t us = 0;
            if (curl_easy_getinfo(c, info, &us) == CURLE_OK && us > 0)
                trace::markAt(transferStart + std::chrono::microseconds(us), step);
        };
        at(CURLINFO_NAMELOOKUP_TIME_T, "http: address looked up");
        at(CURLINFO_CONNECT_TIME_T, "http: connected");
        at(CURLINFO_PRETRANSFER_TIME_T, "http: request being sent");
        at(CURLINFO_STARTTRANSFER_TIME_T, "http: first byte of the answer");
        at(CURLINFO_TOTAL_TIME_T, "http: answer complete");
        trace::mark("http: transfer ended");
    }
    if (rc != CURLE_OK) {
        QString message = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
        while (message.endsWith(u'\n') || message.endsWith(u'\r'))
            message.chop(1);
        // When onBody stops the transfer, libcurl knows only of a write error, so the flags supply
        // the actual cause.
        if (transfer.writeFailed)
            message = QStringLiteral("The answer cannot be stored: ") + response.errorString();
        if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            message = http::answerTooLargeMessage(maxAnswerSize_);
        const QString refusal =
            http::clientCertificateRefusal(peerOf(url_), message, certificate.file, false);
        if (!refusal.isEmpty())
            message = refusal;
        throw Exception(QStringLiteral("%1 - URL:%2 - SOAPAction:%3").arg(message, url_, soapAction_));
    }

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    lastStatus_ = status;
    if (status == 401)
        throw Exception(
            credentials_.hasBasic()
                ? QStringLiteral("401 Unauthorized: the service at '%1' refused the user name %2 and "
                                 "its password")
                      .arg(url_, credentials_.user)
                : QStringLiteral("401 Unauthorized: the service at '%1' asks for a user name and "
                                 "password, and none was given")
                      .arg(url_));
    // A 500 goes through because SOAP 1.1 sends its faults with that status and the envelope in
    // the body. Redirects end here, as they are not followed.
    if (status >= 300 && status != 500)
        throw Exception(QStringLiteral("%1 (%2) - '%3'").arg(transfer.statusText).arg(status).arg(url_));

    const char* type = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
    const QString contentType = QString::fromLatin1(type ? type : "");
    if (isRefusedSoapContentType(contentType))
        throw Exception(refusedContentTypeMessage(contentType));
    // Writing left the device at its end; the reader starts from the first byte.
    response.seek(0);
}

} // namespace qev::soap
