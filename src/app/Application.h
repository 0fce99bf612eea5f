// The application object: catches every exception that leaves an event handler and shows it.
#pragma once

#include <QApplication>

namespace qev::app {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace qev::app
