// Starts the real program, offscreen, against the local lab.
#include "testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using testsupport::Lab;

namespace {

QProcessEnvironment programEnvironment(const QString &dataHome, const QString &config)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", dataHome);
    if (config.isEmpty())
        env.insert("TESSARY_LUMBREL_CONFIG", dataHome + "/no-such-config.ini");
    else
        env.insert("TESSARY_LUMBREL_CONFIG", config);
    return env;
}

} // namespace

TEST(ProgramSmoke, StaysUpAgainstTheLabUntilToldToQuit)
{
    const auto lab = Lab::find();
    if (!lab)
        GTEST_SKIP() << "the local lab is not running";
    testsupport::TempAppData data;
    QProcess program;
    program.setProcessEnvironment(programEnvironment(data.path(), lab->configFile()));
    program.start(testsupport::executable(), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << qPrintable(program.errorString());

    EXPECT_FALSE(program.waitForFinished(4000))
        << "the program ended by itself: " << program.readAllStandardError().constData();
    ASSERT_EQ(program.state(), QProcess::Running);

    program.terminate(); // SIGTERM: the normal quit path
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
}

TEST(ProgramSmoke, MissingInstallationConfigurationEndsStartupWithAMessage)
{
    testsupport::TempAppData data;
    QProcess program;
    program.setProcessEnvironment(programEnvironment(data.path(), QString()));
    program.start(testsupport::executable(), {});
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("installation configuration"));
}
