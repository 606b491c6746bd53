// Test main of the application-object suite: the process's application
// object is an App, as in the program. Offscreen by default, with a private
// application-data folder; the start-up that the App runs by itself once the
// event loop turns is let run here, with the splash screen counted instead
// of shown.
#include "appmain.h"

#include "app/app.h"
#include "app/windowhooks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace appmain {
int splashScreensAtStart = 0;
}

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());

    ::testing::InitGoogleTest(&argc, argv);
    App app(argc, argv);
    WindowHooks::showSplashScreen = [] { ++appmain::splashScreensAtStart; };
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    WindowHooks::resetToDefaults();
    return RUN_ALL_TESTS();
}
