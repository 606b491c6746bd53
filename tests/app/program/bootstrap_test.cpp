// The program's start-up as a process: an installation configuration whose
// cipher key is missing or too short ends the start-up with a message and a
// non-zero exit, before any window and without echoing the key; a good one
// starts the program, which quits cleanly on SIGTERM.
#include "testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Run {
    int exitCode = -1;
    bool finished = false;
    QByteArray standardError;
};

QProcessEnvironment environmentFor(const QString &dataHome, const QString &config)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("TESSARY_LUMBREL_CONFIG", config);
    return env;
}

} // namespace

TEST(Bootstrap, AnUnusableCipherKeyEndsTheStartUpWithAMessage)
{
    struct Case {
        const char *why;
        QByteArray keyLine;
        QByteArray secret; // must not appear in the output
    } cases[] = {
        {"no key", "", ""},
        {"empty key", "KeyText=\n", ""},
        {"15 bytes", "KeyText=" + QByteArray("fifteen-secret!").toBase64() + "\n",
         QByteArray("fifteen-secret!").toBase64()},
        {"not Base64", "KeyText=sec*ret*key*text*here*\n", "sec*ret*key*text*here*"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        testsupport::TempAppData data;
        const QString config = dir.filePath("tessary-lumbrel.ini");
        ASSERT_TRUE(testsupport::writeFile(config, "[Lab]\nHost=127.0.0.1:9\n" + c.keyLine));
        QProcess program;
        program.setProcessEnvironment(environmentFor(data.path(), config));
        program.start(testsupport::executable(), {});
        ASSERT_TRUE(program.waitForFinished(15000)) << c.why;
        const QByteArray err = program.readAllStandardError();
        EXPECT_NE(program.exitCode(), 0) << c.why;
        EXPECT_TRUE(err.contains("KeyText")) << c.why << ": " << err.constData();
        if (!c.secret.isEmpty()) {
            EXPECT_FALSE(err.contains(c.secret)) << c.why;
        }
        // Nothing of the run was started: no program folder was made.
        EXPECT_FALSE(QFileInfo::exists(data.programFolder())) << c.why;
    }
}

TEST(Bootstrap, AGoodConfigurationStartsTheProgramWhichQuitsOnSigterm)
{
    QTemporaryDir dir;
    testsupport::TempAppData data;
    const QString config = dir.filePath("tessary-lumbrel.ini");
    const QByteArray key = QByteArray(34, '\x5a').toBase64();
    ASSERT_TRUE(testsupport::writeFile(config, "[Lab]\nHost=127.0.0.1:9\nKeyText=" + key + "\n"));
    QProcess program;
    program.setProcessEnvironment(environmentFor(data.path(), config));
    program.start(testsupport::executable(), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The start-up ran: the program's folder exists (made once the quit on
    // SIGTERM is in place), and the program still runs.
    const bool folderMade = QTest::qWaitFor([&] {
        return QFileInfo(data.programFolder()).isDir() || program.state() != QProcess::Running;
    }, 120000);
    ASSERT_TRUE(folderMade && QFileInfo(data.programFolder()).isDir()) << program.readAllStandardError().constData();
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().constData();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray out = program.readAllStandardError() + program.readAllStandardOutput();
    EXPECT_FALSE(out.contains(key));
}
