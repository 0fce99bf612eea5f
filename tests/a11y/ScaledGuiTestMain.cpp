// The entry of the GUI tests that look at the window at twice the scale, as a desktop of high density
// shows it: the scale is set before the application starts, as the desktop's session sets it.
#include "app/Application.h"
#include "service/QevPortalIntf.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    qev::service::registerQevPortalIntf();
    qev::app::Application app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
