/*
 * Connects the window's widgets, its single call in progress and the hooks that other parts
 * register. A press on the request button or sendRequest() leads to startCall(), which gathers the
 * setup, secrets and request text, then gives the call to the controller. While the call runs, the
 * transport hooks bring both envelopes back to the window's thread for display. callEnded() then
 * shows the result, tells the listeners and rethrows a failure. Tearing down ends the call's
 * thread before the settings are saved.
 */
#include "app/MainWindow.h"

#include "app/CallController.h"
#include "app/ExceptionReport.h"
#include "app/ResponsePageSlot.h"
#include "app/WindowKeyboard.h"
#include "editor/ControlNames.h"
#include "platform/core/ClientFiles.h"
#include "platform/core/SpillBuffer.h"
#include "platform/ui/BrowserView.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/Memo.h"
#include "platform/ui/NamedWidget.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Splitter.h"
#include "service/NxTransportSetup.h"
#include "service/ResponseDisplay.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>

#include <optional>

namespace qev::app {
namespace {

// The request text is 8-bit text of the locale's character set, widened for the call.
QString asLocal8BitText(const QString& text) {
    // Characters that the locale's character set lacks do not survive this round trip; under
    // UTF-8, valid text comes back unchanged.
    return QString::fromLocal8Bit(text.toLocal8Bit());
}

} // namespace

// The view is built first because the free-text file and the call controller keep references into
// it.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), view_(std::make_unique<WindowView>(*this)) {
    setWindowTitle(caption());
    freeText_ = std::make_unique<FreeTextFile>(*view_->mCustom);
    call_ = new CallController(*view_, *this, [this](service::CallResult& result) { callEnded(result); });
    events_ = new seam::WindowEvents(this);
    rioRequest_ = ui::named(service::createDefaultTransport(this, envelopeHooks()), "rioRequest");
    stylesheetPath_ = defaultStylesheetPath();
    odSchema_.folder = documentsFolder();
    wireHandlers();
    new WindowKeyboard(*this, *view_);
}

MainWindow::~MainWindow() {
    // The call's thread uses the window's invocation object: it ends first.
    delete call_;
    // With the pointer null, the call functions and formDestroy() skip the controller that was
    // just deleted.
    call_ = nullptr;
    // If formDestroy() has already run, the settings were saved then and are not saved a second
    // time.
    if (!destroyed_) {
        hide();
        formDestroy();
    }
}

void MainWindow::wireHandlers() {
    connect(view_->btnRequest, &QPushButton::clicked, this, [this] {
        // Sent on each press, even one that btnRequestClick() then ignores because a call is
        // running.
        emit events_->sendPressed();
        guarded([this] { btnRequestClick(); });
    });
    connect(view_->btnOpenRequest, &QPushButton::clicked, this,
            [this] { guarded([this] { btnOpenRequestClick(); }); });
    connect(view_->btnSave, &QPushButton::clicked, this, [this] { guarded([this] { btnSaveClick(); }); });
    connect(view_->btnOpenSchema, &QPushButton::clicked, this, [this] {
        guarded([this] {
            // The handler is looked up at the press, so it may be assigned after the wiring; while
            // it is unset the button does nothing.
            if (btnOpenSchemaClick)
                btnOpenSchemaClick();
        });
    });
    // This is the default maker. startCall() asks for it by name when an SSL transport is needed,
    // so it can be replaced until then.
    createSslTransport = [this] {
        return makeSslTransport();
    };
}

// The hooks hold a bare pointer to the window, so the window has to outlive each transport that
// received them.
service::EnvelopeHooks MainWindow::envelopeHooks() {
    return {[this](const QString& methodName, const QString& soapRequest) {
                rioRequestBeforeExecute(methodName, soapRequest);
            },
            [this](const QString& methodName, QIODevice& soapResponse) {
                rioRequestAfterExecute(methodName, soapResponse);
            }};
}

std::unique_ptr<service::CallTransport> MainWindow::makeSslTransport() {
    return service::makeSslCallTransport(this, envelopeHooks(),
                                         [this](http::HttpClient& sender) { httpClientOnConnected(sender); });
}

void MainWindow::httpClientOnConnected(http::HttpClient& sender) {
    service::httpClientOnConnected(sender);
}

void MainWindow::formCreate() {
    guarded([this] {
        if (loadSettings)
            loadSettings();
    });
}

bool MainWindow::callRunning() const {
    return call_ && call_->running();
}

void MainWindow::cancelCall() {
    if (call_)
        call_->cancel();
}

// True means that no call is left running, which includes the case without a controller. False
// means the limit passed while the thread was still busy.
bool MainWindow::giveUpCall(std::chrono::milliseconds limit) {
    return !call_ || call_->giveUp(limit);
}

void MainWindow::formDestroy() {
    // Set before anything else, so that the destructor does not repeat this work.
    destroyed_ = true;
    // Closing gives the call up; its thread ends before the settings are saved.
    if (call_)
        call_->endForClose();
    guarded([this] {
        if (saveSettings)
            saveSettings();
    });
}

int MainWindow::requestHeight() const {
    return view_->spMain->firstPaneSize();
}

void MainWindow::setRequestHeight(int height) {
    // A height below kMinRequestHeight is raised to it; there is no upper limit here.
    view_->spMain->setFirstPaneSize(std::max(height, kMinRequestHeight));
}

// No active page gives a null string, page 0 gives the free text, and any later page needs
// buildRequestText. If that is unset, the exception names the page by its tab text.
QString MainWindow::requestText() {
    const int index = view_->pcRequest->activePageIndex();
    if (index < 0)
        return {};
    if (index == 0)
        return asLocal8BitText(view_->mCustom->text());
    if (!buildRequestText)
        throw Exception(QStringLiteral("No request can be assembled on the page %1")
                            .arg(view_->pcRequest->tabText(index)));
    return asLocal8BitText(buildRequestText());
}

QString MainWindow::requestPageName() const {
    const int index = view_->pcRequest->activePageIndex();
    if (index < 0)
        return {};
    if (index == 0)
        return service::freeTextPageName();
    QString name = view_->pcRequest->widget(index)->objectName();
    // The prefix is cut only where it is present; an object name without it is used whole.
    if (name.startsWith(editor::RequestTabPrefix))
        name.remove(0, editor::RequestTabPrefix.size());
    return name;
}

// Address, SSL choice and page name are read now, while the text is passed as a function for
// startCall() to evaluate later. A failing text can thus still end as the error document of the
// call.
void MainWindow::btnRequestClick() {
    if (callRunning())
        return; // one call at a time: a second press starts nothing
    // Set up outside the guard of the call: a failure here is shown as an error and changes no view.
    service::CallSetup setup;
    setup.address = view_->eServer->text();
    setup.ssl = view_->cbSSL->isChecked();
    setup.page = requestPageName();
    const int index = view_->pcRequest->activePageIndex();
    // The tab goes along only for pages after the first. The free-text page (0) and no page (-1)
    // both give null.
    startCall(
        std::move(setup), [this] { return requestText(); },
        index > 0 ? view_->pcRequest->widget(index) : nullptr);
}

// False only while another call runs. True means that the request was taken up: a check that
// refuses it, or an exception shown by guarded(), still gives true.
bool MainWindow::sendRequest(const seam::ResentRequest& request) {
    if (callRunning())
        return false;
    service::CallSetup setup;
    setup.address = request.address;
    setup.ssl = request.ssl;
    setup.page = request.page;
    guarded([&] {
        startCall(
            std::move(setup), [text = request.text] { return text; }, nullptr);
    });
    return true;
}

void MainWindow::startCall(service::CallSetup setup, std::function<QString()> text, QWidget* tab) {
    // These hooks run first, so they see the setup before the registered secrets, the stylesheet
    // path and the file flag are filled in.
    for (const seam::CallPreparation& prepare : callPreparations_.hooks())
        prepare(setup);
    for (const seam::SecretSource& source : secretSources_.hooks())
        setup.secrets << source();
    // Has to be ready before the call starts, since the envelope hooks use it to hide the secrets
    // in what they show.
    shownMask_ = variables::SecretMask(setup.secrets);
    setup.stylesheetPath = stylesheetPath_;
    setup.writesFiles = true;
    service::CallTransports transports;
    transports.kept = rioRequest_;
    // The SSL transport is made only when the call asks for one; a missing maker then fails inside
    // the call.
    transports.makeSsl = [this] {
        if (!createSslTransport)
            throw Exception(QStringLiteral("The SSL transport is not available in this build"));
        return createSslTransport();
    };
    // A copy, so the call works with the hooks registered at its start, whatever is added or
    // removed while it runs.
    const std::vector<seam::RequestPreparation> preparations = requestPreparations_.hooks();
    std::function<QString()> request = [text = std::move(text), preparations] {
        QString made = text();
        // Each preparation receives the result of the one before: with f and g registered in that
        // order, the text becomes g(f(text)).
        for (const seam::RequestPreparation& prepare : preparations)
            made = prepare(made);
        return made;
    };
    // Checks need the finished text, so it is made here, ahead of the call. Without checks it is
    // made only once, when the call is prepared.
    if (!requestChecks_.empty()) {
        std::optional<QString> made;
        try {
            made = request();
        } catch (const std::exception&) {
            // Fails again in the call, which shows it as the error document.
        }
        if (made) {
            const seam::OutgoingRequest outgoing{*made, tab};
            // The first check that refuses ends the attempt: later checks are not asked, no call
            // is started, and both envelope views keep their content.
            for (const seam::RequestCheck& check : requestChecks_.hooks())
                if (!check(outgoing))
                    return;
            // Reusing the text ensures that exactly what was checked is sent, and that the
            // preparations do not run twice.
            request = [made = *made] {
                return made;
            };
        }
    }
    auto call = std::make_unique<service::Call>(setup, transports);
    // Each send starts with both envelopes empty: what shows there belongs to this call.
    view_->memoRequest->setText(QString());
    view_->memoResponse->setText(QString());
    // The last answer is held until the next click: a large one is let go before the next is read in
    // beside it.
    xdResponse_ = xml::XmlDocument();
    // The setup was not moved into the call above, because its address is still needed here for
    // the status line.
    call_->start(std::move(call), setup.address, request);
}

// Runs on the window's thread after the controller has let its call go, so callRunning() is
// already false and a listener may start the next call.
void MainWindow::callEnded(service::CallResult& outcome) {
    const service::CallRecord record = std::move(outcome.record);
    if (!outcome.document.isNull())
        xdResponse_ = std::move(outcome.document);
    // When no answer was written, the browser view keeps the page it had.
    if (outcome.answerWritten)
        view_->wbXML->showUrl(QUrl::fromLocalFile(service::ResponseDisplay::answerFile()));
    // A call without a stylesheet leaves the previous one in place, unlike the answer document,
    // which startCall() has emptied.
    if (!outcome.stylesheet.isNull())
        xdXSL_ = std::move(outcome.stylesheet);
    if (outcome.renderingWritten)
        view_->wbHTML->showUrl(QUrl::fromLocalFile(service::ResponseDisplay::renderingFile()));
    emit callFinished();
    emit events_->callRecorded(record);
    // Comes last, so that listeners hear of a failed call too. The controller runs this function
    // under guarded(), which shows the message.
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
}

// The transport hooks go through here because they may run on the call's thread, where widgets
// must not be touched. Since f may run after its caller has returned, it has to capture local
// values by copy.
void MainWindow::onWindowThread(std::function<void()> f) {
    // At once when called there, else queued in order.
    QMetaObject::invokeMethod(this, std::move(f), Qt::AutoConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Only asks the call to stop and does not wait; formDestroy() does the waiting.
    cancelCall();
    QMainWindow::closeEvent(event);
}

void MainWindow::rioRequestBeforeExecute(const QString& /*methodName*/, const QString& soapRequest) {
    // The masking also happens on the window's thread, where startCall() sets the mask, so the
    // mask needs no lock.
    onWindowThread([this, soapRequest] { view_->memoRequest->setText(shownMask_.mask(soapRequest)); });
}

void MainWindow::rioRequestAfterExecute(const QString& /*methodName*/, QIODevice& soapResponse) {
    // The body as it is held, without a copy: its bytes in memory or a map of its file.
    SharedBytes body;
    if (auto* spilled = qobject_cast<SpillBuffer*>(&soapResponse)) {
        body = spilled->shared();
    } else {
        // Reading starts at the current position, so a device that was already read from would
        // otherwise give only its remainder.
        soapResponse.seek(0);
        body = soapResponse.readAll();
    }
    // Rewound so that the next reader gets the whole body again.
    soapResponse.seek(0);
    onWindowThread([this, body] {
        // Always the default transport's node, whichever transport answered: from the first answer
        // of the run on, its requests declare UTF-8.
        rioRequest_->httpWebNode().setUseUtf8InHeader(true);
        // The view shares the bytes (the locale's character set is UTF-8): no copy, no string, unless
        // secrets are to be hidden in them.
        view_->memoResponse->setBytes(
            shownMask_.isEmpty() ? body : SharedBytes(shownMask_.mask(body.view().toByteArray())));
    });
}

void MainWindow::btnOpenRequestClick() {
    freeText_->open();
}

void MainWindow::btnSaveClick() {
    freeText_->save();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused push button takes Enter itself; anything else that let it through (single-line
        // edits, check boxes, lists) hands it to the default button.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* target = focused ? focused : view_->btnRequest;
        // A disabled or hidden button is not clicked, yet the key still counts as handled and goes
        // no further.
        if (target->isEnabled() && !target->isHidden())
            target->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::setRequestSchema(std::shared_ptr<const schema::Schema> schema) {
    // Stored before the signal, so that listeners already find the new schema.
    requestSchema_ = std::move(schema);
    emit events_->requestSchemaLoaded();
}

std::unique_ptr<seam::AddedPage> MainWindow::addPage(const QString& caption, const QStringList& after,
                                                     PageFactory make) {
    return std::make_unique<ResponsePageSlot>(*view_->pcResponse, caption, after, std::move(make));
}

void MainWindow::sayNotice(const QString& text) {
    if (text.isEmpty())
        view_->statusBar1->clearMessage();
    else
        view_->statusBar1->showMessage(text);
}

seam::Registration MainWindow::addStatusWidget(QWidget* widget) {
    view_->statusBar1->addPermanentWidget(widget);
    // The QPointer covers a widget that the window has deleted first: it is null then, and
    // deleting null does nothing. addTargetWidget() relies on the same.
    return seam::Registration([widget = QPointer<QWidget>(widget)] { delete widget.data(); });
}

seam::Registration MainWindow::addTargetWidget(QWidget* widget) {
    view_->addToTopBar(widget);
    return seam::Registration([widget = QPointer<QWidget>(widget)] { delete widget.data(); });
}

void MainWindow::showWindow(QWidget* window) {
    // The window belongs to this one and is destroyed with it, but stays a separate top-level
    // window. setParent() hides a widget, so show() has to follow.
    window->setParent(this, Qt::Window);
    window->show();
}

seam::CallTarget MainWindow::callTarget() const {
    return {view_->eServer->text(), view_->cbSSL->isChecked(), stylesheetPath_};
}

void MainWindow::setCallAddress(const QString& address) {
    view_->eServer->setText(address);
}

QList<QWidget*> MainWindow::requestTabs() const {
    QList<QWidget*> tabs;
    // Starts at 1 because page 0 is the free text: four pages give the tabs 1, 2 and 3.
    for (int i = 1; i < view_->pcRequest->count(); ++i)
        tabs << view_->pcRequest->widget(i);
    return tabs;
}

void MainWindow::showCall(const seam::ShownCall& call) {
    view_->memoRequest->setBytes(call.requestEnvelope);
    view_->memoResponse->setBytes(call.responseEnvelope);
    // An invalid address means there is nothing to show, and that view keeps its page.
    if (call.xml.isValid())
        view_->wbXML->showUrl(call.xml);
    if (call.html.isValid())
        view_->wbHTML->showUrl(call.html);
}

void MainWindow::findInAnswer(const QString& text, int occurrence) {
    view_->pcResponse->setCurrentWidget(view_->tsXML);
    // An occurrence of 0 or less only brings the page to the front.
    if (occurrence > 0)
        view_->wbXML->find(text, occurrence);
}

void MainWindow::setRequestText(const QString& text) {
    view_->mCustom->setText(text);
    // Page 0 is brought forward because requestText() reads the free text only while that page is
    // active.
    view_->pcRequest->setActivePageIndex(0);
}

// While at least one check is registered, startCall() makes the request text before it starts the
// call.
seam::Registration MainWindow::addRequestCheck(seam::RequestCheck check) {
    return requestChecks_.add(std::move(check));
}

seam::Registration MainWindow::addRequestPreparation(seam::RequestPreparation preparation) {
    return requestPreparations_.add(std::move(preparation));
}

seam::Registration MainWindow::addSecretSource(seam::SecretSource source) {
    return secretSources_.add(std::move(source));
}

seam::Registration MainWindow::addCallPreparation(seam::CallPreparation preparation) {
    return callPreparations_.add(std::move(preparation));
}

seam::Registration MainWindow::addStoredOptions(seam::StoredOptions options) {
    return storedOptions_.add(std::move(options));
}

} // namespace qev::app
