/*
 * Carries one service call from its request text to the answer and the files made from it.
 * prepare() runs on the caller's thread and leaves either a service and a request text or a
 * failure message. work() then makes the call, displays the result and fills outcome_, on a thread
 * of its own after start() or on the caller's after run(). A call that could not be prepared or
 * made yields an error document, which goes through the same display steps as an answer. No lock
 * guards outcome_, so it must not be read before finished().
 */
#include "service/SendCall.h"

#include "platform/core/ClientFiles.h"
#include "platform/soap/HttpReqResp.h"
#include "platform/soap/SoapConverter.h"
#include "platform/xml/XmlDocument.h"
#include "service/ErrorDocument.h"
#include "service/ResponseDisplay.h"

#include <QFile>
#include <QMetaObject>
#include <chrono>

namespace qev::service {
namespace {

using Clock = std::chrono::steady_clock;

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

} // namespace

SendCall::SendCall(CallTransport& transport, QObject* parent) : QObject(parent), transport_(transport) {
    initialiseLibraries();
}

SendCall::~SendCall() {
    // Cancelling comes first so that the join does not wait for a whole call. The join is needed
    // because destroying a joinable std::thread ends the program.
    control_.cancel();
    if (thread_.joinable())
        thread_.join();
}

void SendCall::initialiseLibraries() {
    // Every constructor comes through here; the local static runs the block once, and other
    // threads wait until it is done.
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

void SendCall::prepare(const QString& address, const std::function<QString()>& requestText,
                       const QString& stylesheetPath) {
    running_ = true;
    stylesheetPath_ = stylesheetPath;
    try {
        transport_.setUrl(address);
        service_ = transport_.service();
        request_ = requestText ? requestText() : QString();
        // Set last, so it is true only when the address, the service and the request text all
        // succeeded.
        prepared_ = true;
    } catch (...) {
        prepareFailure_ = failureText(std::current_exception());
        // The service may already be held when building the request text is what failed.
        service_.reset();
    }
}

void SendCall::start(const QString& address, const std::function<QString()>& requestText,
                     const QString& stylesheetPath) {
    prepare(address, requestText, stylesheetPath);
    thread_ = std::thread([this] {
        work();
        {
            // Set under the mutex, so that a waiter between its check and its sleep cannot miss
            // the notification.
            const std::lock_guard lock(endMutex_);
            workEnded_ = true;
        }
        endReached_.notify_all();
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Posting this handler is the thread's last act, so the join is short. running_ is
                // cleared before the signal, so slots already see the call as ended.
                if (thread_.joinable())
                    thread_.join();
                running_ = false;
                emit finished();
            },
            Qt::QueuedConnection);
    });
}

void SendCall::run(const QString& address, const std::function<QString()>& requestText,
                   const QString& stylesheetPath) {
    prepare(address, requestText, stylesheetPath);
    work();
    running_ = false;
    emit finished();
}

bool SendCall::waitForEnd(std::chrono::milliseconds limit) {
    // Not joinable means that no thread was started or that the queued handler has already joined
    // it. A true result can come before finished(), which still needs the event loop.
    if (!thread_.joinable())
        return true;
    std::unique_lock lock(endMutex_);
    return endReached_.wait_for(lock, limit, [this] { return workEnded_; });
}

void SendCall::work() noexcept {
    CallScope scope(control_);
    Clock::time_point lastReport{};
    control_.onReceived = [this, &lastReport](qint64 total) {
        const auto now = Clock::now();
        // With reports due at 0, 30 and 60 ms, the one at 30 is dropped and the one at 60 passes.
        // The emit after the call gives the final total whatever was dropped here.
        if (now - lastReport < std::chrono::milliseconds(50))
            return;
        lastReport = now;
        emit progress(total);
    };

    QByteArray utf8;
    if (!prepared_) {
        outcome_.failureMessage = prepareFailure_;
        outcome_.callFailed = true;
    } else {
        try {
            // An abort() that came before this point stops the call before the request goes out.
            control_.throwIfCancelled();
            utf8 = service_->PrepareResponseUtf8(request_);
        } catch (const soap::RemotableException& fault) {
            outcome_.failureMessage = messageOf(fault);
            outcome_.callFailed = true;
            outcome_.fault = true;
        } catch (...) {
            outcome_.failureMessage = failureText(std::current_exception());
            outcome_.callFailed = true;
        }
    }
    if (outcome_.callFailed)
        utf8 = errorDocument(outcome_.failureMessage).toUtf8();
    service_.reset();
    request_.clear();
    emit progress(control_.received());

    // Each stage lets go of what the next no longer needs: the answer's bytes once it is parsed,
    // so a large answer is held as bytes or as a tree, not both, while it is written and rendered.
    const auto display = [this](QByteArray& text) {
        NotedViews views;
        ResponseDisplay shown(outcome_.document, outcome_.stylesheet, views, outputFolder_);
        try {
            outcome_.document = xml::XmlDocument::parseUtf8(text, QStringLiteral("response"));
            text = QByteArray();
            shown.showParsed(stylesheetPath_);
        } catch (...) {
            // Kept rather than passed on, as work() is noexcept. The two flags below still tell
            // how far the display came.
            outcome_.displayFailure = std::current_exception();
        }
        outcome_.answerWritten = views.xmlShown;
        outcome_.renderingWritten = views.htmlShown;
        if (outcome_.answerWritten)
            text = writtenAnswer();
    };
    if (writesFiles_ && !control_.cancelled())
        display(utf8);
    // Tested after the display, so an abort during parsing or rendering also ends here.
    if (control_.cancelled()) {
        // Given up at any point: the tester sees that, not a late answer.
        utf8 = errorDocument(CallCancelled::text()).toUtf8();
        // Drops whatever the given-up call had left, including its documents and display failure.
        // The envelopes are filled in further down and so survive.
        outcome_ = SendOutcome{};
        outcome_.callFailed = true;
        outcome_.failureMessage = CallCancelled::text();
        outcome_.cancelled = true;
        if (writesFiles_) {
            // Shown as any answer: the cancellation of the call no longer applies to that.
            CallControl unstoppable;
            CallScope showing(unstoppable);
            // display() empties its argument once it is parsed; the copy leaves utf8 intact if
            // "tmp.xml" is not written.
            QByteArray shownText = utf8;
            display(shownText);
            if (outcome_.answerWritten)
                utf8 = std::move(shownText);
        }
    }
    outcome_.answer = std::move(utf8);
    outcome_.requestEnvelope = control_.requestEnvelope;
    outcome_.responseEnvelope = control_.responseEnvelope;
    // The callback refers to lastReport, a local of this method, and must not outlive it.
    control_.onReceived = nullptr;
}

QByteArray SendCall::writtenAnswer() const {
    QFile file((outputFolder_.isEmpty() ? cacheFolder() : outputFolder_) + QStringLiteral("tmp.xml"));
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError)
            return bytes;
    }
    return outcome_.document.toBytes(); // what was written, made again
}

} // namespace qev::service
