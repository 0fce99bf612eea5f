// Start-up of the client: service registration, application object, main window. Started with
// arguments it is the command-line sender instead, which never makes a widget.
#include "app/Application.h"
#include "app/CloseRequest.h"
#include "app/MainWindow.h"
#include "app/SettingsAttachment.h"
#include "app/TerminationRequest.h"
#include "checks/view/ChecksAttachment.h"
#include "cli/CommandLineSender.h"
#include "historyview/HistoryAttachment.h"
#include "platform/ui/WidgetPrompter.h"
#include "platform/work/BackgroundWork.h"
#include "service/QevPortalIntf.h"
#include "suiteview/SuiteAttachment.h"
#include "transport/ssl/OpenSslLibraries.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>

int main(int argc, char** argv) {
    if (argc > 1)
        return qev::cli::runCommandLine(argc, argv);

    // Before anything else: the window's transport binds to the registered interface.
    qev::service::registerQevPortalIntf();

    // The font configuration (some sixty files) is read on a second thread while the application
    // object connects to the display: the window's first text needs it, the display does not. The
    // HTTP and XML libraries start with the first call.
    qev::work::BackgroundWork fontConfiguration(qev::work::BackgroundWork::Order::AtOnce);
    fontConfiguration.start([](const qev::work::BackgroundWork::Task&) { FcInit(); });
    qev::app::Application app(argc, argv);
    fontConfiguration.waitUntilIdle();
    qev::ui::WidgetPrompter prompter;
    qev::Prompter::install(&prompter);

    qev::app::MainWindow window;
    prompter.setOwner(&window);
    // Other areas attach their parts to the window here, before it is created for the tester.
    qev::app::SettingsAttachment settings(window);
    qev::historyview::HistoryAttachment history(window);
    qev::checks::ChecksAttachment checks(window, settings);
    qev::suiteview::SuiteAttachment suites(window, settings, history.page());
    // Stopped from outside, the client closes as if the tester had closed it.
    qev::app::TerminationRequest termination([&window] { window.close(); });
    // Every close request of the window system reaches the window, also those Qt would drop.
    qev::app::CloseRequest closeRequest(window);
    window.formCreate();
    window.show();
    const int rc = app.exec();

    // Saved while every control still holds its value; then the window goes.
    window.hide();
    const bool callLeft = !window.giveUpCall(std::chrono::milliseconds(250));
    window.formDestroy();
    if (callLeft) {
        // The call given up is inside a step no library can stop (a huge answer being parsed or
        // rendered): the settings are saved, and the client ends without waiting for that thread.
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    qev::transport::UnloadSSLLibraries();
    qev::Prompter::install(nullptr);
    return rc;
}
