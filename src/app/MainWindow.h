// The main window frmMain: every control of the client, the default transport rioRequest, the three
// XML documents, and the handlers of "Pošlji", "Open" and "Save".
#pragma once

#include "platform/core/TextEncoding.h"
#include "platform/soap/HttpRio.h"
#include "platform/work/BackgroundWork.h"
#include "platform/xml/XmlDocument.h"
#include "service/Call.h"
#include "service/CallRecord.h"
#include "service/CallTransport.h"
#include "service/ResponseDisplay.h"
#include "settings/CallSettings.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <chrono>
#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QIODevice;
class QLineEdit;
class QPushButton;
class QLabel;
class QStatusBar;
class QTimer;
class QToolButton;

namespace qev::http {
class HttpClient;
}

namespace qev::ui {
class BrowserView;
class LargeTextView;
class Memo;
class PageControl;
class Splitter;
} // namespace qev::ui

namespace qev::app {

// What a file dialog of the window remembers between two uses.
struct DialogMemory {
    QString folder;   // starting folder, ending with the path separator when set by the window
    QString fileName; // preset file name
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static QString defaultServerAddress() { return settings::defaultServerAddress(); }
    static QString caption() { return QStringLiteral("QEV Dazive Tester"); }
    static QString requestFileFilter() { return QStringLiteral("XML file (*.xml)|*.xml|Any file (*.*)|*.*"); }
    static constexpr int kMinRequestHeight = 110;

    explicit MainWindow(QWidget* parent = nullptr);
    // Hides the window and runs formDestroy() while every control still holds its value.
    ~MainWindow() override;

    // --- Seams that other areas fill -------------------------------------------------------
    // Run by formCreate() / formDestroy(): the settings file.
    std::function<void()> loadSettings;
    std::function<void()> saveSettings;
    // "Schema ..." pressed.
    std::function<void()> btnOpenSchemaClick;
    // The request text of a generated request tab, asked when such a tab is the active page.
    std::function<QString()> buildRequestText;
    // Asked at each press of "Pošlji" with the request text before anything changes; false holds the
    // request back (nothing is sent, no view changes). A request that cannot be made is not asked
    // about: its call ends in the error document as ever.
    std::function<bool(const QString& requestText)> approveRequest;
    // The per-call invocation object of a click made while "SSL podpora" is ticked; destroyed at
    // the end of that click. The window sets makeSslTransport(); tests may put another in.
    using SslTransportFactory = std::function<std::unique_ptr<service::CallTransport>()>;
    SslTransportFactory createSslTransport;

    // --- Handlers ------------------------------------------------------------------------------
    // Errors of the settings load are reported; the window opens all the same.
    void formCreate();
    void formDestroy();
    void btnRequestClick();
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
    bool callRunning() const { return call_ != nullptr; }
    // Esc and the status bar's "Prekliči": the call ends at once with the cancel error document.
    void cancelCall();
    // Closing: gives the call up and waits at most `limit` for its thread. False: the thread is still
    // inside a step no library lets us stop (parsing or rendering a huge answer); the call is then
    // left to it, formDestroy() saves without waiting, and the process should end without it.
    bool giveUpCall(std::chrono::milliseconds limit);
    QToolButton* btnCancel() const { return btnCancel_; }
    QLabel* callStatus() const { return callStatus_; }

    // --- The window's own values ---------------------------------------------------------------
    QString stylesheetPath() const { return stylesheetPath_; }
    void setStylesheetPath(const QString& path) { stylesheetPath_ = path; }
    // odRequest: the remembered free-text folder. odSchema: the remembered request schema.
    DialogMemory& odRequest() { return odRequest_; }
    DialogMemory& odSchema() { return odSchema_; }
    // Height of pcRequest, moved by the splitter; never below kMinRequestHeight.
    int requestHeight() const;
    void setRequestHeight(int height);

    xml::XmlDocument& xdResponse() { return xdResponse_; }
    xml::XmlDocument& xdXSL() { return xdXSL_; }
    xml::XmlDocument& xdRequest() { return xdRequest_; }
    soap::HttpRio& rioRequest() { return *rioRequest_; }

    // --- Controls ------------------------------------------------------------------------------
    QFrame* panel1() const { return panel1_; }
    QLineEdit* eServer() const { return eServer_; }
    QPushButton* btnOpenSchema() const { return btnOpenSchema_; }
    QPushButton* btnRequest() const { return btnRequest_; }
    QCheckBox* cbCopyRequest() const { return cbCopyRequest_; }
    QCheckBox* cbUTF8enc() const { return cbUTF8enc_; }
    QCheckBox* cbSSL() const { return cbSSL_; }
    QStatusBar* statusBar1() const { return statusBar1_; }
    QFrame* panel2() const { return panel2_; }
    QFrame* panel3() const { return panel3_; }
    QFrame* panel4() const { return panel4_; }
    ui::PageControl* pcRequest() const { return pcRequest_; }
    QWidget* tsCustom() const { return tsCustom_; }
    ui::Memo* mCustom() const { return mCustom_; }
    QPushButton* btnOpenRequest() const { return btnOpenRequest_; }
    QPushButton* btnSave() const { return btnSave_; }
    ui::Splitter* spMain() const { return spMain_; }
    ui::PageControl* pcResponse() const { return pcResponse_; }
    QWidget* tsXML() const { return tsXML_; }
    ui::BrowserView* wbXML() const { return wbXML_; }
    QWidget* tsHTML() const { return tsHTML_; }
    ui::BrowserView* wbHTML() const { return wbHTML_; }
    QWidget* tabSheet1() const { return tabSheet1_; }
    ui::LargeTextView* memoResponse() const { return memoResponse_; }
    QWidget* tabSheet2() const { return tabSheet2_; }
    ui::LargeTextView* memoRequest() const { return memoRequest_; }

signals:
    // The answer of the call (or its error document) has been shown.
    void callFinished();
    // Then the record of that call, whatever its end.
    void callRecorded(const service::CallRecord& record);

protected:
    // Enter that no control wanted presses the default button "Pošlji".
    void keyPressEvent(QKeyEvent* event) override;
    // Closing gives up a call in progress.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTopBar();
    void buildRequestPages();
    void buildResponsePages();
    void wireHandlers();
    // The window's envelope handlers, for both transports.
    service::EnvelopeHooks envelopeHooks();
    // The per-call transport of "SSL podpora": the Nx invocation object with the TLS handler.
    std::unique_ptr<service::CallTransport> makeSslTransport();
    void buildCallControls();
    void callEnded(service::CallResult result);
    void showCallProgress();
    // Runs f on the window's thread: at once when called there, else queued in order.
    void onWindowThread(std::function<void()> f);

    QFrame* panel1_;
    QLineEdit* eServer_;
    QPushButton* btnOpenSchema_;
    QPushButton* btnRequest_;
    QCheckBox* cbCopyRequest_;
    QCheckBox* cbUTF8enc_;
    QCheckBox* cbSSL_;
    QStatusBar* statusBar1_;
    QFrame* panel2_;
    QFrame* panel3_;
    QFrame* panel4_;
    ui::Splitter* spMain_;
    ui::PageControl* pcRequest_;
    QWidget* tsCustom_;
    ui::Memo* mCustom_;
    QPushButton* btnOpenRequest_;
    QPushButton* btnSave_;
    ui::PageControl* pcResponse_;
    QWidget* tsXML_;
    ui::BrowserView* wbXML_;
    QWidget* tsHTML_;
    ui::BrowserView* wbHTML_;
    QWidget* tabSheet1_;
    ui::LargeTextView* memoResponse_;
    QWidget* tabSheet2_;
    ui::LargeTextView* memoRequest_;

    soap::HttpRio* rioRequest_; // child of this window
    xml::XmlDocument xdResponse_;
    xml::XmlDocument xdXSL_;
    xml::XmlDocument xdRequest_;

    // The call in progress with the transport it runs over, and the thread it runs on.
    std::unique_ptr<service::Call> call_;
    work::BackgroundWork callWork_{this};
    QString callAddress_;
    QElapsedTimer callClock_;
    QTimer* callTicker_ = nullptr;
    QLabel* callStatus_ = nullptr;
    QToolButton* btnCancel_ = nullptr;

    QString stylesheetPath_;
    DialogMemory odRequest_;
    DialogMemory odSchema_;
    // How the last request file opened with "Open" was encoded; "Save" writes in it.
    text::FileEncoding requestFileEncoding_;
    bool destroyed_ = false;
    bool callLeft_ = false; // given up at close and still inside a step that cannot be stopped
};

} // namespace qev::app
