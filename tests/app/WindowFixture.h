// A main window shown over a temporary executable folder that holds a marking stylesheet, with a
// prompter that records every box and answers the file dialogs.
#pragma once

#include "app/MainWindow.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ui/LargeTextView.h"
#include "support/RecordingPrompter.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace qev::test {

// A server handler that answers every call with this response document.
inline TestHttpServer::Handler answering(const std::string& responseDocument) {
    return [responseDocument](const RecordedRequest&) {
        return CannedResponse{200, "text/xml", TestHttpServer::soapAnswer(responseDocument)};
    };
}

class WindowFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        overrideExecutablePath(dir.filePath(QStringLiteral("qevtester")));
        writeFile(path("qevportal.xslt"), markingStylesheet("V1"));
        window = std::make_unique<app::MainWindow>();
        window->formCreate();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        overrideExecutablePath({});
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // "Pošlji" pressed, then the window's events processed until the call's answer is shown.
    void sendAndWait() {
        click(window->btnRequest());
        waitForCallEnd();
    }
    void waitForCallEnd() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->callRunning(); }, 60000))
            << "the call did not end";
    }

    RecordingPrompter prompter;
    QTemporaryDir dir;
    std::unique_ptr<app::MainWindow> window;
};

} // namespace qev::test
