#include "app/MainWindow.h"

#include "app/ExceptionReport.h"
#include "editor/ControlNames.h"
#include "platform/core/ClientFiles.h"
#include "platform/core/Prompter.h"
#include "platform/core/SpillBuffer.h"
#include "platform/core/TextEncoding.h"
#include "platform/ini/FileReplacer.h"
#include "platform/ui/BrowserView.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/Memo.h"
#include "platform/ui/NamedWidget.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Splitter.h"
#include "service/NxTransportSetup.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <optional>

namespace qev::app {
namespace {

using ui::named;

QFrame* panel(QWidget* parent, const char* name) {
    auto* frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

QWidget* fillingPage(QWidget* content, const char* name) {
    auto* page = named(new QWidget, name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return page;
}

// The folder of a chosen file, ending with the path separator.
QString folderOf(const QString& file) {
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The request text is 8-bit text of the locale's character set, widened for the call.
QString asLocal8BitText(const QString& text) {
    return QString::fromLocal8Bit(text.toLocal8Bit());
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(caption());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);
    move(58, 35);
    resize(950, 700);

    auto* central = named(new QWidget(this), "qev_client_area");
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCentralWidget(central);

    panel1_ = panel(central, "Panel1");
    panel1_->setFixedHeight(45);
    outer->addWidget(panel1_);
    buildTopBar();

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    outer->addLayout(middle, 1);
    panel2_ = panel(central, "Panel2");
    panel2_->setFixedWidth(10);
    panel4_ = panel(central, "Panel4");
    panel3_ = panel(central, "Panel3");
    panel3_->setFixedWidth(10);
    middle->addWidget(panel2_);
    middle->addWidget(panel4_, 1);
    middle->addWidget(panel3_);

    statusBar1_ = named(new QStatusBar(this), "StatusBar1");
    statusBar1_->setFixedHeight(19);
    setStatusBar(statusBar1_);

    auto* panel4Layout = new QVBoxLayout(panel4_);
    panel4Layout->setContentsMargins(0, 0, 0, 0);
    spMain_ = named(new ui::Splitter(Qt::Vertical, panel4_), "spMain");
    spMain_->setHandleWidth(5);
    spMain_->setMinPaneSize(kMinRequestHeight);
    panel4Layout->addWidget(spMain_);
    buildRequestPages();
    buildResponsePages();
    buildCallControls();
    spMain_->addWidget(pcRequest_);
    spMain_->addWidget(pcResponse_);
    spMain_->setStretchFactor(0, 0);
    spMain_->setStretchFactor(1, 1);
    spMain_->setFirstPaneSize(250);

    rioRequest_ = named(service::createDefaultTransport(this, envelopeHooks()), "rioRequest");

    stylesheetPath_ = defaultStylesheetPath();
    odRequest_.folder = documentsFolder();
    odSchema_.folder = documentsFolder();

    wireHandlers();
}

MainWindow::~MainWindow() {
    // The call's thread uses the window's invocation object: it ends first.
    callWork_.stop();
    callWork_.waitUntilIdle();
    call_.reset();
    if (!destroyed_) {
        hide();
        formDestroy();
    }
}

void MainWindow::buildTopBar() {
    // Created in tab order.
    eServer_ = named(new QLineEdit(defaultServerAddress(), panel1_), "eServer");
    eServer_->setGeometry(109, 11, 224, 22);
    eServer_->setMaxLength(std::numeric_limits<int>::max()); // Qt cuts at 32767 otherwise
    btnOpenSchema_ = named(new QPushButton(QStringLiteral("Schema ..."), panel1_), "btnOpenSchema");
    btnOpenSchema_->setGeometry(10, 10, 75, 25);
    btnRequest_ = named(new QPushButton(QStringLiteral("Pošlji"), panel1_), "btnRequest");
    btnRequest_->setGeometry(353, 10, 75, 25);
    cbCopyRequest_ = named(new QCheckBox(QStringLiteral("Shrani v Poljubno"), panel1_), "cbCopyRequest");
    cbCopyRequest_->setGeometry(450, 14, 113, 17);
    cbUTF8enc_ = named(new QCheckBox(QStringLiteral("UTF8 Encoding"), panel1_), "cbUTF8enc");
    cbUTF8enc_->setGeometry(580, 14, 97, 17);
    cbUTF8enc_->setChecked(true);
    cbSSL_ = named(new QCheckBox(QStringLiteral("SSL podpora"), panel1_), "cbSSL");
    cbSSL_->setGeometry(710, 14, 97, 17);
}

void MainWindow::buildRequestPages() {
    pcRequest_ = named(new ui::PageControl, "pcRequest");
    pcRequest_->setMinimumHeight(kMinRequestHeight);
    // Qt's tab bar keeps one row: tabs that do not fit scroll instead of wrapping.
    pcRequest_->setUsesScrollButtons(true);
    pcRequest_->setElideMode(Qt::ElideNone);

    tsCustom_ = named(new QWidget, "tsCustom");
    mCustom_ = named(new ui::Memo(tsCustom_), "mCustom");
    mCustom_->setGeometry(20, 40, 298, 142);
    mCustom_->setWordWrap(false);
    mCustom_->setScrollBars(ui::Memo::ScrollBars::Both);
    btnOpenRequest_ = named(new QPushButton(QStringLiteral("Open"), tsCustom_), "btnOpenRequest");
    btnOpenRequest_->setGeometry(20, 7, 75, 25);
    btnSave_ = named(new QPushButton(QStringLiteral("Save"), tsCustom_), "btnSave");
    btnSave_->setGeometry(119, 7, 75, 25);
    pcRequest_->addTab(tsCustom_, QStringLiteral("Poljubno"));
}

void MainWindow::buildResponsePages() {
    pcResponse_ = named(new ui::PageControl, "pcResponse");
    wbXML_ = named(new ui::BrowserView, "wbXML");
    tsXML_ = fillingPage(wbXML_, "tsXML");
    wbHTML_ = named(new ui::BrowserView, "wbHTML");
    tsHTML_ = fillingPage(wbHTML_, "tsHTML");
    // The envelopes are often one line of many megabytes: a view that wraps and paints only what shows.
    memoResponse_ = named(new ui::LargeTextView, "MemoResponse");
    tabSheet1_ = fillingPage(memoResponse_, "TabSheet1");
    memoRequest_ = named(new ui::LargeTextView, "MemoRequest");
    tabSheet2_ = fillingPage(memoRequest_, "TabSheet2");
    pcResponse_->addTab(tsXML_, QStringLiteral("XML"));
    pcResponse_->addTab(tsHTML_, QStringLiteral("HTML"));
    pcResponse_->addTab(tabSheet1_, QStringLiteral("Response"));
    pcResponse_->addTab(tabSheet2_, QStringLiteral("Request"));
    pcResponse_->setActivePageIndex(1);
}

void MainWindow::buildCallControls() {
    callStatus_ = named(new QLabel(statusBar1_), "lblCall");
    statusBar1_->addWidget(callStatus_, 1);
    btnCancel_ = named(new QToolButton(statusBar1_), "btnCancel");
    btnCancel_->setText(QStringLiteral("Prekliči"));
    btnCancel_->setToolTip(QStringLiteral("Give up the call (Esc)"));
    btnCancel_->setAutoRaise(true);
    btnCancel_->setFocusPolicy(Qt::NoFocus);
    statusBar1_->addPermanentWidget(btnCancel_);
    btnCancel_->hide();
    connect(btnCancel_, &QToolButton::clicked, this, &MainWindow::cancelCall);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &MainWindow::cancelCall);
    callTicker_ = new QTimer(this);
    callTicker_->setInterval(100);
    connect(callTicker_, &QTimer::timeout, this, &MainWindow::showCallProgress);
}

void MainWindow::wireHandlers() {
    connect(btnRequest_, &QPushButton::clicked, this, [this] { guarded([this] { btnRequestClick(); }); });
    connect(btnOpenRequest_, &QPushButton::clicked, this,
            [this] { guarded([this] { btnOpenRequestClick(); }); });
    connect(btnSave_, &QPushButton::clicked, this, [this] { guarded([this] { btnSaveClick(); }); });
    connect(btnOpenSchema_, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (btnOpenSchemaClick)
                btnOpenSchemaClick();
        });
    });
    createSslTransport = [this] {
        return makeSslTransport();
    };
}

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

bool MainWindow::giveUpCall(std::chrono::milliseconds limit) {
    if (!call_)
        return true;
    callWork_.stop();
    if (callWork_.waitUntilIdle(limit)) {
        call_.reset();
        return true;
    }
    callLeft_ = true;
    return false;
}

void MainWindow::formDestroy() {
    destroyed_ = true;
    if (call_ && !callLeft_) {
        // Closing gives the call up; its thread ends before the settings are saved.
        callWork_.stop();
        callWork_.waitUntilIdle();
        call_.reset();
    }
    guarded([this] {
        if (saveSettings)
            saveSettings();
    });
}

int MainWindow::requestHeight() const {
    return spMain_->firstPaneSize();
}

void MainWindow::setRequestHeight(int height) {
    spMain_->setFirstPaneSize(std::max(height, kMinRequestHeight));
}

QString MainWindow::requestText() {
    const int index = pcRequest_->activePageIndex();
    if (index < 0)
        return {};
    if (index == 0)
        return asLocal8BitText(mCustom_->text());
    if (!buildRequestText)
        throw Exception(
            QStringLiteral("No request can be assembled on the page %1").arg(pcRequest_->tabText(index)));
    return asLocal8BitText(buildRequestText());
}

QString MainWindow::requestPageName() const {
    const int index = pcRequest_->activePageIndex();
    if (index < 0)
        return {};
    if (index == 0)
        return service::freeTextPageName();
    QString name = pcRequest_->widget(index)->objectName();
    if (name.startsWith(editor::RequestTabPrefix))
        name.remove(0, editor::RequestTabPrefix.size());
    return name;
}

void MainWindow::btnRequestClick() {
    if (call_)
        return; // one call at a time: a second press starts nothing
    // Set up outside the guard of the call: a failure here is shown as an error and changes no view.
    service::CallSetup setup;
    setup.address = eServer_->text();
    setup.ssl = cbSSL_->isChecked();
    setup.page = requestPageName();
    setup.stylesheetPath = stylesheetPath_;
    setup.writesFiles = true;
    service::CallTransports transports;
    transports.kept = rioRequest_;
    transports.makeSsl = [this] {
        if (!createSslTransport)
            throw Exception(QStringLiteral("The SSL transport is not available in this build"));
        return createSslTransport();
    };
    std::function<QString()> request = [this] {
        return requestText();
    };
    if (approveRequest) {
        std::optional<QString> text;
        try {
            text = requestText();
        } catch (const std::exception&) {
            // Fails again in the call, which shows it as the error document.
        }
        if (text) {
            if (!approveRequest(*text))
                return;
            request = [made = *text] {
                return made;
            };
        }
    }
    auto call = std::make_unique<service::Call>(setup, transports);
    // Each send starts with both envelopes empty: what shows there belongs to this call.
    memoRequest_->setText(QString());
    memoResponse_->setText(QString());
    // The last answer is held until the next click: a large one is let go before the next is read in
    // beside it.
    xdResponse_ = xml::XmlDocument();

    call_ = std::move(call);
    callAddress_ = setup.address;
    callClock_.start();
    pcRequest_->setCursor(Qt::WaitCursor);
    btnCancel_->show();
    showCallProgress();
    callTicker_->start();
    call_->prepare(request);
    callWork_.run<service::CallResult>(
        [call = call_.get()](std::stop_token stop) { return call->send(stop); },
        [this](service::CallResult result) { guarded([&] { callEnded(std::move(result)); }); });
    // The answer is shown in the browser views: their engine is started meanwhile, a step at a time.
    ui::BrowserView::prepareEngine();
}

void MainWindow::cancelCall() {
    if (call_)
        callWork_.stop();
}

void MainWindow::showCallProgress() {
    if (!call_)
        return;
    callStatus_->setText(QStringLiteral("%1 — %2 s — %3 bytes received")
                             .arg(callAddress_)
                             .arg(static_cast<double>(callClock_.elapsed()) / 1000.0, 0, 'f', 1)
                             .arg(QLocale().toString(call_->bytesReceived())));
}

void MainWindow::callEnded(service::CallResult outcome) {
    if (!call_)
        return; // given up at close
    const service::CallRecord record = std::move(outcome.record);
    call_.reset(); // a per-call transport goes after its click
    callTicker_->stop();
    pcRequest_->unsetCursor();
    btnCancel_->hide();
    callStatus_->clear();

    if (!outcome.document.isNull())
        xdResponse_ = std::move(outcome.document);
    if (outcome.answerWritten)
        wbXML_->showUrl(QUrl::fromLocalFile(service::ResponseDisplay::answerFile()));
    if (!outcome.stylesheet.isNull())
        xdXSL_ = std::move(outcome.stylesheet);
    if (outcome.renderingWritten)
        wbHTML_->showUrl(QUrl::fromLocalFile(service::ResponseDisplay::renderingFile()));
    emit callFinished();
    emit callRecorded(record);
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
}

void MainWindow::onWindowThread(std::function<void()> f) {
    // At once when called there, else queued in order.
    QMetaObject::invokeMethod(this, std::move(f), Qt::AutoConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    cancelCall();
    QMainWindow::closeEvent(event);
}

void MainWindow::rioRequestBeforeExecute(const QString& /*methodName*/, const QString& soapRequest) {
    onWindowThread([this, soapRequest] { memoRequest_->setText(soapRequest); });
}

void MainWindow::rioRequestAfterExecute(const QString& /*methodName*/, QIODevice& soapResponse) {
    // The body as it is held, without a copy: its bytes in memory or a map of its file.
    SharedBytes body;
    if (auto* spilled = qobject_cast<SpillBuffer*>(&soapResponse)) {
        body = spilled->shared();
    } else {
        soapResponse.seek(0);
        body = soapResponse.readAll();
    }
    soapResponse.seek(0);
    onWindowThread([this, body] {
        // Always the default transport's node, whichever transport answered: from the first answer
        // of the run on, its requests declare UTF-8.
        rioRequest_->httpWebNode().setUseUtf8InHeader(true);
        // The view shares the bytes (the locale's character set is UTF-8): no copy, no string.
        memoResponse_->setBytes(body);
    });
}

void MainWindow::btnOpenRequestClick() {
    const auto chosen = Prompter::current().askOpenFile({requestFileFilter(), odRequest_.folder, {}});
    if (!chosen)
        return;
    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(*chosen), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(*chosen), file.errorString()));
    // Files from the Windows machines of the earlier tool are windows-1250; "Save" writes the text
    // back in the encoding it came in.
    text::DecodedFile decoded = text::decodeRequestFile(bytes);
    mCustom_->setText(decoded.text);
    requestFileEncoding_ = decoded.encoding;
    odRequest_.folder = folderOf(*chosen);
}

void MainWindow::btnSaveClick() {
    const auto chosen = Prompter::current().askSaveFile({requestFileFilter(), odRequest_.folder, {}});
    if (!chosen)
        return;
    odRequest_.folder = folderOf(*chosen);
    const text::EncodedFile encoded = text::encodeFile(mCustom_->text(), requestFileEncoding_);
    if (!encoded.error.isEmpty())
        throw Exception(QStringLiteral("Cannot write file \"%1\". The text is not saved: %2.")
                            .arg(QDir::toNativeSeparators(*chosen), encoded.error));
    // A new file takes the place of the old one only once it is whole on disk.
    const QString failure = ini::tryReplaceFileContents(*chosen, encoded.bytes);
    if (!failure.isNull())
        throw Exception(
            QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(*chosen), failure));
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused push button takes Enter itself; anything else that let it through (single-line
        // edits, check boxes, lists) hands it to the default button.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* target = focused ? focused : btnRequest_;
        if (target->isEnabled() && !target->isHidden())
            target->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace qev::app
