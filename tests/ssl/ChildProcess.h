// Runs a test scenario in a child process, so that process-wide state (the loaded OpenSSL
// libraries, the use count) starts afresh, and hands back the lines it wrote.
#pragma once

#include <QStringList>
#include <functional>

namespace qev::test {

// The scenario must not start threads before it runs; it may start its own. An exception that
// leaves it becomes a line "uncaught: <text>"; a child that dies fails the calling test.
QStringList runInChildProcess(const std::function<void(QStringList& out)>& scenario);

} // namespace qev::test
