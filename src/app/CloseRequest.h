// Every close request the X window system delivers for the main window closes it, also those Qt
// itself would drop.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace qev::app {

// A window manager (or a tester's script) asks a window to close with a WM_PROTOCOLS /
// WM_DELETE_WINDOW client message addressed to its X window. Qt drops such a message when it is
// addressed to an X window the widget had before (the first page of the browser views may move
// the window onto a new X window for OpenGL: a request sent before that move is handled after it),
// and while it still counts the window as blocked by a modal box. Both are taken here and turned
// into an ordinary close of the window, unless a modal box is open: that one is answered first.
// Installed only on X11; elsewhere it does nothing.
class CloseRequest : public QObject, public QAbstractNativeEventFilter {
public:
    explicit CloseRequest(QWidget& window);
    ~CloseRequest() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rememberWindowId();
    QString whichWindow(std::uint32_t id) const;
    // The main window's X windows mapped, unmapped or gone, for the trace.
    void traceWindowEvent(const void* xcbEvent) const;

    QPointer<QWidget> window_;
    bool installed_ = false;
    std::uint32_t protocolsAtom_ = 0;
    std::uint32_t deleteAtom_ = 0;
    // Every X window the main window has had: the current one last.
    std::vector<std::uint32_t> windowIds_;
};

} // namespace qev::app
