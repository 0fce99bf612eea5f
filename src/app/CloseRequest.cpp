/*
 * Turns a window-manager close message into a queued close() of the main window. The constructor
 * looks up the two atoms that mark such a message, then installs one filter on the widget and one
 * on the application's native events. The widget filter records each X window id the widget gets.
 * The native filter compares the target of a message with that list, so a message to an earlier id
 * still counts. Both filters also feed the trace when it is on.
 */
#include "app/CloseRequest.h"

#include "app/CloseTrace.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace qev::app {
namespace {

// Sends the request and blocks until the X server answers. The second argument, 0, lets the server
// create the atom when it does not exist yet, so 0 comes back only when there was no reply. The
// reply is allocated by xcb with malloc, hence std::free.
std::uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto length = static_cast<std::uint16_t>(std::char_traits<char>::length(name));
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, length, name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : 0;
}

// Costs a round trip to the X server, so it is called only for trace lines. Without X11, for atom
// 0 or when the server gives no reply, the plain number stands in for the name.
QString atomName(std::uint32_t atom) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || atom == 0)
        return QString::number(atom);
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr), &std::free);
    if (!reply)
        return QString::number(atom);
    // The name in the reply has no terminating zero, so its length has to be passed along.
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                               xcb_get_atom_name_name_length(reply.get()));
}

QString hex(std::uint32_t id) {
    return QStringLiteral("0x") + QString::number(id, 16);
}

} // namespace

CloseRequest::CloseRequest(QWidget& window) : window_(&window) {
    // On another platform, or without a connection, the constructor leaves here with no filter
    // installed and installed_ false.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    protocolsAtom_ = internAtom(x11->connection(), "WM_PROTOCOLS");
    deleteAtom_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    if (!protocolsAtom_ || !deleteAtom_)
        return;
    // The widget may have no X window yet. The list then stays empty until WinIdChange reaches
    // eventFilter, which adds the first id.
    rememberWindowId();
    window.installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
    if (closetrace::enabled()) {
        closetrace::write(QStringLiteral("close requests watched for %1").arg(closetrace::nameOf(&window)));
        closetrace::watchNestedLoops();
        connect(qApp, &QGuiApplication::lastWindowClosed, this, [] {
            closetrace::write(QStringLiteral("last window closed; ") + closetrace::windowState());
        });
        connect(qApp, &QCoreApplication::aboutToQuit, this,
                [] { closetrace::write(QStringLiteral("about to quit")); });
    }
}

// Only the native filter is taken out by hand, and only while the application object still exists.
// Qt drops the widget's filter itself when this object goes.
CloseRequest::~CloseRequest() {
    if (installed_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void CloseRequest::rememberWindowId() {
    if (!window_)
        return;
    // internalWinId() only reports an existing id and gives 0 when there is none; winId() would
    // create a native window as a side effect.
    const auto id = static_cast<std::uint32_t>(window_->internalWinId());
    if (id == 0)
        return;
    // An id seen before is moved to the end instead of being stored twice: with {5, 9}, a return
    // to 5 gives {9, 5}. whichWindow relies on the current id being last.
    windowIds_.erase(std::remove(windowIds_.begin(), windowIds_.end(), id), windowIds_.end());
    windowIds_.push_back(id);
}

// Watches only: it returns false on each path, so the widget still handles its own events.
bool CloseRequest::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_)
        return false;
    if (event->type() == QEvent::WinIdChange)
        rememberWindowId();
    if (closetrace::enabled()) {
        switch (event->type()) {
        case QEvent::WinIdChange:
            closetrace::write(QStringLiteral("main window now on X window ") + hex(windowIds_.back()));
            break;
        case QEvent::Show:
            closetrace::write(QStringLiteral("main window shown"));
            break;
        case QEvent::Hide:
            closetrace::write(QStringLiteral("main window hidden; ") + closetrace::windowState());
            break;
        case QEvent::Close:
            closetrace::write(
                QStringLiteral("close event reaches the main window (%1)")
                    .arg(event->spontaneous() ? QStringLiteral("spontaneous") : QStringLiteral("sent")));
            break;
        default:
            break;
        }
    }
    return false;
}

// Which of the main window's X windows an event is about; "" for another window's.
QString CloseRequest::whichWindow(std::uint32_t id) const {
    const auto found = std::find(windowIds_.begin(), windowIds_.end(), id);
    if (found == windowIds_.end())
        return {};
    // With the ids {0x10, 0x20}, 0x20 is reported as the current X window and 0x10 as an earlier
    // one.
    return found + 1 == windowIds_.end()
               ? QStringLiteral("the main window's current X window ") + hex(id)
               : QStringLiteral("an earlier X window of the main window ") + hex(id);
}

void CloseRequest::traceWindowEvent(const void* xcbEvent) const {
    const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
    std::uint32_t id = 0;
    const char* what = nullptr;
    // The top bit marks an event that a client sent with SendEvent, so it is masked off before
    // comparing: 147 & 0x7f is 19, XCB_MAP_NOTIFY.
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY:
        id = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        what = "mapped";
        break;
    case XCB_UNMAP_NOTIFY:
        id = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
        what = "unmapped";
        break;
    case XCB_DESTROY_NOTIFY:
        id = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        what = "destroyed";
        break;
    case XCB_REPARENT_NOTIFY:
        id = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        what = "reparented";
        break;
    default:
        return;
    }
    // Events about windows outside the list give an empty text and leave no line.
    if (const QString which = whichWindow(id); !which.isEmpty())
        closetrace::write(which + QLatin1Char(' ') + QLatin1String(what));
}

// Returning true takes the message away from Qt; false leaves it to Qt's own handling. Everything
// but a delete request for one of the remembered ids, with no modal box open, ends in false.
bool CloseRequest::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !window_)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const bool tracing = closetrace::enabled();
    // Close messages normally come through SendEvent and carry the top bit: 161 & 0x7f is 33,
    // XCB_CLIENT_MESSAGE. Without the mask they would not be recognised.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
        if (tracing)
            traceWindowEvent(event);
        return false;
    }
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    const QString which = tracing ? whichWindow(request->window) : QString();
    if (tracing)
        closetrace::write(
            QStringLiteral("client message%1 to %2: format %3, type %4, data %5 %6")
                .arg((event->response_type & 0x80) ? QStringLiteral(" (sent)") : QString(),
                     which.isEmpty() ? QStringLiteral("X window ") + hex(request->window) : which)
                .arg(request->format)
                .arg(atomName(request->type),
                     request->format == 32 ? atomName(request->data.data32[0]) : QStringLiteral("-"))
                .arg(request->format == 32 ? QString::number(request->data.data32[1]) : QString()));
    // The format is tested first because data32 is meaningful only when the data was sent as
    // 32-bit items. The first item then names the protocol within WM_PROTOCOLS.
    if (request->format != 32 || request->type != protocolsAtom_ || request->data.data32[0] != deleteAtom_)
        return false;
    if (std::find(windowIds_.begin(), windowIds_.end(), request->window) == windowIds_.end()) {
        if (tracing)
            closetrace::write(QStringLiteral("close filter: another window's, left to Qt"));
        return false; // another window's: Qt's own handling
    }
    // A box that waits for the tester keeps the window open until it is answered, as Qt does.
    if (QApplication::activeModalWidget()) {
        if (tracing)
            closetrace::write(QStringLiteral("close filter: a modal box is open, left to Qt; ") +
                              closetrace::windowState());
        return false;
    }
    if (tracing)
        closetrace::write(
            QStringLiteral("close filter: taken, the main window is closed from the event loop"));
    // Closed from the event loop, as Qt closes on its own message: not inside the reading of events.
    QMetaObject::invokeMethod(
        window_.data(),
        [window = window_] {
            // The lambda holds a copy of the QPointer, which reads null once the window has been
            // destroyed, so a request still waiting in the queue does no harm.
            if (!window)
                return;
            if (closetrace::enabled())
                closetrace::write(
                    QStringLiteral("closing the main window (shown: %1); ")
                        .arg(window->isVisible() ? QStringLiteral("yes") : QStringLiteral("no")) +
                    closetrace::windowState());
            // False means that the window's close handler ignored the event. Only this result is
            // used afterwards, not the window, because close() deletes a widget that has
            // WA_DeleteOnClose set.
            const bool closed = window->close();
            if (closetrace::enabled())
                closetrace::write(QStringLiteral("close() returned %1; ")
                                      .arg(closed ? QStringLiteral("true") : QStringLiteral("false")) +
                                  closetrace::windowState());
        },
        Qt::QueuedConnection);
    // Qt must not see the message as well, or one request could close the window twice.
    return true;
}

} // namespace qev::app
