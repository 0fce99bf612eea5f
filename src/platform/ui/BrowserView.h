// The embedded browser view that shows a local file: scripts never run and pages can reach nothing
// but local files. The engine is loaded and started only when a page is likely to follow: in steps
// while the first call runs, or at once when a page is asked for before that.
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
    // browser engine's library cannot be opened. While the engine is being started, the page
    // follows as soon as this view's part of the start is done.
    void showUrl(const QUrl& url);
    // Selects the occurrence (1 for the first) of the text in the page shown and scrolls it into sight;
    // false when no page is shown yet.
    bool find(const QString& text, int occurrence);
    // The URL last asked for; empty until then.
    QUrl url() const { return url_; }
    // The engine's view (a QWebEngineView), nullptr until the first page was asked for.
    QWidget* view() const { return url_.isEmpty() ? nullptr : view_; }

    // The file name of the engine's library: in PREFIX/lib/qevtester/ of an installed client, else
    // beside the executable, then in the build folder.
    static QString engineLibraryName();
    // Whether some view of this process has opened the engine's library.
    static bool engineLoaded();
    // Starts the engine for every browser view of the process (once), in steps spread over turns of
    // the window's event loop, none of which holds the window long: the library is read in on a
    // thread of its own, then the engine is started and each view made and readied, hidden, one
    // step at a time. Call it on the window's thread when a page is likely to follow (a call has
    // started); it returns at once.
    static void prepareEngine();

signals:
    void loadFinished(bool ok);

private:
    friend class EngineStart;

    // Where this view stands in the engine's start.
    enum class Readiness {
        None,     // no engine view yet
        Created,  // an engine view, hidden, with nothing loaded
        Readying, // the engine view loads a blank page, which makes its page and its drawing
        Ready,    // pages asked for are loaded at once
    };

    void createView();
    void readyView();
    void loadAskedPage();

private slots:
    void viewLoadFinished(bool ok);

private:
    QUrl url_;
    BrowserEngine* engine_ = nullptr;
    QWidget* view_ = nullptr; // child of this widget
    Readiness readiness_ = Readiness::None;
    bool pageWaits_ = false; // a page was asked for before the view was ready
};

} // namespace qev::ui
