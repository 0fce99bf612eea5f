/*
 * Forks, runs the scenario in the child and sends its lines through a pipe to the parent, which
 * splits them again. Empty lines are lost on the way, and a line holding a line break arrives as
 * two.
 */
#include "ssl/ChildProcess.h"

#include <exception>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qev::test {

QStringList runInChildProcess(const std::function<void(QStringList& out)>& scenario) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe for the child process";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        QStringList out;
        try {
            scenario(out);
        } catch (const std::exception& e) {
            out << QStringLiteral("uncaught: ") + QString::fromUtf8(e.what());
        }
        const QByteArray bytes = out.join(QLatin1Char('\n')).toUtf8();
        // One write may take only part of the bytes, so the rest is offered again.
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n =
                ::write(fds[1], bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        // No exit handlers: they belong to the parent's test run.
        ::_exit(0);
    }
    ::close(fds[1]);
    // Read to the end before waiting: a child with more output than the pipe holds would block in
    // write and never exit.
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process died";
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace qev::test
