// The entry of the settings tests: the client's own application object on the offscreen platform.
#include "app/Application.h"
#include "service/QevPortalIntf.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Listing the tests at build time runs without the test environment: no display there either.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qev::service::registerQevPortalIntf();
    qev::app::Application app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
