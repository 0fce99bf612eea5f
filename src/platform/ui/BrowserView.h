// The embedded browser view that shows a local file: the engine starts only when the first page is
// asked for, scripts never run and pages can reach nothing but local files.
#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QWebEngineProfile;

namespace qev::ui {

class BrowserView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    // Shows the page; the same URL again loads the file anew.
    void showUrl(const QUrl& url);
    // The URL last asked for; empty until then.
    QUrl url() const { return url_; }
    // The engine's view, nullptr until the first page was asked for.
    QWebEngineView* view() const { return view_; }

signals:
    void loadFinished(bool ok);

private:
    void createView();

    QUrl url_;
    QWebEngineProfile* profile_ = nullptr; // child of this widget, outlives the page
    QWebEngineView* view_ = nullptr;       // child of this widget
};

} // namespace qev::ui
