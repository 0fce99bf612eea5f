#include "app/CloseRequest.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace qev::app {
namespace {

std::uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto length = static_cast<std::uint16_t>(std::char_traits<char>::length(name));
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, length, name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : 0;
}

} // namespace

CloseRequest::CloseRequest(QWidget& window) : window_(&window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    protocolsAtom_ = internAtom(x11->connection(), "WM_PROTOCOLS");
    deleteAtom_ = internAtom(x11->connection(), "WM_DELETE_WINDOW");
    if (!protocolsAtom_ || !deleteAtom_)
        return;
    rememberWindowId();
    window.installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
}

CloseRequest::~CloseRequest() {
    if (installed_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void CloseRequest::rememberWindowId() {
    if (!window_)
        return;
    const auto id = static_cast<std::uint32_t>(window_->internalWinId());
    if (id == 0)
        return;
    windowIds_.erase(std::remove(windowIds_.begin(), windowIds_.end(), id), windowIds_.end());
    windowIds_.push_back(id);
}

bool CloseRequest::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::WinIdChange)
        rememberWindowId();
    return false;
}

bool CloseRequest::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !window_)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->type != protocolsAtom_ || request->data.data32[0] != deleteAtom_)
        return false;
    if (std::find(windowIds_.begin(), windowIds_.end(), request->window) == windowIds_.end())
        return false; // another window's: Qt's own handling
    // A box that waits for the tester keeps the window open until it is answered, as Qt does.
    if (QApplication::activeModalWidget())
        return false;
    // Closed from the event loop, as Qt closes on its own message: not inside the reading of events.
    QMetaObject::invokeMethod(
        window_.data(),
        [window = window_] {
            if (window)
                window->close();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace qev::app
