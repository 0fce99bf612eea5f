#include "platform/ui/BrowserView.h"
#include "platform/core/StepTrace.h"

#include "platform/core/ClientFiles.h"
#include "platform/core/Exception.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ui/BrowserEngine.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

// Exported by Qt GUI for the modules that set the global share context after start-up.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace qev::ui {
namespace {

bool loaded = false;

// An installed client's in PREFIX/lib/qevtester/; else beside the executable, and a client copied
// elsewhere without it uses the one of its build folder.
QString engineLibraryPath() {
    if (const QString installed = installedLibraryFolder(); !installed.isEmpty())
        return installed + BrowserView::engineLibraryName();
    const QString beside = executableFolder() + BrowserView::engineLibraryName();
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral(QEV_BROWSER_ENGINE_DIR "/") + BrowserView::engineLibraryName();
}

// The library and the shared OpenGL context made ahead of the engine's start on a thread of their
// own; the thread ends before the engine takes them. A plain thread rather than the background
// helper: it hands nothing back but the flag the engine's start looks at a step at a time, and
// neither the library's loading nor the context's making can be given up, so a stop token would
// have nothing to stop.
struct EnginePreload {
    std::thread thread;
    std::atomic<bool> done = false;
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

// The engine's views share their OpenGL textures with the widgets through the global share
// context. Applications usually ask for it before the application object exists, which makes it at
// start-up; made here, it is paid for only when the engine starts. This is what the engine does
// itself when it is started after the application object.
QOpenGLContext* sharedContext = nullptr;

// On the window's thread, before the context is made and the engine's library opened (the engine
// checks the attribute then).
void announceSharedContext() {
    static bool announced = false;
    if (std::exchange(announced, true))
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Gone with the application object, before the platform it was made on.
    qAddPostRoutine([] {
        enginePreload().finish();
        qt_gl_set_global_share_context(nullptr);
        delete std::exchange(sharedContext, nullptr);
    });
}

// Making the context loads the OpenGL driver, which takes longer than the window may wait: the
// preloading thread makes it and hands it to the application's thread. Before the engine's library
// is opened.
void makeSharedContext() {
    if (QOpenGLContext::globalShareContext())
        return;
    auto context = std::make_unique<QOpenGLContext>();
    context->create();
    context->moveToThread(QCoreApplication::instance()->thread());
    sharedContext = context.release();
    qt_gl_set_global_share_context(sharedContext);
}

// Opened once per process and never closed: the engine cannot be started twice. Waits for the
// preloading thread, if any, on the calling (window's) thread.
BrowserEngine& engine() {
    static BrowserEngine* instance = [] {
        announceSharedContext();
        enginePreload().finish();
        makeSharedContext();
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

// Every browser view of the process, in the order they were made.
QList<BrowserView*>& allViews() {
    static QList<BrowserView*> views;
    return views;
}

} // namespace

// Starts the engine for every browser view in steps, one per turn of the window's event loop: the
// engine's object once its library is read in, then per view its engine view (the first one starts
// the engine's processes) and, one turn later, a blank page in it, which makes its page and its
// drawing (the first such page also moves the window onto the surface the engine draws on). Each
// step holds the window a few tens of milliseconds at most; the call runs meanwhile on its own thread.
class EngineStart : public QObject {
public:
    static void start() {
        if (!instance)
            instance = new EngineStart(QCoreApplication::instance());
    }
    static bool running() { return instance && instance->timer_.isActive(); }

private:
    explicit EngineStart(QObject* parent) : QObject(parent) {
        // Short turns apart: events that came meanwhile are handled between two steps.
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &EngineStart::step);
        timer_.start();
    }

    void step() {
        // A box that waits for the tester keeps the window as it is until it is answered.
        if (QApplication::activeModalWidget())
            return;
        try {
            if (!loaded) {
                if (enginePreload().done)
                    engine();
                return;
            }
            for (BrowserView* view : allViews()) {
                if (view->readiness_ == BrowserView::Readiness::None) {
                    view->createView();
                    return;
                }
                if (view->readiness_ == BrowserView::Readiness::Created) {
                    view->readyView();
                    return;
                }
            }
            timer_.stop();
        } catch (...) {
            // A view that waits for its page reports the failure now; the others when they are
            // next asked for a page.
            timer_.stop();
            for (const BrowserView* view : allViews())
                if (view->pageWaits_)
                    throw;
        }
    }

    QTimer timer_;
    static inline QPointer<EngineStart> instance;
};

BrowserView::BrowserView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    allViews().append(this);
}

BrowserView::~BrowserView() {
    allViews().removeOne(this);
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
    announceSharedContext();
    preload.thread = std::thread([path = engineLibraryPath()] {
        makeSharedContext();
        // Only the dynamic loading; the plugin object is made on the window's thread. A library that
        // cannot be opened fails again, with its message, when the engine is started.
        QLibrary library(path);
        library.setLoadHints(QLibrary::PreventUnloadHint);
        library.load();
        enginePreload().done = true;
    });
    EngineStart::start();
}

// Hidden until a page is asked for: until then the view shows what it showed before.
void BrowserView::createView() {
    engine_ = &engine();
    view_ = engine_->createView(this);
    connect(view_, SIGNAL(loadFinished(bool)), this, SLOT(viewLoadFinished(bool)));
    view_->hide();
    layout()->addWidget(view_);
    readiness_ = Readiness::Created;
}

void BrowserView::readyView() {
    if (std::exchange(pageWaits_, false)) {
        readiness_ = Readiness::Ready;
        loadAskedPage();
        return;
    }
    readiness_ = Readiness::Readying;
    engine_->load(view_, QUrl(QStringLiteral("about:blank")));
}

void BrowserView::viewLoadFinished(bool ok) {
    if (readiness_ == Readiness::Readying) {
        // The blank page is no page of the tester's: it is not reported.
        readiness_ = Readiness::Ready;
        if (std::exchange(pageWaits_, false))
            loadAskedPage();
        return;
    }
    trace::mark("view: page loaded");
    emit loadFinished(ok);
}

void BrowserView::loadAskedPage() {
    view_->show();
    engine_->load(view_, url_);
    trace::mark("view: load started");
}

bool BrowserView::find(const QString& text, int occurrence) {
    if (readiness_ != Readiness::Ready || !view_ || url_.isEmpty() || pageWaits_)
        return false;
    engine_->find(view_, text, occurrence);
    return true;
}

void BrowserView::showUrl(const QUrl& url) {
    trace::mark("view: asked to show a page");
    // No start under way: the engine is started here and now.
    if (readiness_ == Readiness::None && !EngineStart::running()) {
        createView();
        readiness_ = Readiness::Ready;
    }
    url_ = url;
    if (readiness_ == Readiness::Ready)
        loadAskedPage();
    else
        pageWaits_ = true; // the engine's start gets to this view in a step of its own
}

} // namespace qev::ui
