#include "app/Application.h"

#include "app/ExceptionReport.h"

namespace qev::app {

int& Application::prepare(int& argc) {
    // The browser views share the GL contexts of the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return argc;
}

Application::Application(int& argc, char** argv) : QApplication(prepare(argc), argv) {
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
