#include "platform/browser/BrowserEnginePlugin.h"

#include "platform/browser/LocalOnlyUrlInterceptor.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <iterator>
#include <unistd.h>

namespace qev::browser {
namespace {

// Whether the OpenGL the window would draw the views with is a rasteriser in software (a machine
// or a virtual display without a graphics card). Asked of the context the engine shares with the
// window, made ahead on a thread of its own, so the driver is already loaded.
bool openGlIsSoftware() {
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    if (!context || !context->isValid())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface))
        return false;
    const QByteArray renderer(reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER)));
    context->doneCurrent();
    static const char* const software[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"};
    return std::any_of(std::begin(software), std::end(software),
                       [&](const char* name) { return renderer.contains(name); });
}

} // namespace

BrowserEnginePlugin::BrowserEnginePlugin() {
    // With OpenGL in software, compositing the views through it gains nothing and costs the window's
    // thread: the window moves onto OpenGL when the first view is made, and every repaint of the
    // window then copies the whole of it through the driver (tenths of a second here). The views
    // then draw with Qt Quick's software renderer, as the engine composites in software where there
    // is no graphics card. A choice made in the environment stands.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND") &&
        openGlIsSoftware())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The engine's sandbox cannot start for root; everyone else keeps it. Read when the engine
    // starts, that is with the first profile below.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The zygote, the process the engine forks its page processes from, is there for the sandbox.
    // Without one it only costs: the engine's start waits on the window's thread until the zygote
    // has read in the engine, most of that start. Without the zygote, page processes are started
    // on a thread of the engine's own.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QList<QByteArray> given = flags.split(' ');
    const bool sandboxOff =
        qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") || given.contains("--no-sandbox");
    if (sandboxOff && !given.contains("--no-zygote")) {
        flags += flags.isEmpty() ? "--no-zygote" : " --no-zygote";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

QWidget* BrowserEnginePlugin::createView(QWidget* parent) {
    // An off-the-record profile of our own: no cache or cookies on disk, and the interceptor
    // applies to these pages only.
    auto* profile = new QWebEngineProfile(parent);
    profile->setUrlRequestInterceptor(new LocalOnlyUrlInterceptor(profile));
    auto* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);

    auto* view = new QWebEngineView(parent);
    view->setPage(new QWebEnginePage(profile, view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}

void BrowserEnginePlugin::load(QWidget* view, const QUrl& url) {
    static_cast<QWebEngineView*>(view)->load(url);
}

void BrowserEnginePlugin::find(QWidget* view, const QString& text, int occurrence) {
    QWebEnginePage* page = static_cast<QWebEngineView*>(view)->page();
    // An empty search ends the last one, so the count starts at the top of the page.
    page->findText(QString());
    for (int i = 0; i < occurrence; ++i)
        page->findText(text, QWebEnginePage::FindCaseSensitively);
}

} // namespace qev::browser
