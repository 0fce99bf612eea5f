// A main window, put together as the client does without its add-ons, shown over a temporary executable folder that holds a marking stylesheet, with a
// prompter that records every box and answers the file dialogs.
#pragma once

#include "app/MainWindow.h"
#include "client/ClientAssembly.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/ui/LargeTextView.h"
#include "support/RecordingPrompter.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/WindowControls.h"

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
        assembly = std::make_unique<client::ClientAssembly>(client::ClientAssembly::windowOnly());
        window = &assembly->window();
        window->formCreate();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        closeWindow();
        overrideExecutablePath({});
    }
    // As the client closes: hidden, the call given up, the close-time save, then the window goes.
    void closeWindow() {
        assembly.reset();
        window = nullptr;
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // "Pošlji" pressed, then the window's events processed until the call's answer is shown.
    void sendAndWait() {
        click(btnRequest(*window));
        waitForCallEnd();
    }
    void waitForCallEnd() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window->callRunning(); }, 60000))
            << "the call did not end";
    }

    RecordingPrompter prompter;
    QTemporaryDir dir;
    std::unique_ptr<client::ClientAssembly> assembly;
    app::MainWindow* window = nullptr;
};

} // namespace qev::test
