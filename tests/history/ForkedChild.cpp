/*
 * Runs a scenario in a forked process and carries its lines back to the test over a pipe: the
 * child sends them with writeLine, the parent takes them one by one with readLine and collects the
 * exit status with wait.
 */
#include "history/ForkedChild.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qev::test {

ForkedChild::ForkedChild(const std::function<int(int out)>& scenario) {
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        const int status = scenario(fds[1]);
        ::close(fds[1]);
        ::_exit(status);
    }
    ::close(fds[1]);
    // The parent's copy of the writing end is closed just above; left open, it would keep readLine
    // waiting after the child has ended.
    in_ = fds[0];
}

ForkedChild::~ForkedChild() {
    kill();
    wait();
    if (in_ >= 0)
        ::close(in_);
}

std::optional<QByteArray> ForkedChild::readLine() {
    for (;;) {
        const qsizetype end = pending_.indexOf('\n');
        if (end >= 0) {
            QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            return line;
        }
        char buffer[256];
        const ssize_t n = in_ < 0 ? 0 : ::read(in_, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        pending_.append(buffer, n);
    }
}

void ForkedChild::kill() {
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
}

int ForkedChild::wait() {
    if (pid_ <= 0)
        return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Forgetting the pid lets the destructor follow an explicit wait: kill then does nothing and
    // wait returns -1 at once.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeLine(int out, const QByteArray& line) {
    const QByteArray bytes = line + '\n';
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(out, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace qev::test
