// One call of the window or the command line, from the choice of its transport to the record of it:
// the default transport or the per-call one of "SSL podpora", the send (SendCall) on a thread of its
// own or in place, then one CallRecord of what went out, what came back, when, and how it ended.
#pragma once

#include "service/CallRecord.h"
#include "service/CallTransport.h"
#include "service/SendCall.h"

#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

namespace qev::service {

class CallSession : public QObject {
    Q_OBJECT
public:
    using TransportFactory = std::function<std::unique_ptr<CallTransport>()>;

    struct Setup {
        QString address;
        bool ssl = false; // "SSL podpora"
        QString page;     // "Poljubno", or the request type of a generated page
        QString stylesheetPath;
        // Off: no file is written; once the call has ended, the answer is read on this object's thread
        // as the files would take it (the command line, which runs the call in place).
        bool writesFiles = true;
        QString outputFolder; // ending with the path separator; none: the cache folder
    };

    // Where the transports come from. The default one is kept by the window across calls (its UTF-8
    // header state lasts the run); the command line has none and gets one for the call, with the
    // hooks. The per-call transport of "SSL podpora" comes from makeSsl, else it is made here with
    // the hooks and the TLS handler.
    struct Transports {
        soap::HttpRio* kept = nullptr;
        TransportFactory makeSsl;
        EnvelopeHooks hooks;
    };

    // Picks the transport and sets it up: a failure throws before anything is sent or shown.
    CallSession(Setup setup, const Transports& transports, QObject* parent = nullptr);
    // Gives up a running call; its thread ends before the transport goes.
    ~CallSession() override;
    CallSession(const CallSession&) = delete;
    CallSession& operator=(const CallSession&) = delete;

    // As SendCall: start() carries the call on a thread of its own (finished() through this object's
    // event loop), run() on the calling thread (finished() before it returns).
    void start(const std::function<QString()>& requestText);
    void run(const std::function<QString()>& requestText);
    void abort() noexcept { call_->abort(); }
    bool waitForEnd(std::chrono::milliseconds limit) { return call_->waitForEnd(limit); }
    qint64 bytesReceived() const { return call_->bytesReceived(); }

    // Valid after finished(); take moves the documents out.
    const CallRecord& record() const { return record_; }
    const SendOutcome& outcome() const { return outcome_; }
    SendOutcome takeOutcome() { return std::move(outcome_); }

signals:
    // Bytes of the answer so far; emitted on the call's thread.
    void progress(qint64 bytesReceived);
    void finished();

private:
    std::function<QString()> noted(const std::function<QString()>& requestText);
    void begin();
    void end();

    Setup setup_;
    std::unique_ptr<CallTransport> transport_;
    std::unique_ptr<SendCall> call_; // after the transport: it ends first
    QElapsedTimer clock_;
    QString requestText_;
    CallRecord record_;
    SendOutcome outcome_;
};

} // namespace qev::service
