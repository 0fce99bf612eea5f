// One send of a request, carried off the thread that asks for it: the call over a transport, then
// reading the answer, writing "tmp.xml" and rendering "tmp.html". Lives for one call, reports the
// bytes received by a signal and its end by finished(); abort() at any moment ends it with the
// error document "The call was cancelled". Calls on different threads are independent; the
// libraries are started once by initialiseLibraries() on the main thread.
#pragma once

#include "platform/core/CallControl.h"
#include "platform/xml/XmlDocument.h"
#include "service/CallTransport.h"

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qev::service {

// What a send gave, read after finished().
struct SendOutcome {
    // The answer document, or the error document (code 2000) of a call that failed, as UTF-8: the
    // answer is held once, in the form the parser and the files take. A call that writes the files
    // holds it as "tmp.xml" holds it once that is written (read back after the rendering, when
    // the bytes are no longer held beside the rendering's tree).
    QByteArray answer;
    bool callFailed = false;
    QString failureMessage; // the message of the error document when callFailed
    bool fault = false;     // the call failed with the service's SOAP Fault
    bool cancelled = false;
    // The envelopes as they passed; empty where the call did not get that far.
    SharedBytes requestEnvelope;
    SharedBytes responseEnvelope;
    // The answer as parsed and the stylesheet as read; null where that step was not reached.
    xml::XmlDocument document;
    xml::XmlDocument stylesheet;
    bool answerWritten = false;    // "tmp.xml"
    bool renderingWritten = false; // "tmp.html"
    // The first failure of parsing, writing or rendering the answer; null: none.
    std::exception_ptr displayFailure;
};

class SendCall : public QObject {
    Q_OBJECT
public:
    // The transport is used on the call's thread until finished() (or the destructor); the caller
    // keeps it alive that long.
    explicit SendCall(CallTransport& transport, QObject* parent = nullptr);
    // Gives up a running call and waits for its thread.
    ~SendCall() override;
    SendCall(const SendCall&) = delete;
    SendCall& operator=(const SendCall&) = delete;

    // Starts the libraries every call uses (HTTP, XML); once, before calls run on other threads.
    static void initialiseLibraries();

    // Off: the answer is only called for, no file is written (stylesheetPath is not used).
    void setWritesFiles(bool on) { writesFiles_ = on; }
    // Where "tmp.xml" and "tmp.html" go (ending with the path separator); none: the cache folder.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }

    // Sets the address, takes the service interface and the request text on the calling thread
    // (in that order; a failure becomes the error document and nothing is sent), then carries the
    // call on a thread of its own. finished() comes through the event loop of this object's thread.
    void start(const QString& address, const std::function<QString()>& requestText,
               const QString& stylesheetPath);
    // The same on the calling thread, without an event loop; finished() is emitted before it returns.
    void run(const QString& address, const std::function<QString()>& requestText,
             const QString& stylesheetPath);
    // Any thread, any moment; the call ends at once with the cancel error document.
    void abort() noexcept { control_.cancel(); }

    // Waits at most `limit` for the call's thread to end its work (true: it has, or none ran). A step
    // that no library lets us stop (parsing or rendering a huge answer) can outlast a given-up call.
    bool waitForEnd(std::chrono::milliseconds limit);

    bool isRunning() const { return running_; }
    qint64 bytesReceived() const { return control_.received(); }
    // Valid after finished(); take moves the documents out.
    const SendOutcome& outcome() const { return outcome_; }
    SendOutcome takeOutcome() { return std::move(outcome_); }

signals:
    // Bytes of the answer so far, at most every 50 ms while they come; emitted on the call's thread.
    void progress(qint64 bytesReceived);
    void finished();

private:
    void prepare(const QString& address, const std::function<QString()>& requestText,
                 const QString& stylesheetPath);
    void work() noexcept;
    // "tmp.xml" as written.
    QByteArray writtenAnswer() const;

    CallTransport& transport_;
    CallControl control_;
    IntfPtr<DUVORuvozu> service_;
    QString request_;
    QString stylesheetPath_;
    QString prepareFailure_;
    bool prepared_ = false;
    bool writesFiles_ = true;
    QString outputFolder_;
    bool running_ = false;
    SendOutcome outcome_;
    std::mutex endMutex_;
    std::condition_variable endReached_;
    bool workEnded_ = false;
    std::thread thread_;
};

} // namespace qev::service
