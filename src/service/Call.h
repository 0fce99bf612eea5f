// One call of the window, the command line or a suite run, from the choice of its transport to its
// result: the request sent over the default transport or the per-call one of "SSL podpora", the
// answer read, "tmp.xml" and "tmp.html" written when asked, and one record of what went out, what
// came back, when and how it ended. A stop asked at any moment ends the call at once with the error
// document "The call was cancelled". Calls on different threads are independent: each has its own
// transport objects, apart from a kept default one, which carries one call at a time.
#pragma once

#include "platform/core/CallControl.h"
#include "platform/soap/HttpRio.h"
#include "platform/xml/XmlDocument.h"
#include "service/CallRecord.h"
#include "service/CallTransport.h"
#include "wssecurity/WsSecuritySettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

namespace qev::service {

struct CallSetup {
    QString address;
    bool ssl = false; // "SSL podpora"
    QString page = freeTextPageName();
    QString stylesheetPath;
    // On: the answer is written to "tmp.xml" and rendered into "tmp.html" in outputFolder (ending with
    // the path separator; none: the cache folder). Off: no file is written, the answer is only read
    // as the files would take it.
    bool writesFiles = false;
    QString outputFolder;
    // The client certificate, extra authorities and Basic credentials of the transport, and the
    // WS-Security header of the envelope.
    http::CallCredentials credentials;
    wssecurity::WsSecuritySettings wsSecurity;
    // Values that go on the wire and nowhere else (the secrets of the variables, passwords): written
    // "••••" in the record, the response document and the files written from it.
    QStringList secrets;
};

// The values a call hides: its secrets and the passwords of its credentials.
QStringList hiddenValues(const CallSetup& setup);

// Where the transports come from. The default one may be kept by the window across calls (its UTF-8
// header state lasts the run); else one is made for the call, with the hooks. The per-call transport
// of "SSL podpora" comes from makeSsl, else it is made here with the hooks and the TLS handler.
struct CallTransports {
    soap::HttpRio* kept = nullptr;
    std::function<std::unique_ptr<CallTransport>()> makeSsl;
    EnvelopeHooks hooks;
};

// What a call gave.
struct CallResult {
    // How the call ended (record.end), what went out and came back, the response document as
    // "tmp.xml" holds it.
    CallRecord record;
    // A step outside the call failed: its set-up (nothing was sent; the record is empty), reading the
    // answer as XML, writing the files or rendering. Null: none did.
    std::exception_ptr failure;
    // The answer as parsed (null where it was not), and the stylesheet as read when the files were
    // written.
    xml::XmlDocument document;
    xml::XmlDocument stylesheet;
    bool answerWritten = false;    // "tmp.xml"
    bool renderingWritten = false; // "tmp.html"

    // The service answered with a response document, and every step after it went well.
    bool answered() const { return !failure && record.end == CallEnd::Answer; }
    // The service answered with a SOAP Fault: its error document is the service's own answer.
    bool faulted() const { return !failure && record.end == CallEnd::Fault; }
    // The failure's message, or the error document's.
    QString message() const;
    // The response document as UTF-8 once it was read as XML; empty where it could not be.
    QByteArray responseDocument() const { return document.isNull() ? QByteArray() : record.responseDocument; }
};

class Call {
public:
    // Picks the transport and sets it up: a failure throws before anything is sent.
    Call(CallSetup setup, const CallTransports& transports = {});
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Starts the libraries every call uses (HTTP, XML); once, before calls run on other threads.
    static void initialiseLibraries();

    // Sets the address, takes the service interface and the request text, on the calling thread (the
    // window's: the text comes from its controls). A failure there becomes the call's error document
    // and nothing is sent.
    void prepare(const std::function<QString()>& requestText);
    // The call and the display of its answer, on any thread, after prepare().
    CallResult send(std::stop_token stop);
    // Both on the calling thread.
    CallResult run(const QString& requestText, std::stop_token stop = {});

    // Bytes of the answer so far; any thread, while the call runs.
    qint64 bytesReceived() const { return control_.received(); }

private:
    void display(CallResult& result, QByteArray& text) const;

    CallSetup setup_;
    std::unique_ptr<QObject> owner_; // of transport objects made for the call
    std::unique_ptr<CallTransport> transport_;
    CallControl control_;
    IntfPtr<DUVORuvozu> service_;
    QString requestText_;
    QString prepareFailure_;
    bool prepared_ = false;
    QDateTime started_;
    QElapsedTimer clock_;
};

// A call of its own on the calling thread; a set-up failure comes back as the result's failure.
CallResult sendRequest(const CallSetup& setup, const QString& requestText, std::stop_token stop = {},
                       const CallTransports& transports = {});

} // namespace qev::service
