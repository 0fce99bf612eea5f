// The main window frmMain: its controls (WindowView), the default transport rioRequest, the three XML
// documents, the call in progress (CallController) and the free-text file (FreeTextFile). It is the
// one seam its add-ons reach it through.
#pragma once

#include "app/FreeTextFile.h"
#include "app/WindowView.h"
#include "platform/soap/HttpRio.h"
#include "platform/xml/XmlDocument.h"
#include "seam/HookList.h"
#include "seam/WindowSeam.h"
#include "service/Call.h"
#include "service/CallRecord.h"
#include "service/CallTransport.h"
#include "settings/CallSettings.h"
#include "variables/SecretMask.h"

#include <QMainWindow>
#include <chrono>
#include <functional>
#include <memory>

class QIODevice;

namespace qev::http {
class HttpClient;
}

namespace qev::app {

class CallController;

class MainWindow : public QMainWindow, public seam::WindowSeam {
    Q_OBJECT
public:
    static QString defaultServerAddress() { return settings::defaultServerAddress(); }
    static QString caption() { return QStringLiteral("QEV Dazive Tester"); }
    static QString requestFileFilter() { return FreeTextFile::fileFilter(); }
    static constexpr int kMinRequestHeight = WindowView::kMinRequestHeight;

    explicit MainWindow(QWidget* parent = nullptr);
    // Hides the window and runs formDestroy() while every control still holds its value.
    ~MainWindow() override;

    // --- The window's own composition (the settings attachment fills these) --------------------
    // Run by formCreate() / formDestroy(): the settings file.
    std::function<void()> loadSettings;
    std::function<void()> saveSettings;
    // "Schema ..." pressed.
    std::function<void()> btnOpenSchemaClick;
    // The request text of a generated request tab, asked when such a tab is the active page.
    std::function<QString()> buildRequestText;
    // The per-call invocation object of a click made while "SSL podpora" is ticked; destroyed at
    // the end of that click. The window sets makeSslTransport(); tests may put another in.
    using SslTransportFactory = std::function<std::unique_ptr<service::CallTransport>()>;
    SslTransportFactory createSslTransport;

    // --- Handlers ------------------------------------------------------------------------------
    // Errors of the settings load are reported; the window opens all the same.
    void formCreate();
    void formDestroy();
    void btnRequestClick();
    // Sends what `text` makes (after the preparations and the checks) with the set-up; `tab` is the
    // generated request tab it was assembled on, null for any other.
    void startCall(service::CallSetup setup, std::function<QString()> text, QWidget* tab);
    void btnOpenRequestClick();
    void btnSaveClick();
    void rioRequestBeforeExecute(const QString& methodName, const QString& soapRequest);
    void rioRequestAfterExecute(const QString& methodName, QIODevice& soapResponse);
    // The per-call client of "SSL podpora" has connected: each read of the answer waits 14 s at most.
    void httpClientOnConnected(http::HttpClient& sender);

    // The request text of the active request page.
    QString requestText();
    // The name a record gives the active request page: "Poljubno", or a generated page's request type.
    QString requestPageName() const;

    // --- The call in progress ------------------------------------------------------------------
    // A call runs off the window's thread from the click of "Pošlji" until its answer is shown.
    bool callRunning() const;
    // Esc and the status bar's "Prekliči": the call ends at once with the cancel error document.
    void cancelCall();
    // Closing: gives the call up and waits at most `limit` for its thread. False: the thread is still
    // inside a step no library lets us stop (parsing or rendering a huge answer); the call is then
    // left to it, formDestroy() saves without waiting, and the process should end without it.
    bool giveUpCall(std::chrono::milliseconds limit);

    // --- The window's own values ---------------------------------------------------------------
    QString stylesheetPath() const { return stylesheetPath_; }
    void setStylesheetPath(const QString& path) { stylesheetPath_ = path; }
    // odRequest: the remembered free-text folder. odSchema: the remembered request schema.
    DialogMemory& odRequest() { return freeText_->dialog(); }
    DialogMemory& odSchema() { return odSchema_; }
    // Height of pcRequest, moved by the splitter; never below kMinRequestHeight.
    int requestHeight() const;
    void setRequestHeight(int height);

    xml::XmlDocument& xdResponse() { return xdResponse_; }
    xml::XmlDocument& xdXSL() { return xdXSL_; }
    xml::XmlDocument& xdRequest() { return xdRequest_; }
    soap::HttpRio& rioRequest() { return *rioRequest_; }

    // The request schema loaded by the settings attachment; the add-ons are told.
    void setRequestSchema(std::shared_ptr<const schema::Schema> schema);
    // Options the settings file keeps for the add-ons, read and written by the settings attachment.
    std::vector<seam::StoredOptions> storedOptions() const { return storedOptions_.hooks(); }

    // --- The seam of the add-ons ---------------------------------------------------------------
    std::unique_ptr<seam::AddedPage> addPage(const QString& caption, const QStringList& after,
                                             PageFactory make) override;
    void sayNotice(const QString& text) override;
    seam::Registration addStatusWidget(QWidget* widget) override;
    seam::Registration addTargetWidget(QWidget* widget) override;
    void showWindow(QWidget* window) override;
    seam::CallTarget callTarget() const override;
    void setCallAddress(const QString& address) override;
    std::shared_ptr<const schema::Schema> requestSchema() const override { return requestSchema_; }
    QList<QWidget*> requestTabs() const override;
    void showCall(const seam::ShownCall& call) override;
    void findInAnswer(const QString& text, int occurrence) override;
    void setRequestText(const QString& text) override;
    bool sendRequest(const seam::ResentRequest& request) override;
    seam::Registration addRequestCheck(seam::RequestCheck check) override;
    seam::Registration addRequestPreparation(seam::RequestPreparation preparation) override;
    seam::Registration addSecretSource(seam::SecretSource source) override;
    seam::Registration addCallPreparation(seam::CallPreparation preparation) override;
    seam::Registration addStoredOptions(seam::StoredOptions options) override;
    seam::WindowEvents& events() override { return *events_; }

signals:
    // The answer of the call (or its error document) has been shown; then events() tells the
    // record of that call.
    void callFinished();

protected:
    // Enter that no control wanted presses the default button "Pošlji".
    void keyPressEvent(QKeyEvent* event) override;
    // Closing gives up a call in progress.
    void closeEvent(QCloseEvent* event) override;

private:
    friend class SettingsAttachment; // the window's own settings reach its controls
    WindowView& view() { return *view_; }

    void wireHandlers();
    // The window's envelope handlers, for both transports.
    service::EnvelopeHooks envelopeHooks();
    // The per-call transport of "SSL podpora": the Nx invocation object with the TLS handler.
    std::unique_ptr<service::CallTransport> makeSslTransport();
    void callEnded(service::CallResult& result);
    // Runs f on the window's thread: at once when called there, else queued in order.
    void onWindowThread(std::function<void()> f);

    std::unique_ptr<WindowView> view_;
    std::unique_ptr<FreeTextFile> freeText_;
    CallController* call_;       // child of this window
    seam::WindowEvents* events_; // child of this window

    soap::HttpRio* rioRequest_; // child of this window
    xml::XmlDocument xdResponse_;
    xml::XmlDocument xdXSL_;
    xml::XmlDocument xdRequest_;

    QString stylesheetPath_;
    DialogMemory odSchema_;
    std::shared_ptr<const schema::Schema> requestSchema_;
    seam::HookList<seam::RequestCheck> requestChecks_;
    seam::HookList<seam::RequestPreparation> requestPreparations_;
    seam::HookList<seam::SecretSource> secretSources_;
    seam::HookList<seam::CallPreparation> callPreparations_;
    // The secrets of the call under way, hidden in the envelopes the views show (window's thread).
    variables::SecretMask shownMask_;
    seam::HookList<seam::StoredOptions> storedOptions_;
    bool destroyed_ = false;
};

} // namespace qev::app
