// The embedded browser view that shows a local file: the engine is loaded and started only when the
// first page is asked for, scripts never run and pages can reach nothing but local files.
#pragma once

#include <QUrl>
#include <QWidget>

namespace qev::ui {

class BrowserEngine;

class BrowserView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    // Shows the page; the same URL again loads the file anew. Fails with a message when the
    // browser engine's library cannot be opened.
    void showUrl(const QUrl& url);
    // The URL last asked for; empty until then.
    QUrl url() const { return url_; }
    // The engine's view (a QWebEngineView), nullptr until the first page was asked for.
    QWidget* view() const { return view_; }

    // The file name of the engine's library, looked for beside the executable, then in the build folder.
    static QString engineLibraryName();
    // Whether some view of this process has opened the engine's library.
    static bool engineLoaded();
    // Starts reading in the engine's library on a thread of its own (once), so that the first page
    // shown later does not wait on the window's thread for the dynamic loader. Call it on the window's
    // thread when a page is likely to follow (a call has started).
    static void prepareEngine();

signals:
    void loadFinished(bool ok);

private:
    void createView();

    QUrl url_;
    BrowserEngine* engine_ = nullptr;
    QWidget* view_ = nullptr; // child of this widget
};

} // namespace qev::ui
