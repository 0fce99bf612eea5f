// Start-up of the client: service registration, application object, the window put together with
// its parts. Started with arguments it is the command-line sender instead, which never makes a
// widget.
#include "app/Application.h"
#include "app/CloseRequest.h"
#include "app/MainWindow.h"
#include "app/TerminationRequest.h"
#include "cli/CommandLineSender.h"
#include "client/ClientAssembly.h"
#include "platform/ui/WidgetPrompter.h"
#include "platform/work/BackgroundWork.h"
#include "service/QevPortalIntf.h"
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

    // The window and its parts, attached before the window is created for the tester.
    qev::client::ClientAssembly client;
    qev::app::MainWindow& window = client.window();
    prompter.setOwner(&window);
    // Stopped from outside, the client closes as if the tester had closed it.
    qev::app::TerminationRequest termination([&window] { window.close(); });
    // Every close request of the window system reaches the window, also those Qt would drop.
    qev::app::CloseRequest closeRequest(window);
    window.formCreate();
    window.show();
    const int rc = app.exec();

    // Saved while every control still holds its value; then the parts go, and the window.
    if (!client.close(std::chrono::milliseconds(250))) {
        // The call given up is inside a step no library can stop (a huge answer being parsed or
        // rendered): the settings are saved, and the client ends without waiting for that thread.
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    qev::transport::UnloadSSLLibraries();
    qev::Prompter::install(nullptr);
    return rc;
}
