#include "app/Application.h"

#include "app/CloseTrace.h"
#include "app/ExceptionReport.h"

#include <QPointer>

namespace qev::app {

// No shared OpenGL context at start-up: it costs more than the whole window. The browser views
// make it when they first load the engine.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        if ((event->type() == QEvent::Close || event->type() == QEvent::Quit) && closetrace::enabled()) {
            // The receiver may be gone once the event is delivered.
            const QPointer<QObject> guard(receiver);
            const bool result = QApplication::notify(receiver, event);
            closetrace::delivered(guard, event, result);
            return result;
        }
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

} // namespace qev::app
