// The build installed into a temporary prefix, and programs run from it as this user or as the
// unprivileged user "nobody", with a home of their own.
#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace qev::test {

struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Who runs a program: this process's user, or "nobody" (only when this process runs as root).
struct RunAs {
    const char* name;
    bool nobody;
};

class InstalledPrefix {
public:
    // Installs with cmake --install; a failure fails the running test.
    InstalledPrefix();
    QString path(const QString& relative = {}) const;
    // Every file below the prefix, relative to it, sorted.
    QStringList files() const;

private:
    QTemporaryDir dir_;
};

// A temporary home owned by the user, readable by everyone.
class UserHome {
public:
    explicit UserHome(const RunAs& user);
    QString path(const QString& relative = {}) const;
    // The environment of a program of that user: this home, no display, the XDG folders unset.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir dir_;
};

// The program and arguments as the user would start them (through setpriv for "nobody").
QStringList commandAs(const RunAs& user, const QString& program, const QStringList& arguments);
// Runs to its end within two minutes.
ProgramRun runProgram(const QStringList& command, const QProcessEnvironment& environment,
                      const QString& folder = {});

} // namespace qev::test
