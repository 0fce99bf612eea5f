// The main window as the client assembles it (settings, history, suites; no checks) over a temporary
// executable folder, the demo service on a free port, and suites written in the test.
#pragma once

#include "DemoServer.h"
#include "app/MainWindow.h"
#include "client/ClientAssembly.h"
#include "historyview/HistoryAttachment.h"
#include "historyview/HistoryPage.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ui/PageControl.h"
#include "suiteview/SuiteAttachment.h"
#include "suiteview/SuitePage.h"
#include "suiteview/SuiteResultsModel.h"
#include "support/RecordingPrompter.h"
#include "support/TestFiles.h"
#include "support/WindowControls.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace qev::test {

class SuiteWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        overrideExecutablePath(dir.filePath(QStringLiteral("qevtester")));
        writeFile(path("qevportal.xslt"), markingStylesheet("V1"));
        start();
    }
    void TearDown() override {
        close();
        overrideExecutablePath({});
    }

    // As main() assembles the client; the address is the demo service's.
    void start() {
        client::ClientAssembly::Parts parts;
        parts.checks = false;
        assembly = std::make_unique<client::ClientAssembly>(parts);
        window = &assembly->window();
        history = assembly->history();
        suites = assembly->suites();
        window->formCreate();
        eServer(*window)->setText(demoAddress());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // As the client closes: the settings saved while every part is attached.
    void close() {
        assembly.reset();
        window = nullptr;
        history = nullptr;
        suites = nullptr;
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QString demoAddress() const {
        return QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port());
    }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    suiteview::SuitePage* page() const { return suites->page(); }
    suiteview::SuiteResultsModel* model() const { return page()->model(); }
    void showSuitePage() { pcResponse(*window)->setCurrentWidget(page()); }

    // "Open suite…" answered with the folder, then its cases listed.
    void openSuite(const QString& folder) {
        showSuitePage();
        QSignalSpy listed(page(), &suiteview::SuitePage::listed);
        prompter.answerNextDialog(folder);
        click(page()->btnOpenSuite());
        ASSERT_TRUE(listed.wait(10000)) << "the cases were not listed";
    }
    // "Run", then every case's line until the run has ended.
    void runAndWait() {
        QSignalSpy ended(page(), &suiteview::SuitePage::runEnded);
        click(page()->btnRun());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, 60000)) << "the run did not end";
    }
    QString verdictOf(const char* name) const {
        const int row = model()->rowOf(QString::fromUtf8(name));
        return row < 0 ? QStringLiteral("<no line>") : model()->verdictText(row);
    }
    void selectCase(const char* name) {
        const int row = model()->rowOf(QString::fromUtf8(name));
        ASSERT_GE(row, 0);
        page()->table()->selectRow(row);
    }

    // A case's files; a null text leaves that file out.
    static void writeCase(const QString& folder, const char* name, const char* request, const char* expected,
                          const char* checks = nullptr) {
        QDir().mkpath(folder);
        const QString base = folder + u'/' + QString::fromUtf8(name);
        if (request)
            writeFile(base + QStringLiteral(".request.xml"), request);
        if (expected)
            writeFile(base + QStringLiteral(".expected.xml"), expected);
        if (checks)
            writeFile(base + QStringLiteral(".checks"), checks);
    }
    // The demo's answer to <Ping><Value>VALUE</Value></Ping>: the request echoed with a time stamp.
    static QByteArray echoOf(const char* value) {
        return QByteArray("<Response><Echo><Status>OK</Status><Timestamp>2020-01-01T00:00:00</Timestamp>"
                          "<Received><Ping><Value>") +
               value + "</Value></Ping></Received></Echo></Response>";
    }

    RunningDemo demo;
    RecordingPrompter prompter;
    QTemporaryDir dir;
    std::unique_ptr<client::ClientAssembly> assembly;
    // The assembly's.
    app::MainWindow* window = nullptr;
    historyview::HistoryAttachment* history = nullptr;
    suiteview::SuiteAttachment* suites = nullptr;
};

} // namespace qev::test
