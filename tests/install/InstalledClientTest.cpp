// The installed client run as this user and as the ordinary user "nobody", each under a home of its
// own: the settings file in ~/.config/qevtester/, tmp.xml, tmp.html and responsetables.xml in
// ~/.cache/qevtester/, the default stylesheet and the browser engine library found from the installed
// layout, and nothing written into the prefix.
#include "DemoServer.h"
#include "InstalledPrefix.h"
#include "app/MainWindow.h"
#include "client/ClientAssembly.h"
#include "platform/core/ClientFiles.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ui/Memo.h"
#include "support/RecordingPrompter.h"
#include "support/TestFiles.h"
#include "support/WindowControls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qev;
using namespace qev::test;

namespace qev::test {
void PrintTo(const RunAs& user, std::ostream* os) {
    *os << user.name;
}
} // namespace qev::test

namespace {

const RunAs kUsers[] = {{"ThisUser", false}, {"Nobody", true}};

// The client as installed puts it together, with its settings only.
client::ClientAssembly::Parts settingsOnly() {
    client::ClientAssembly::Parts parts = client::ClientAssembly::windowOnly();
    parts.settings = true;
    return parts;
}

QString demoUrl(const RunningDemo& demo) {
    return QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port());
}

uint uidOf(const RunAs& user) {
    return user.nobody ? 65534 : ::geteuid();
}

// Owned by the user, as if the client had made it.
void giveTo(const RunAs& user, const QString& path) {
    if (user.nobody) {
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0) << path.toStdString();
    }
}

class InstalledClient : public testing::TestWithParam<RunAs> {
protected:
    void SetUp() override {
        if (GetParam().nobody && ::geteuid() != 0)
            GTEST_SKIP() << "only root runs a program as another user";
    }
    InstalledPrefix prefix;
};

} // namespace

// The window of the installed program remembers a request schema, so its start writes the response
// tables; stopped as the system stops it, it saves its settings. The command line then reads them.
TEST_P(InstalledClient, WindowAndCommandLineKeepTheirFilesInTheUsersFolders) {
    const RunAs& user = GetParam();
    const UserHome home(user);
    RunningDemo demo;
    const QStringList installedBefore = prefix.files();

    QDir().mkpath(home.path(QStringLiteral(".config/qevtester")));
    const QString boot = home.path(QStringLiteral(".config/qevtester/qevtester.boot"));
    writeFile(boot,
              QStringLiteral("[SETUP]\r\nServerCall=%1\r\nSchemaFile=%2\r\n")
                  .arg(demoUrl(demo), prefix.path(QStringLiteral("share/qevtester/schemas/DemoRequest.xsd")))
                  .toUtf8());
    for (const char* made : {".config", ".config/qevtester", ".config/qevtester/qevtester.boot"})
        giveTo(user, home.path(QLatin1String(made)));

    const QString tables = home.path(QStringLiteral(".cache/qevtester/responsetables.xml"));
    const QStringList command = commandAs(user, prefix.path(QStringLiteral("bin/qevtester")), {});
    QProcess client;
    client.setProcessEnvironment(home.environment());
    client.setWorkingDirectory(home.path());
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(command.first(), command.mid(1));
    ASSERT_TRUE(client.waitForStarted(30000));
    const bool written =
        QTest::qWaitFor([&] { return QFile::exists(tables) || client.state() != QProcess::Running; }, 60000);
    ASSERT_TRUE(written && QFile::exists(tables)) << client.readAll().toStdString();
    ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAll().toStdString();

    EXPECT_NE(readFile(tables).indexOf("Response"), -1);
    const QByteArray saved = readFile(boot);
    EXPECT_NE(saved.indexOf(QStringLiteral("ServerCall=%1\r\n").arg(demoUrl(demo)).toUtf8()), -1);
    EXPECT_NE(saved.indexOf("[FRMMAIN]"), -1) << saved.toStdString(); // written by the window's save
    EXPECT_EQ(QFileInfo(boot).ownerId(), uidOf(user));
    EXPECT_EQ(QFileInfo(tables).ownerId(), uidOf(user));
    EXPECT_EQ(prefix.files(), installedBefore);
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList());

    // The address comes from the settings the window saved.
    const ProgramRun sent =
        runProgram(commandAs(user, prefix.path(QStringLiteral("bin/qevtester")),
                             {QStringLiteral("--settings"), QStringLiteral("--send"),
                              prefix.path(QStringLiteral("share/qevtester/requests/CustomerQuery.xml"))}),
                   home.environment(), home.path());
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    EXPECT_NE(sent.out.indexOf("CustomerQuery"), -1) << sent.out.toStdString();
    EXPECT_EQ(demo.waitForLog(1).size(), 1);
    EXPECT_EQ(prefix.files(), installedBefore);
}

// A call from the window, run in a process of the user (this test program, pointed at the installed
// executable): see InstalledWindow below.
TEST_P(InstalledClient, WindowsCallWritesItsAnswerToTheCacheFolder) {
    const RunAs& user = GetParam();
    const UserHome home(user);
    QProcessEnvironment env = home.environment();
    env.insert(QStringLiteral("QEV_INSTALLED_PREFIX"), prefix.path());
    // A copy the user can run wherever the build folder lies.
    const QString program = home.path(QStringLiteral("qev_install_tests"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    const ProgramRun run = runProgram(
        commandAs(user, program,
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=InstalledWindow.DISABLED_CallsAndSavesInTheUsersFolders")}),
        env, home.path());
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_NE(run.out.indexOf("[  PASSED  ] 1 test"), -1) << run.out.toStdString();
    for (const char* file :
         {".cache/qevtester/tmp.xml", ".cache/qevtester/tmp.html", ".config/qevtester/qevtester.boot"})
        EXPECT_EQ(QFileInfo(home.path(QLatin1String(file))).ownerId(), uidOf(user)) << file;
}

INSTANTIATE_TEST_SUITE_P(Users, InstalledClient, testing::ValuesIn(kUsers),
                         [](const auto& info) { return std::string(info.param.name); });

// Run only by the test above, in a process of the user under its home, with the executable path of
// the installed client: "Pošlji" to the demo service, then a second start reads the settings back.
TEST(InstalledWindow, DISABLED_CallsAndSavesInTheUsersFolders) {
    const QString prefix = qEnvironmentVariable("QEV_INSTALLED_PREFIX");
    ASSERT_FALSE(prefix.isEmpty());
    overrideExecutablePath(prefix + QStringLiteral("/bin/qevtester"));
    const QString home = QDir::homePath();
    RecordingPrompter prompter;
    RunningDemo demo;
    const QString engine = prefix + QStringLiteral("/lib/qevtester/libqevbrowser.so");
    {
        client::ClientAssembly assembly(settingsOnly());
        app::MainWindow& window = assembly.window();
        window.formCreate();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        eServer(window)->setText(demoUrl(demo));
        mCustom(window)->setText(QString::fromUtf8(
            readFile(prefix + QStringLiteral("/share/qevtester/requests/CustomerQuery.xml"))));
        QTest::mouseClick(btnRequest(window), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.callRunning(); }, 60000));
        EXPECT_EQ(prompter.errors, QStringList());

        EXPECT_EQ(elementText(home + QStringLiteral("/.cache/qevtester/tmp.xml"), "RequestType"),
                  QStringLiteral("CustomerQuery"));
        // Rendered through the installed default stylesheet.
        EXPECT_NE(readFile(home + QStringLiteral("/.cache/qevtester/tmp.html")).indexOf("CustomerQuery"), -1);
        // The views' engine comes from the installed library folder.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return readFile(QStringLiteral("/proc/self/maps")).contains(engine.toUtf8()); }, 60000));
        assembly.close();
    }
    {
        client::ClientAssembly assembly(settingsOnly());
        app::MainWindow& window = assembly.window();
        window.formCreate();
        EXPECT_EQ(eServer(window)->text(), demoUrl(demo));
        assembly.close();
    }
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/.config/qevtester/qevtester.boot")));
    EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("/bin/tmp.xml")));
    EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("/bin/qevtester.boot")));

    // A folder this user cannot write, not an installed layout, sends the files to the same places.
    if (::geteuid() != 0) {
        overrideExecutablePath(QStringLiteral("/usr/sbin/qevtester"));
        EXPECT_TRUE(usesUserFolders());
        EXPECT_EQ(configFolder(), home + QStringLiteral("/.config/qevtester/"));
        EXPECT_EQ(cacheFolder(), home + QStringLiteral("/.cache/qevtester/"));
    }
    overrideExecutablePath({});
}
