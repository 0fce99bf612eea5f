/*
 * Writes timestamped lines about closing to standard error or to a file, as an environment
 * variable decides at the first use. One shared output object holds the file and its lock; a null
 * pointer to it means that tracing is off, which enabled() reports and write() checks. The other
 * functions describe windows, events and call stacks as text and hand it to write(). Callers build
 * that text before write() can drop it, so they ask enabled() first.
 */
#include "app/CloseTrace.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <memory>
#include <mutex>

namespace qev::app::closetrace {
namespace {

// `owned` is true only for a file opened here, so the destructor closes that file and leaves
// standard error open.
struct Output {
    std::mutex lock;
    std::FILE* file = nullptr;
    bool owned = false;
    ~Output() {
        if (owned)
            std::fclose(file);
    }
};

// Decided once, from the environment at the first use.
Output* output() {
    // A function-local static is initialised once even when several threads arrive together. A
    // change of the variable later in the run has no effect.
    static const std::unique_ptr<Output> out = []() -> std::unique_ptr<Output> {
        const QByteArray where = qgetenv("QEV_TRACE_CLOSE");
        // Unset, empty and "0" all leave the pointer null, which is the off state.
        if (where.isEmpty() || where == "0")
            return nullptr;
        auto o = std::make_unique<Output>();
        if (where == "1" || where == "stderr") {
            o->file = stderr;
        } else {
            // Opened for appending, so lines of earlier runs stay. When the file cannot be opened,
            // the trace goes to standard error and `owned` stays false.
            o->file = std::fopen(where.constData(), "a");
            o->owned = o->file != nullptr;
            if (!o->file)
                o->file = stderr;
        }
        return o;
    }();
    return out.get();
}

QString typeOf(const QWindow* w) {
    switch (w->type()) {
    case Qt::Window:
        return QStringLiteral("window");
    case Qt::Dialog:
        return QStringLiteral("dialog");
    case Qt::Popup:
        return QStringLiteral("popup");
    case Qt::ToolTip:
        return QStringLiteral("tooltip");
    case Qt::Tool:
        return QStringLiteral("tool");
    default:
        // Any other type is shown as its hexadecimal value; a splash screen, for example, reads
        // "type 0xf".
        return QStringLiteral("type 0x") + QString::number(w->type(), 16);
    }
}

// The calls that lead here, each as its library and exported name where there is one.
QString callers() {
    void* frames[48];
    const int count = ::backtrace(frames, 48);
    QStringList lines;
    // Starts at 2 to leave out the innermost frames, normally this function and the slot that
    // called it. Stacks deeper than 48 frames are cut at the outer end.
    for (int i = 2; i < count; ++i) {
        Dl_info info{};
        if (!::dladdr(frames[i], &info) || !info.dli_fname) {
            lines << QStringLiteral("?");
            continue;
        }
        // Keeps only what follows the last slash: "/usr/lib/libQt6Core.so.6" becomes
        // "libQt6Core.so.6".
        QString line = QString::fromLocal8Bit(info.dli_fname).section(QLatin1Char('/'), -1);
        if (info.dli_sname) {
            int status = 0;
            // The demangled name is allocated with malloc, hence std::free. A plain C name cannot
            // be demangled; the status is then not 0 and the name is shown as it is.
            const std::unique_ptr<char, decltype(&std::free)> name(
                abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), &std::free);
            line += QLatin1Char(' ') + QString::fromLocal8Bit(status == 0 ? name.get() : info.dli_sname);
        } else {
            // The offset is counted from where the library was loaded, so it stays comparable
            // between runs that load it elsewhere: 0x7f0000001a30 with the base 0x7f0000000000
            // gives +0x1a30.
            line += QStringLiteral("+0x") + QString::number(reinterpret_cast<quintptr>(frames[i]) -
                                                                reinterpret_cast<quintptr>(info.dli_fbase),
                                                            16);
        }
        lines << line;
    }
    return lines.join(QStringLiteral(" <- "));
}

} // namespace

bool enabled() {
    return output() != nullptr;
}

void write(const QString& line) {
    Output* out = output();
    if (!out)
        return;
    const QByteArray text =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8() + " close-trace[" +
        QByteArray::number(QCoreApplication::applicationPid()) + "] " + line.toUtf8() + '\n';
    // The line is complete before the lock is taken, so threads wait for each other only during
    // the output. The flush gets each line out even if the process dies right after it.
    const std::lock_guard guard(out->lock);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), out->file);
    std::fflush(out->file);
}

void watchNestedLoops() {
    // This is the dispatcher of the calling thread, so the function has to be called on the thread
    // whose loops are to be watched.
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!enabled() || !dispatcher)
        return;
    // The level seen last: a deeper one is a loop begun since.
    static int level = 0;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] {
        // The level is 1 in the outermost loop. For the levels 1, 2, 2, 1, 2 a line is written at
        // the first 2 and again at the last.
        const int now = QThread::currentThread()->loopLevel();
        if (now > level && now > 1)
            write(QStringLiteral("event loop %1 begun inside another: %2").arg(now).arg(callers()));
        // Also stored when the level has dropped, otherwise the next nested loop would not count
        // as deeper.
        level = now;
    });
}

// Accepts null and gives "none", so results such as activeModalWidget() can be passed in directly.
QString nameOf(const QObject* object) {
    if (!object)
        return QStringLiteral("none");
    QString name = QString::fromLatin1(object->metaObject()->className());
    if (!object->objectName().isEmpty())
        name += QStringLiteral(" \"") + object->objectName() + QLatin1Char('"');
    if (const auto* w = qobject_cast<const QWindow*>(object)) {
        // winId() would create the platform window if there were none; handle() is asked first,
        // and 0 is shown instead.
        name += QStringLiteral(" x11=0x") + QString::number(w->handle() ? w->winId() : 0, 16);
        if (!w->title().isEmpty())
            name += QStringLiteral(" title=\"") + w->title() + QLatin1Char('"');
    } else if (const auto* w = qobject_cast<const QWidget*>(object); w && w->isWindow()) {
        name += QStringLiteral(" x11=0x") + QString::number(w->internalWinId(), 16);
    }
    return name;
}

// Lists windows and widgets separately, because Qt keeps both and they can disagree about what is
// shown. Hidden ones are left out. It reads GUI state and so belongs on the GUI thread.
QString windowState() {
    QStringList shown;
    for (const QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible())
            continue;
        QString entry = nameOf(w) + QLatin1Char(' ') + typeOf(w);
        if (w->transientParent())
            entry += QStringLiteral(" transient-for=(") + nameOf(w->transientParent()) + QLatin1Char(')');
        if (w->modality() != Qt::NonModal)
            entry += QStringLiteral(" modal");
        shown << entry;
    }
    QStringList widgets;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        QString entry = nameOf(w);
        if (w->parentWidget())
            entry += QStringLiteral(" parent=(") + nameOf(w->parentWidget()) + QLatin1Char(')');
        if (w->testAttribute(Qt::WA_QuitOnClose))
            entry += QStringLiteral(" quit-on-close");
        widgets << entry;
    }
    return QStringLiteral(
               "shown windows [%1]; shown top-level widgets [%2]; modal widget: %3; modal window: %4; "
               "popup: %5; quit on last window closed: %6; event loops running on this thread: %7")
        .arg(shown.join(QStringLiteral("; ")), widgets.join(QStringLiteral("; ")),
             nameOf(QApplication::activeModalWidget()), nameOf(QGuiApplication::modalWindow()),
             nameOf(QApplication::activePopupWidget()),
             QGuiApplication::quitOnLastWindowClosed() ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(QThread::currentThread()->loopLevel());
}

// Called after delivery, so isAccepted() gives the handler's decision. The receiver may be null by
// then; the line then names it "none".
void delivered(const QObject* receiver, const QEvent* event, bool result) {
    if (!enabled())
        return;
    switch (event->type()) {
    case QEvent::Close:
        // Top-level windows and widgets only: a widget inside a window never gets one from outside.
        if (const auto* w = qobject_cast<const QWidget*>(receiver); w && !w->isWindow())
            return;
        write(QStringLiteral("close event %1 to %2: %3; %4")
                  .arg(event->spontaneous() ? QStringLiteral("(spontaneous)") : QStringLiteral("(sent)"),
                       nameOf(receiver),
                       event->isAccepted() ? QStringLiteral("accepted") : QStringLiteral("ignored"),
                       windowState()));
        break;
    case QEvent::Quit:
        write(QStringLiteral("quit event to %1 delivered (%2)")
                  .arg(nameOf(receiver), result ? QStringLiteral("handled") : QStringLiteral("not handled")));
        break;
    default:
        break;
    }
}

} // namespace qev::app::closetrace
