// qevtester run as a process of its own with no display, its exit status and both output streams kept.
#pragma once

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace qev::test {

struct TesterOutcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

struct TesterSetting {
    QString folder;                                    // the working folder; empty: this process's
    QString program = QStringLiteral(QEV_TESTER_PATH); // a copy elsewhere keeps its files beside it
    QList<std::pair<QString, QString>> environment;    // variables set for it
};

inline TesterOutcome runTesterProcess(const QStringList& arguments, const TesterSetting& setting = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    for (const auto& [name, value] : setting.environment)
        env.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(env);
    if (!setting.folder.isEmpty())
        process.setWorkingDirectory(setting.folder);
    process.start(setting.program, arguments);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120000)) << "still running";
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace qev::test
