// What the browser views ask of the browser engine, which lives in a library of its own that is
// opened only when the first call starts or a view first shows a page: the client does not pay for
// loading the engine before its window is up, and the command line never loads it.
#pragma once

#include <QtPlugin>

class QString;
class QUrl;
class QWidget;

namespace qev::ui {

class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;

    // A view for local files under parent: scripts off, an off-the-record profile of its own (also
    // a child of parent, so the parent deletes the view first), every address other than a local
    // file refused. The view emits loadFinished(bool) for each load.
    virtual QWidget* createView(QWidget* parent) = 0;
    // Loads the address into a view made by createView(); the same address again reloads it.
    virtual void load(QWidget* view, const QUrl& url) = 0;
    // Selects the occurrence (1 for the first) of the text in the page the view shows, as the
    // engine's own search finds it, and scrolls it into sight.
    virtual void find(QWidget* view, const QString& text, int occurrence) = 0;
};

} // namespace qev::ui

#define QEV_BROWSER_ENGINE_IID "org.qevtester.BrowserEngine/1"
Q_DECLARE_INTERFACE(qev::ui::BrowserEngine, QEV_BROWSER_ENGINE_IID)
