/*
 * Creates the main window's controls in code and arranges them. The constructor sets up the frame
 * from top to bottom: a bar of fixed height, a middle row with a splitter between two narrow
 * margins, and the status bar. The build methods fill these parts and store each control in a
 * public member, so a method must run after the panel or bar it uses as parent exists. The Qt
 * parents own the controls; the members are plain pointers to them. Later, addToTopBar appends
 * further widgets to the bar, continuing from the position and tab order left by the previous one.
 */
#include "app/WindowView.h"

#include "platform/ui/BrowserView.h"
#include "platform/ui/LargeTextView.h"
#include "platform/ui/Memo.h"
#include "platform/ui/NamedWidget.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Splitter.h"
#include "settings/CallSettings.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace qev::app {
namespace {

using ui::named;

// The name becomes the object name, and the parent owns the frame.
QFrame* panel(QWidget* parent, const char* name) {
    auto* frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

// Lets one control fill a whole tab page. The layout makes the page the parent of the content; the
// page itself has no parent until it is added to a page control.
QWidget* fillingPage(QWidget* content, const char* name) {
    auto* page = named(new QWidget, name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return page;
}

} // namespace

WindowView::WindowView(QMainWindow& window) {
    window.setObjectName(QStringLiteral("frmMain"));
    QFont font(QStringLiteral("Arial"));
    // A size in pixels matches the fixed pixel positions used for the controls below.
    font.setPixelSize(11);
    window.setFont(font);
    window.move(58, 35);
    window.resize(950, 700);

    auto* central = named(new QWidget(&window), "qev_client_area");
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    window.setCentralWidget(central);

    panel1 = panel(central, "Panel1");
    // addToTopBar centres its widgets in this height.
    panel1->setFixedHeight(45);
    outer->addWidget(panel1);
    buildTopBar();

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    // Stretch 1 gives the middle row all the height the top bar leaves.
    outer->addLayout(middle, 1);
    panel2 = panel(central, "Panel2");
    panel2->setFixedWidth(10);
    panel4 = panel(central, "Panel4");
    panel3 = panel(central, "Panel3");
    panel3->setFixedWidth(10);
    middle->addWidget(panel2);
    middle->addWidget(panel4, 1);
    middle->addWidget(panel3);

    // Must exist before buildCallControls, which puts its label and button into it.
    statusBar1 = named(new QStatusBar(&window), "StatusBar1");
    statusBar1->setFixedHeight(19);
    window.setStatusBar(statusBar1);

    auto* panel4Layout = new QVBoxLayout(panel4);
    panel4Layout->setContentsMargins(0, 0, 0, 0);
    spMain = named(new ui::Splitter(Qt::Vertical, panel4), "spMain");
    spMain->setHandleWidth(5);
    // The same minimum that buildRequestPages sets on pcRequest, so the splitter and the control
    // agree on how far the pane can shrink.
    spMain->setMinPaneSize(kMinRequestHeight);
    panel4Layout->addWidget(spMain);
    buildRequestPages();
    buildResponsePages();
    buildCallControls();
    // The order of adding decides the pane numbers: the request pages become pane 0 on top, the
    // answer pages pane 1. The stretch factors and the first pane's size below rely on it.
    spMain->addWidget(pcRequest);
    spMain->addWidget(pcResponse);
    // With factors 0 and 1, extra height from enlarging the window goes to the answer pages, and
    // the request pages keep theirs.
    spMain->setStretchFactor(0, 0);
    spMain->setStretchFactor(1, 1);
    spMain->setFirstPaneSize(250);
}

void WindowView::buildTopBar() {
    // Created in tab order.
    eServer = named(new QLineEdit(settings::defaultServerAddress(), panel1), "eServer");
    eServer->setGeometry(109, 11, 224, 22);
    eServer->setMaxLength(std::numeric_limits<int>::max()); // Qt cuts at 32767 otherwise
    eServer->setAccessibleName(QStringLiteral("Service address"));
    btnOpenSchema = named(new QPushButton(QStringLiteral("Schema ..."), panel1), "btnOpenSchema");
    btnOpenSchema->setGeometry(10, 10, 75, 25);
    btnRequest = named(new QPushButton(QStringLiteral("Pošlji"), panel1), "btnRequest");
    btnRequest->setGeometry(353, 10, 75, 25);
    cbCopyRequest = named(new QCheckBox(QStringLiteral("Shrani v Poljubno"), panel1), "cbCopyRequest");
    cbCopyRequest->setGeometry(450, 14, 113, 17);
    cbUTF8enc = named(new QCheckBox(QStringLiteral("UTF8 Encoding"), panel1), "cbUTF8enc");
    cbUTF8enc->setGeometry(580, 14, 97, 17);
    cbUTF8enc->setChecked(true);
    cbSSL = named(new QCheckBox(QStringLiteral("SSL podpora"), panel1), "cbSSL");
    cbSSL->setGeometry(710, 14, 97, 17);
    // QRect::right() is the last pixel inside, so 710 + 97 - 1 = 806, and the first added widget
    // starts at 820.
    topBarEnd = cbSSL->geometry().right() + 14;
}

void WindowView::addToTopBar(QWidget* widget) {
    widget->setParent(panel1);
    const QSize size = widget->sizeHint();
    // The bar has no layout, so the place is computed here. A widget with a size hint of 80 by 25
    // goes to x 820, y (45 - 25) / 2 = 10, and the next one starts at 820 + 80 + 10 = 910.
    widget->setGeometry(topBarEnd, (panel1->height() - size.height()) / 2, size.width(), size.height());
    topBarEnd += size.width() + 10;
    // topBarLast turns null when its widget is destroyed; the tab order then continues from cbSSL
    // instead of a dangling pointer.
    QWidget::setTabOrder(topBarLast ? topBarLast.data() : cbSSL, widget);
    topBarLast = widget;
    // Qt hides a widget when its parent changes, so it must be shown explicitly.
    widget->show();
}

void WindowView::buildRequestPages() {
    pcRequest = named(new ui::PageControl, "pcRequest");
    pcRequest->setMinimumHeight(kMinRequestHeight);
    // Qt's tab bar keeps one row: tabs that do not fit scroll instead of wrapping.
    pcRequest->setUsesScrollButtons(true);
    pcRequest->setElideMode(Qt::ElideNone);
    pcRequest->setAccessibleName(QStringLiteral("Request pages"));

    tsCustom = named(new QWidget, "tsCustom");
    mCustom = named(new ui::Memo(tsCustom), "mCustom");
    // Placed by coordinates, as this page has no layout that would size the memo.
    mCustom->setGeometry(20, 40, 298, 142);
    mCustom->setWordWrap(false);
    mCustom->setScrollBars(ui::Memo::ScrollBars::Both);
    mCustom->setAccessibleName(QStringLiteral("Free-text request"));
    btnOpenRequest = named(new QPushButton(QStringLiteral("Open"), tsCustom), "btnOpenRequest");
    btnOpenRequest->setGeometry(20, 7, 75, 25);
    btnSave = named(new QPushButton(QStringLiteral("Save"), tsCustom), "btnSave");
    btnSave->setGeometry(119, 7, 75, 25);
    pcRequest->addTab(tsCustom, QStringLiteral("Poljubno"));
}

void WindowView::buildResponsePages() {
    pcResponse = named(new ui::PageControl, "pcResponse");
    pcResponse->setAccessibleName(QStringLiteral("Answer pages"));
    wbXML = named(new ui::BrowserView, "wbXML");
    tsXML = fillingPage(wbXML, "tsXML");
    wbHTML = named(new ui::BrowserView, "wbHTML");
    tsHTML = fillingPage(wbHTML, "tsHTML");
    // The envelopes are often one line of many megabytes: a view that wraps and paints only what shows.
    memoResponse = named(new ui::LargeTextView, "MemoResponse");
    tabSheet1 = fillingPage(memoResponse, "TabSheet1");
    memoRequest = named(new ui::LargeTextView, "MemoRequest");
    tabSheet2 = fillingPage(memoRequest, "TabSheet2");
    // A screen reader names each view by what it shows.
    memoResponse->setAccessibleName(QStringLiteral("Response envelope"));
    memoRequest->setAccessibleName(QStringLiteral("Request envelope"));
    wbXML->setAccessibleName(QStringLiteral("Response document as XML"));
    wbHTML->setAccessibleName(QStringLiteral("Response document as HTML"));
    // The order of these calls fixes the page indexes, 0 for XML to 3 for Request. The settings
    // file stores such an index, so reordering the tabs would make an old file open a different
    // page.
    pcResponse->addTab(tsXML, QStringLiteral("XML"));
    pcResponse->addTab(tsHTML, QStringLiteral("HTML"));
    pcResponse->addTab(tabSheet1, QStringLiteral("Response"));
    pcResponse->addTab(tabSheet2, QStringLiteral("Request"));
    // Index 1 is the HTML page.
    pcResponse->setActivePageIndex(1);
}

void WindowView::buildCallControls() {
    callStatus = named(new QLabel(statusBar1), "lblCall");
    // Stretch 1 lets the text take the free width, with the button at the right end.
    statusBar1->addWidget(callStatus, 1);
    btnCancel = named(new QToolButton(statusBar1), "btnCancel");
    btnCancel->setText(QStringLiteral("Prekliči"));
    btnCancel->setToolTip(QStringLiteral("Give up the call (Esc)"));
    btnCancel->setAutoRaise(true);
    // A click leaves the keyboard focus in the area where it was.
    btnCancel->setFocusPolicy(Qt::NoFocus);
    statusBar1->addPermanentWidget(btnCancel);
    btnCancel->hide();
}

} // namespace qev::app
