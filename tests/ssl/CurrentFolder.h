// Makes the process's current folder another one for the length of a scope: "Zevora1.pfx" is
// looked up there.
#pragma once

#include <QDir>
#include <QString>

namespace qev::test {

class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder) : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString previous_;
};

} // namespace qev::test
