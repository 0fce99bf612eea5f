/*
 * Carries one call from the choice of its transport to the finished CallRecord. The constructor
 * picks the transport and hooks up SendCall's signals; start() or run() stamps the time and hands
 * SendCall the address, a wrapped request text and the stylesheet path. When SendCall reports its
 * end, end() takes the outcome, fills the record from it and emits finished(), so both are ready
 * for whoever handles that signal.
 */
#include "service/CallSession.h"

#include "platform/xml/XmlDocument.h"
#include "service/NxTransportSetup.h"

namespace qev::service {
namespace {

// The order decides when several flags are set: an outcome with both fault and callFailed is
// recorded as Fault, and a cancelled one as Cancelled whatever else it holds.
CallEnd endOf(const SendOutcome& outcome) {
    if (outcome.cancelled)
        return CallEnd::Cancelled;
    if (outcome.fault)
        return CallEnd::Fault;
    if (outcome.callFailed)
        return CallEnd::Failure;
    return CallEnd::Answer;
}

std::unique_ptr<CallTransport> transportFor(bool ssl, const CallSession::Transports& transports,
                                            QObject* owner) {
    if (ssl) {
        if (!transports.makeSsl)
            return makeSslCallTransport(owner, transports.hooks);
        std::unique_ptr<CallTransport> made = transports.makeSsl();
        if (!made)
            throw Exception(QStringLiteral("The SSL transport is not available in this build"));
        return made;
    }
    soap::HttpRio* rio = transports.kept ? transports.kept : createDefaultTransport(owner, transports.hooks);
    // RioTransport keeps only a reference, so the invocation object stays with its owner and a
    // kept one outlives this call.
    return std::make_unique<RioTransport<soap::HttpRio>>(*rio);
}

} // namespace

CallSession::CallSession(Setup setup, const Transports& transports, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), transport_(transportFor(setup_.ssl, transports, this)),
      call_(std::make_unique<SendCall>(*transport_)) {
    call_->setWritesFiles(setup_.writesFiles);
    call_->setOutputFolder(setup_.outputFolder);
    connect(call_.get(), &SendCall::progress, this, &CallSession::progress, Qt::DirectConnection);
    connect(call_.get(), &SendCall::finished, this, &CallSession::end, Qt::DirectConnection);
}

CallSession::~CallSession() {
    // Explicit resets end the call while the members declared after call_ still exist; implicit
    // destruction would take requestText_, record_ and outcome_ away first.
    call_.reset();
    transport_.reset();
}

std::function<QString()> CallSession::noted(const std::function<QString()>& requestText) {
    // The text is stored when SendCall asks for it, so the record shows exactly what was handed
    // over, and stays empty if it was never asked for.
    return [this, requestText] {
        requestText_ = requestText ? requestText() : QString();
        return requestText_;
    };
}

void CallSession::begin() {
    record_.started = QDateTime::currentDateTimeUtc();
    clock_.start();
}

void CallSession::start(const std::function<QString()>& requestText) {
    begin();
    call_->start(setup_.address, noted(requestText), setup_.stylesheetPath);
}

void CallSession::run(const std::function<QString()>& requestText) {
    begin();
    call_->run(setup_.address, noted(requestText), setup_.stylesheetPath);
}

void CallSession::end() {
    outcome_ = call_->takeOutcome();
    if (!setup_.writesFiles) {
        // No files: the answer is read as it would be for them.
        try {
            outcome_.document = xml::XmlDocument::parseUtf8(outcome_.answer, QStringLiteral("response"));
            outcome_.answer = outcome_.document.toBytes();
        } catch (...) {
            // Kept instead of thrown, so that the record is still filled and finished() still
            // emitted; the answer keeps its unparsed bytes.
            outcome_.displayFailure = std::current_exception();
        }
    }

    CallRecord& r = record_;
    r.durationMs = clock_.elapsed();
    r.address = setup_.address;
    r.ssl = setup_.ssl;
    r.page = setup_.page;
    r.requestText = requestText_;
    r.requestEnvelope = outcome_.requestEnvelope;
    r.responseEnvelope = outcome_.responseEnvelope;
    r.responseDocument = outcome_.answer;
    r.end = endOf(outcome_);
    r.message = outcome_.callFailed ? outcome_.failureMessage : QString();
    r.bytesSent = r.requestEnvelope.size();
    // A call that ended before the whole answer came counts what had come.
    r.bytesReceived = r.responseEnvelope.isEmpty() ? call_->bytesReceived() : r.responseEnvelope.size();
    emit finished();
}

} // namespace qev::service
