#include "platform/ui/BrowserView.h"

#include "platform/core/Exception.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ui/BrowserEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QVBoxLayout>
#include <thread>
#include <utility>

// Exported by Qt GUI for the modules that set the global share context after start-up.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace qev::ui {
namespace {

bool loaded = false;

// Beside the executable; a client copied elsewhere without it uses the one of its build folder.
QString engineLibraryPath() {
    const QString beside = executableFolder() + BrowserView::engineLibraryName();
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(QEV_BROWSER_ENGINE_DIR "/") + BrowserView::engineLibraryName();
}

// The engine's views share their OpenGL textures with the widgets through the global share
// context. Applications usually ask for it before the application object exists, which makes it at
// start-up; made here, it is paid for only when the first answer is shown. This is what the engine
// does itself when it is started after the application object.
QOpenGLContext* sharedContext = nullptr;

void shareOpenGLContexts() {
    if (QOpenGLContext::globalShareContext())
        return;
    sharedContext = new QOpenGLContext;
    sharedContext->create();
    qt_gl_set_global_share_context(sharedContext);
    // Gone with the application object, before the platform it was made on.
    qAddPostRoutine([] {
        qt_gl_set_global_share_context(nullptr);
        delete std::exchange(sharedContext, nullptr);
    });
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The library read in ahead of the first view; the thread ends before the view takes the library.
struct EnginePreload {
    std::thread thread;
    bool started = false;
    void finish() {
        if (thread.joinable())
            thread.join();
    }
    ~EnginePreload() { finish(); }
};

EnginePreload& enginePreload() {
    static EnginePreload preload;
    return preload;
}

// Opened once per process and never closed: the engine cannot be started twice.
BrowserEngine& engine() {
    static BrowserEngine* instance = [] {
        shareOpenGLContexts();
        enginePreload().finish();
        QPluginLoader loader(engineLibraryPath());
        loader.setLoadHints(QLibrary::PreventUnloadHint);
        auto* found = qobject_cast<BrowserEngine*>(loader.instance());
        if (!found)
            throw Exception(QStringLiteral("The browser views cannot start: %1").arg(loader.errorString()));
        loaded = true;
        return found;
    }();
    return *instance;
}

} // namespace

BrowserView::BrowserView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

BrowserView::~BrowserView() {
    // The page goes before the profile the engine made beside it under this widget.
    delete view_;
}

QString BrowserView::engineLibraryName() {
    return QStringLiteral("libqevbrowser.so");
}

bool BrowserView::engineLoaded() {
    return loaded;
}

void BrowserView::prepareEngine() {
    EnginePreload& preload = enginePreload();
    if (loaded || preload.started)
        return;
    preload.started = true;
    // The engine checks for the shared context when its library is opened.
    shareOpenGLContexts();
    preload.thread = std::thread([path = engineLibraryPath()] {
        // Only the dynamic loading; the plugin object is made on the window's thread. A library that
        // cannot be opened fails again, with its message, when the first view asks for it.
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        library.load();
    });
}

void BrowserView::createView() {
    engine_ = &engine();
    view_ = engine_->createView(this);
    connect(view_, SIGNAL(loadFinished(bool)), this, SIGNAL(loadFinished(bool)));
    layout()->addWidget(view_);
}

void BrowserView::showUrl(const QUrl& url) {
    if (!view_)
        createView();
    url_ = url;
    engine_->load(view_, url);
}

} // namespace qev::ui
