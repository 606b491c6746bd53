// Starts the real program, offscreen, against the local lab.
#include "lockholder.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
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

// The start printed "QObject::connect(QObject, Unknown): invalid nullptr
// parameter": the GUI thread's network manager closed its TLS connections
// after the application object had gone.
TEST(ProgramSmoke, StartAndQuitWriteNothingOnStderr)
{
    const auto lab = Lab::find();
    if (!lab)
        GTEST_SKIP() << "the local lab is not running";
    testsupport::TempAppData data;
    QTemporaryDir runtime;  // as a desktop session has one
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = programEnvironment(data.path(), lab->configFile());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(testsupport::executable(), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Up to the hand-over after the price list: the list is cached then.
    const QString cache = QDir(data.programFolder()).filePath("LumbrelPrices.xml");
    for (int i = 0; i < 300 && !QFileInfo::exists(cache); ++i)
        program.waitForFinished(100);
    EXPECT_TRUE(QFileInfo::exists(cache));
    program.waitForFinished(1000);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 0);
    QStringList lines = QString::fromLocal8Bit(program.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    // The offscreen platform's own notes ("This plugin does not support
    // raise()", ... propagateSizeHints()) are no messages of the program's.
    lines.removeIf([](const QString &line) { return line.startsWith(u"This plugin does not support "); });
    EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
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

// --help and --version answer on stdout and end the program, offscreen or
// with no display at all, with no installation configuration anywhere, and
// while another copy holds the data folder.
TEST(ProgramSmoke, HelpAndVersionAnswerWithoutConfigurationOrDisplay)
{
    testsupport::TempAppData data;
    ASSERT_TRUE(QDir().mkpath(data.programFolder()));
    testsupport::LockHolder running({"program", data.programFolder()});
    ASSERT_TRUE(running.held());
    for (const char *platform : {"offscreen", ""}) {
        auto env = programEnvironment(data.path(), QString());
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (*platform)
            env.insert("QT_QPA_PLATFORM", platform);
        else
            env.remove("QT_QPA_PLATFORM");
        for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--version")}) {
            SCOPED_TRACE(std::string(platform) + " " + option.toStdString());
            QProcess program;
            program.setProcessEnvironment(env);
            program.start(testsupport::executable(), {option});
            ASSERT_TRUE(program.waitForFinished(60000)) << qPrintable(program.errorString());
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
            const QString out = QString::fromUtf8(program.readAllStandardOutput());
            EXPECT_EQ(program.readAllStandardError(), QByteArray());
            if (option == QLatin1String("--version")) {
                EXPECT_EQ(out, QStringLiteral("Tessary Lumbrel Client 3.8.5\n"));
            } else {
                EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: tessary-lumbrel-client [FILE...]\n"))) << qPrintable(out);
                EXPECT_TRUE(out.contains(QStringLiteral("--version"))) << qPrintable(out);
                // What becomes of several files: only the last one given that
                // exists is opened.
                EXPECT_TRUE(out.contains(QStringLiteral(
                    "FILE is a saved order (.vedErera), an image or a folder of images to open.\n"
                    "Given several FILEs, only the last one that exists is opened.\n")))
                    << qPrintable(out);
            }
        }
    }
}

// Two copies of the real program started together on one data folder: one
// runs, holding the folder's lock; the other hands over to it and ends.
TEST(ProgramSmoke, TwoCopiesStartedTogetherLeaveOneRunning)
{
    const auto lab = Lab::find();
    if (!lab)
        GTEST_SKIP() << "the local lab is not running";
    testsupport::TempAppData data;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = programEnvironment(data.path(), lab->configFile());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess one, two;
    for (QProcess *program : {&one, &two}) {
        program->setProcessEnvironment(env);
        program->start(testsupport::executable(), {});
    }
    ASSERT_TRUE(one.waitForStarted(10000));
    ASSERT_TRUE(two.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (one.state() == QProcess::Running && two.state() == QProcess::Running && clock.elapsed() < 60000) {
        // Each process learns of its own end only in a wait of its own.
        one.waitForFinished(25);
        two.waitForFinished(25);
    }
    ASSERT_NE(one.state() == QProcess::Running, two.state() == QProcess::Running) << "both still run, or both ended";
    QProcess &ended = one.state() == QProcess::Running ? two : one;
    QProcess &running = one.state() == QProcess::Running ? one : two;
    EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended.exitCode(), 0) << ended.readAllStandardError().constData();
    qint64 holder = 0;
    QString host, name;
    QLockFile(QDir(data.programFolder()).filePath("Program Lock")).getLockInfo(&holder, &host, &name);
    EXPECT_EQ(holder, running.processId());
    // It runs on and answers the next start, which hands over to it too.
    QProcess third;
    third.setProcessEnvironment(env);
    third.start(testsupport::executable(), {});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().constData();
    ASSERT_EQ(running.state(), QProcess::Running);
    running.terminate();
    ASSERT_TRUE(running.waitForFinished(15000));
    EXPECT_EQ(running.exitCode(), 0) << running.readAllStandardError().constData();
}

// Another copy holds the data folder but does not answer (it listens on no
// socket): the start says in one sentence that the program is already
// running, ends, and leaves the other copy's lock alone.
TEST(ProgramSmoke, AStartWhileACopyThatDoesNotAnswerHoldsTheDataFolderSaysItIsRunning)
{
    testsupport::TempAppData data;
    ASSERT_TRUE(QDir().mkpath(data.programFolder()));
    testsupport::LockHolder running({"program", data.programFolder()});
    ASSERT_TRUE(running.held());
    // An installation that could run (an installation that cannot ends
    // before the data folder is looked at).
    QTemporaryDir dir;
    const QString config = dir.filePath("tessary-lumbrel.ini");
    ASSERT_TRUE(testsupport::writeFile(config, "[Lab]\nHost=127.0.0.1:9\nKeyText=" + QByteArray(34, '\x5a').toBase64() + "\n"));
    QProcess program;
    program.setProcessEnvironment(programEnvironment(data.path(), config));
    program.start(testsupport::executable(), {});
    ASSERT_TRUE(program.waitForFinished(90000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("Tessary Lumbrel Client is already running with the data folder \"%1\" (process %2)")
                                   .arg(data.programFolder())
                                   .arg(running.pid())))
        << error.toStdString();
    // It touched nothing else of the folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(data.programFolder()).filePath("Temp")));
    qint64 holder = 0;
    QString host, name;
    QLockFile(QDir(data.programFolder()).filePath("Program Lock")).getLockInfo(&holder, &host, &name);
    EXPECT_EQ(holder, running.pid());
}
