#include "service/Call.h"

#include "platform/core/ClientFiles.h"
#include "platform/soap/HttpReqResp.h"
#include "platform/soap/SoapConverter.h"
#include "service/ErrorDocument.h"
#include "service/NxTransportSetup.h"
#include "service/ResponseDisplay.h"
#include "variables/SecretMask.h"
#include "wssecurity/SecurityHeader.h"

#include <QFile>

namespace qev::service {
namespace {

// The views as a call off the window's thread sees them: it only notes what was shown.
class NotedViews : public ResponseViews {
public:
    void showXml(const QUrl&) override { xmlShown = true; }
    void showHtml(const QUrl&) override { htmlShown = true; }
    bool xmlShown = false;
    bool htmlShown = false;
};

QString failureText(const std::exception_ptr& failure) {
    return messageOf(failure, QStringLiteral("Unknown failure of the service call"));
}

std::unique_ptr<CallTransport> transportFor(bool ssl, const CallTransports& transports, QObject* owner) {
    if (ssl) {
        if (!transports.makeSsl)
            return makeSslCallTransport(owner, transports.hooks);
        std::unique_ptr<CallTransport> made = transports.makeSsl();
        if (!made)
            throw Exception(QStringLiteral("The SSL transport is not available in this build"));
        return made;
    }
    soap::HttpRio* rio = transports.kept ? transports.kept : createDefaultTransport(owner, transports.hooks);
    return std::make_unique<RioTransport<soap::HttpRio>>(*rio);
}

// "tmp.xml" as written into folder.
QByteArray writtenAnswer(const QString& folder, const xml::XmlDocument& document) {
    QFile file((folder.isEmpty() ? cacheFolder() : folder) + QStringLiteral("tmp.xml"));
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return bytes;
    }
    return document.toBytes(); // what was written, made again
}

} // namespace

QString CallResult::message() const {
    if (failure)
        return messageOf(failure, QStringLiteral("Unknown failure"));
    return record.message;
}

Call::Call(CallSetup setup, const CallTransports& transports)
    : setup_(std::move(setup)), owner_(std::make_unique<QObject>()),
      transport_(transportFor(setup_.ssl, transports, owner_.get())) {
    initialiseLibraries();
    // Set on every call: a kept default transport carries nothing over from the last one.
    transport_->setCredentials(setup_.credentials);
    soap::Rio::EnvelopeSecurity security;
    if (setup_.wsSecurity.isSet()) {
        security.secure = [settings = setup_.wsSecurity](const QByteArray& envelope) {
            return wssecurity::secureEnvelope(envelope, settings);
        };
        security.shown = &wssecurity::maskedEnvelope;
    }
    transport_->setEnvelopeSecurity(security);
}

Call::~Call() {
    service_.reset();
    transport_.reset();
}

void Call::initialiseLibraries() {
    static const bool done = [] {
        soap::HttpReqResp::initialiseLibrary();
        // Parsing an empty text starts the XML layer (parser, entity loader) once.
        try {
            xml::XmlDocument::parse(QByteArrayLiteral("<start/>"));
        } catch (...) {
        }
        return true;
    }();
    (void)done;
}

void Call::prepare(const std::function<QString()>& requestText) {
    started_ = QDateTime::currentDateTimeUtc();
    clock_.start();
    try {
        transport_->setUrl(setup_.address);
        service_ = transport_->service();
        requestText_ = requestText ? requestText() : QString();
        prepared_ = true;
    } catch (...) {
        prepareFailure_ = failureText(std::current_exception());
        service_.reset();
    }
}

CallResult Call::run(const QString& requestText, std::stop_token stop) {
    prepare([&requestText] { return requestText; });
    return send(std::move(stop));
}

void Call::display(CallResult& result, QByteArray& text) const {
    NotedViews views;
    ResponseDisplay shown(result.document, result.stylesheet, views, setup_.outputFolder);
    // Each stage lets go of what the next no longer needs: the answer's bytes once it is parsed, so
    // a large answer is held as bytes or as a tree, not both, while it is written and rendered.
    try {
        result.document = xml::XmlDocument::parseUtf8(text, QStringLiteral("response"));
        text = QByteArray();
        shown.showParsed(setup_.stylesheetPath);
    } catch (...) {
        result.failure = std::current_exception();
    }
    result.answerWritten = views.xmlShown;
    result.renderingWritten = views.htmlShown;
    if (result.answerWritten)
        text = writtenAnswer(setup_.outputFolder, result.document);
}

QStringList hiddenValues(const CallSetup& setup) {
    QStringList hidden = setup.secrets;
    for (const QString& password : {setup.credentials.password, setup.credentials.certificate.password,
                                    setup.wsSecurity.password, setup.wsSecurity.keyPassword})
        if (!password.isEmpty())
            hidden << password;
    return hidden;
}

CallResult Call::send(std::stop_token stop) {
    const variables::SecretMask mask(hiddenValues(setup_));
    CallResult result;
    QByteArray utf8;
    bool failed = false;
    bool fault = false;
    bool cancelled = false;
    QString message;
    {
        CallScope scope(control_);
        // The one way to give a call up; the transports wait on the control it drives.
        const std::stop_callback giveUp(stop, [this] { control_.cancel(); });
        if (!prepared_) {
            message = prepareFailure_;
            failed = true;
        } else {
            try {
                control_.throwIfCancelled();
                utf8 = service_->PrepareResponseUtf8(requestText_);
            } catch (const soap::RemotableException& e) {
                message = messageOf(e);
                failed = fault = true;
            } catch (...) {
                message = failureText(std::current_exception());
                failed = true;
            }
        }
        if (failed)
            utf8 = errorDocument(message).toUtf8();
        service_.reset();
        // An answer that echoes a secret is shown and kept without it.
        utf8 = mask.mask(utf8);

        if (setup_.writesFiles && !control_.cancelled())
            display(result, utf8);
        cancelled = control_.cancelled();
        if (cancelled) {
            // Given up at any point: the tester sees that, not a late answer.
            utf8 = errorDocument(CallCancelled::text()).toUtf8();
            result = CallResult{};
            failed = true;
            fault = false;
            message = CallCancelled::text();
            if (setup_.writesFiles) {
                // Shown as any answer: the cancellation of the call no longer applies to that.
                CallControl unstoppable;
                CallScope showing(unstoppable);
                QByteArray shownText = utf8;
                display(result, shownText);
                if (result.answerWritten)
                    utf8 = std::move(shownText);
            }
        }
    }
    if (!setup_.writesFiles) {
        // No files: the answer is read as they would take it.
        try {
            result.document = xml::XmlDocument::parseUtf8(utf8, QStringLiteral("response"));
            utf8 = result.document.toBytes();
        } catch (...) {
            result.failure = std::current_exception();
        }
    }

    CallRecord& r = result.record;
    r.started = started_;
    r.durationMs = clock_.elapsed();
    r.address = setup_.address;
    r.ssl = setup_.ssl;
    r.page = setup_.page;
    r.requestText = mask.mask(requestText_);
    r.requestEnvelope = control_.requestEnvelope;
    r.responseEnvelope = control_.responseEnvelope;
    if (!mask.isEmpty()) {
        r.requestEnvelope = mask.mask(r.requestEnvelope.view().toByteArray());
        r.responseEnvelope = mask.mask(r.responseEnvelope.view().toByteArray());
        message = mask.mask(message);
    }
    r.responseDocument = std::move(utf8);
    r.end = cancelled ? CallEnd::Cancelled
            : fault   ? CallEnd::Fault
            : failed  ? CallEnd::Failure
                      : CallEnd::Answer;
    r.message = failed ? message : QString();
    r.bytesSent = control_.requestEnvelope.size();
    // A call that ended before the whole answer came counts what had come.
    r.bytesReceived =
        control_.responseEnvelope.isEmpty() ? control_.received() : control_.responseEnvelope.size();
    requestText_.clear();
    return result;
}

CallResult sendRequest(const CallSetup& setup, const QString& requestText, std::stop_token stop,
                       const CallTransports& transports) {
    try {
        // A set-up failure is outside the call's guard, as in the window.
        Call call(setup, transports);
        return call.run(requestText, std::move(stop));
    } catch (...) {
        CallResult result;
        result.failure = std::current_exception();
        return result;
    }
}

} // namespace qev::service
