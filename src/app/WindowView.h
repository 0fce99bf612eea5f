// The main window's controls and their layout: the top bar, the request pages with "Poljubno", the
// answer pages and the status bar. Only the window's own parts reach them; add-ons never do.
#pragma once

#include <QPointer>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QStatusBar;
class QToolButton;
class QWidget;

namespace qev::ui {
class BrowserView;
class LargeTextView;
class Memo;
class PageControl;
class Splitter;
} // namespace qev::ui

namespace qev::app {

struct WindowView {
    static constexpr int kMinRequestHeight = 110;

    // Builds every control into the window, each with its object name, and sets the window's font
    // and first geometry.
    explicit WindowView(QMainWindow& window);

    QFrame* panel1;
    QLineEdit* eServer;
    QPushButton* btnOpenSchema;
    QPushButton* btnRequest;
    QCheckBox* cbCopyRequest;
    QCheckBox* cbUTF8enc;
    QCheckBox* cbSSL;
    QStatusBar* statusBar1;
    QFrame* panel2;
    QFrame* panel3;
    QFrame* panel4;
    ui::Splitter* spMain;
    ui::PageControl* pcRequest;
    QWidget* tsCustom;
    ui::Memo* mCustom;
    QPushButton* btnOpenRequest;
    QPushButton* btnSave;
    ui::PageControl* pcResponse;
    QWidget* tsXML;
    ui::BrowserView* wbXML;
    QWidget* tsHTML;
    ui::BrowserView* wbHTML;
    QWidget* tabSheet1;
    ui::LargeTextView* memoResponse;
    QWidget* tabSheet2;
    ui::LargeTextView* memoRequest;
    // The call in progress: its address, time and bytes, and "Prekliči".
    QLabel* callStatus;
    QToolButton* btnCancel;
    // Where the next add-on widget of the top bar goes, and the last one there.
    int topBarEnd = 0;
    QPointer<QWidget> topBarLast;

    // Puts an add-on's widget in the top bar after "SSL podpora" and those added before it, in tab order
    // after them.
    void addToTopBar(QWidget* widget);

private:
    void buildTopBar();
    void buildRequestPages();
    void buildResponsePages();
    void buildCallControls();
};

} // namespace qev::app
