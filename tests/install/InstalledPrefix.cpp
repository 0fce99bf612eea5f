/*
 * Installs the build tree into a temporary folder and starts programs from it, as the current user
 * or as uid 65534. The programs run through runProgram, which waits for the end and hands back the
 * exit code and both output streams; commandAs only builds the command line for it. Failures are
 * reported with EXPECT, so the running test fails but goes on. The folders live as long as the
 * object that owns them, so a path taken from it must not outlive it.
 */
#include "InstalledPrefix.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qev::test {
namespace {

// Serves as user id and as group id, in chown as well as in the options of setpriv.
constexpr uid_t kNobody = 65534;

// Readable and passable by everyone, as an installed tree is.
void openToEveryone(const QString& folder) {
    // QTemporaryDir makes its folder for the owner alone (0700), which another uid could not
    // enter; this makes it 0755.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace

InstalledPrefix::InstalledPrefix() {
    openToEveryone(dir_.path());
    const ProgramRun run =
        runProgram({QStringLiteral(QEV_CMAKE), QStringLiteral("--install"), QStringLiteral(QEV_BUILD_TREE),
                    QStringLiteral("--prefix"), dir_.path()},
                   QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
}

QString InstalledPrefix::path(const QString& relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QStringList InstalledPrefix::files() const {
    QStringList found;
    // Hidden files and broken links are listed too, folders are not.
    QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(dir_.path()).relativeFilePath(it.next());
    // The iterator promises no order; sorted lists can be compared with ==.
    found.sort();
    return found;
}

UserHome::UserHome(const RunAs& user) {
    openToEveryone(dir_.path());
    if (user.nobody) {
        EXPECT_EQ(::chown(QFile::encodeName(dir_.path()).constData(), kNobody, kNobody), 0);
    }
}

QString UserHome::path(const QString& relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QProcessEnvironment UserHome::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Set XDG folders would take precedence over HOME and lead the program out of this home.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                             "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
        env.remove(QLatin1String(name));
    return env;
}

QStringList commandAs(const RunAs& user, const QString& program, const QStringList& arguments) {
    if (!user.nobody)
        return QStringList{program} + arguments;
    // setpriv replaces itself with the program, so the process id a caller sees, and signals, is
    // the program's own.
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(kNobody),
                       QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"),
                       QStringLiteral("--")} +
           QStringList{program} + arguments;
}

ProgramRun runProgram(const QStringList& command, const QProcessEnvironment& environment,
                      const QString& folder) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(command.first(), command.mid(1));
    // A program that reads its standard input gets end of file at once instead of waiting for the
    // timeout.
    process.closeWriteChannel();
    ProgramRun run;
    EXPECT_TRUE(process.waitForFinished(120000)) << command.join(u' ').toStdString() << ": still running";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << command.join(u' ').toStdString();
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace qev::test
