#include "app/Application.h"

#include "app/ExceptionReport.h"

namespace qev::app {

// No shared OpenGL context at start-up: it costs more than the whole window. The browser views
// make it when they first load the engine.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

} // namespace qev::app
