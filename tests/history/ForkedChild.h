// A forked copy of the test process that runs one scenario and reports by lines on a pipe, so a
// test can run several recorders at once, or kill one at a chosen point of its work.
#pragma once

#include <QByteArray>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace qev::test {

class ForkedChild {
public:
    // The scenario gets the pipe's writing end; the child ends with its return value as the exit
    // status, without exit handlers (they belong to the test run).
    explicit ForkedChild(const std::function<int(int out)>& scenario);
    ~ForkedChild(); // kills a child still running
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    // The next line the child wrote, without its end; nothing once the child closed the pipe.
    std::optional<QByteArray> readLine();
    void kill();
    // The exit status, or -1 for a child that did not exit by itself.
    int wait();

private:
    pid_t pid_ = -1;
    int in_ = -1;
    QByteArray pending_;
};

// Writes one line from inside a child scenario.
void writeLine(int out, const QByteArray& line);

} // namespace qev::test
