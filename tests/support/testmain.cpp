// Test main shared by every suite: one Qt application object per process,
// offscreen by default, and a private application-data folder so that no
// test ever sees the user's real preferences, nor the desktop's
// notification service: notices stay inside the program unless a test runs
// on a session bus of its own (LUMBREL_TEST_SESSION_BUS=1, under
// dbus-run-session).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>

#ifdef LUMBREL_TEST_GUI
#include "app/focusframestyle.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    if (qEnvironmentVariable("LUMBREL_TEST_SESSION_BUS") != QLatin1String("1"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("unix:path=/nonexistent/lumbrel-test-bus"));

    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
#ifdef LUMBREL_TEST_GUI
    // The program's buttons as its App draws them.
    FocusFrameStyle::install();
#endif
    return RUN_ALL_TESTS();
}
