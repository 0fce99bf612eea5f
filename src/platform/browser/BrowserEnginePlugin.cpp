#include "platform/browser/BrowserEnginePlugin.h"

#include "platform/browser/LocalOnlyUrlInterceptor.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <unistd.h>

namespace qev::browser {

BrowserEnginePlugin::BrowserEnginePlugin() {
    // The engine's sandbox cannot start for root; everyone else keeps it. Read when the engine
    // starts, that is with the first profile below.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The zygote, the process the engine forks its page processes from, is there for the sandbox.
    // Without one it only costs: the engine's start waits on the window's thread until the zygote
    // has read in the engine, most of that start. Without the zygote, page processes are started
    // on a thread of the engine's own.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const bool sandboxOff =
        qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") || flags.split(' ').contains("--no-sandbox");
    if (sandboxOff && !flags.split(' ').contains("--no-zygote")) {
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

} // namespace qev::browser
