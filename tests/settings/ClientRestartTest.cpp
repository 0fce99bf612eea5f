// The real client started twice over the same settings file: the address, the window's placement,
// the pages and every value entered come back, and are written back unchanged.
#include "platform/ui/DateField.h"
#include "platform/ui/Memo.h"
#include "settings/PageValues.h"
#include "settings/SettingsWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>

namespace qev::test {
namespace {

class ClientRestart : public SettingsWindowTest {
protected:
    // Every input control of every request page with its value as the tester sees it.
    QMap<QString, QString> shownValues() const {
        QMap<QString, QString> values;
        for (int i = 0; i < pcRequest(*window)->count(); ++i) {
            QWidget* page = pcRequest(*window)->widget(i);
            for (QWidget* control : settings::PageValues::takingPart(page)) {
                QString value;
                if (auto* edit = qobject_cast<QLineEdit*>(control))
                    value = edit->text();
                else if (auto* combo = qobject_cast<QComboBox*>(control))
                    value = QString::number(combo->currentIndex()) + u' ' + combo->currentText();
                else if (auto* date = qobject_cast<ui::DateField*>(control))
                    value = date->date().toString(Qt::ISODate);
                else if (auto* memo = qobject_cast<ui::Memo*>(control))
                    value = memo->text();
                values.insert(page->objectName() + u'/' + control->objectName(), value);
            }
        }
        return values;
    }

    // Enters a distinct value into every input control of every request page.
    void fillEveryControl() {
        int n = 0;
        for (int i = 0; i < pcRequest(*window)->count(); ++i) {
            for (QWidget* control : settings::PageValues::takingPart(pcRequest(*window)->widget(i))) {
                const QString name = control->objectName();
                ++n;
                if (auto* edit = qobject_cast<QLineEdit*>(control))
                    edit->setText(QString::fromUtf8("%1 č = [%2] ; x").arg(name).arg(n));
                else if (auto* combo = qobject_cast<QComboBox*>(control))
                    combo->setCurrentIndex(combo->count() - 1);
                else if (auto* date = qobject_cast<ui::DateField*>(control))
                    date->setDate(QDate(2020, 1, 1).addDays(n));
                else if (auto* memo = qobject_cast<ui::Memo*>(control))
                    memo->setText(QStringLiteral("%1\r\nline %2 100% <&>\r\n").arg(name).arg(n));
            }
        }
    }

    // Runs the copied client until its load has written the response tables, then asks it to stop
    // as the system would, and waits for it to close.
    void runClient(const std::function<void()>& whileRunning = {}) {
        const QString tables = dir.filePath(QStringLiteral("responsetables.xml"));
        QFile::remove(tables);
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(dir.path());
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(dir.filePath(QStringLiteral("qevtester")), {});
        ASSERT_TRUE(client.waitForStarted(30000));
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(tables) && waited.elapsed() < 60000 && client.state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(tables)) << client.readAll().toStdString();
        if (whileRunning)
            whileRunning();
        // The load ends in the event loop's first turn; the request to stop waits for that loop.
        ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
        if (!client.waitForFinished(60000)) {
            client.kill();
            client.waitForFinished();
            FAIL() << "the client did not close: " << client.readAll().toStdString();
        }
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.exitCode(), 0);
        EXPECT_FALSE(client.readAll().contains("error:"));
    }
};

TEST_F(ClientRestart, FindsEverythingAgain) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(QEV_TESTER_PATH), dir.filePath(QStringLiteral("qevtester"))));
    QFile::setPermissions(dir.filePath(QStringLiteral("qevtester")), QFile::ReadOwner | QFile::ExeOwner);
    QDir().mkpath(dir.filePath(QStringLiteral("demo")));
    const QString demoSchema = dir.filePath(QStringLiteral("demo/DemoRequest.xsd"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd"), demoSchema));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoResponse.xsd"),
                            dir.filePath(QStringLiteral("demo/DemoResponse.xsd"))));

    // The tester's session: the demo schema chosen, every field filled in.
    startWindow();
    chooseSchema(demoSchema);
    ASSERT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join(u'\n').toStdString();
    ASSERT_GE(pcRequest(*window)->count(), 3);
    eServer(*window)->setText(QStringLiteral("http://127.0.0.1:1024/soap/DUvoRuvozu"));
    window->setGeometry(120, 90, 760, 540);
    window->setRequestHeight(280);
    pcRequest(*window)->setActivePageIndex(2);
    pcResponse(*window)->setActivePageIndex(2);
    fillEveryControl();
    const QMap<QString, QString> values = shownValues();
    const auto pages = static_cast<std::size_t>(pcRequest(*window)->count());
    closeWindow();
    const QByteArray entered = boot();
    ASSERT_EQ(sectionsOf(entered).size(), 2 + pages);

    // A value in another notation than the client writes: only a load and a save bring it back.
    ini::ProfileFile(bootPath()).writeString(u"FRMMAIN", u"Left", QStringLiteral("0x78"));
    runClient();
    EXPECT_EQ(sectionsOf(boot()), sectionsOf(entered));

    // Closed while maximized: the state is kept, and the bounds of the normal state are neither
    // read nor written.
    ini::ProfileFile(bootPath()).writeInteger(u"FRMMAIN", u"WindowState", 2);
    ini::ProfileFile(bootPath()).writeString(u"FRMMAIN", u"Left", QStringLiteral("0x78"));
    const QByteArray maximized = boot();
    ini::ProfileFile(bootPath()).writeString(u"FRMMAIN", u"RequestHeight", QStringLiteral("0x118"));
    runClient();
    EXPECT_EQ(sectionsOf(boot()), sectionsOf(maximized));

    // The values as the tester finds them in the window.
    startWindow();
    EXPECT_EQ(eServer(*window)->text(), "http://127.0.0.1:1024/soap/DUvoRuvozu");
    EXPECT_EQ(pcRequest(*window)->activePageIndex(), 2);
    EXPECT_EQ(pcResponse(*window)->activePageIndex(), 2);
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window->requestHeight(), 280);
    EXPECT_EQ(shownValues(), values);
}

// Rebuilt or upgraded while it runs, the client still saves into the settings file beside it.
TEST_F(ClientRestart, AnExecutableReplacedWhileRunningSavesBesideItself) {
    const QString executable = dir.filePath(QStringLiteral("qevtester"));
    const auto install = [&] {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QEV_TESTER_PATH), executable));
        QFile::setPermissions(executable, QFile::ReadOwner | QFile::ExeOwner);
    };
    install();
    QDir().mkpath(dir.filePath(QStringLiteral("demo")));
    const QString demoSchema = dir.filePath(QStringLiteral("demo/DemoRequest.xsd"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoRequest.xsd"), demoSchema));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QEV_DEMO_SCHEMAS "/DemoResponse.xsd"),
                            dir.filePath(QStringLiteral("demo/DemoResponse.xsd"))));
    writeFile(bootPath(), "[SETUP]\r\nSchemaFile=" + demoSchema.toUtf8() + "\r\n");

    runClient([&] {
        ASSERT_TRUE(QFile::remove(executable));
        install();
    });
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("qevtester (deleted).boot"))));
    EXPECT_EQ(stored("FRMMAIN", "WindowState"), "0") << "the close-time save did not reach the file";
    EXPECT_EQ(stored("SETUP", "SchemaFile"), demoSchema);
}

} // namespace
} // namespace qev::test
