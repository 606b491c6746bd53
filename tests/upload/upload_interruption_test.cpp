// The lab's server goes away in the middle of an image and comes back: the
// upload fails, and the next run goes on from what the server holds, so that
// every file ends byte-identical; or the program itself is stopped a while.
// These tests stop the lab's servers and so run alone.
#include "uploadfixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

#include <chrono>
#include <csignal>

namespace {

using namespace uploadtest;

constexpr qsizetype kMiB = 1024 * 1024;

class ServerStopped : public UploadLabTest, public ::testing::WithParamInterface<Server> {};

TEST_P(ServerStopped, MidTransferAndStartedAgainTheUploadResumes)
{
    const Server server = GetParam();
    if (!available(server))
        GTEST_SKIP() << "the lab offers no " << name(server) << " server";
    const QString folder = order({256 * 1024, 20 * kMiB, 100 * 1024});
    TransferSettings slow = settings(server);
    slow.maxSendSpeed = 2 * kMiB; // the big image takes ten seconds

    // The server is stopped once the big image is on its way.
    QProcess bounce;
    bounce.setProcessChannelMode(QProcess::MergedChannels);
    bool asked = false;
    const QString onServer = QDir(landed(server)).filePath("Photo 2 #1.jpg");
    const RunResult broken = upload(request(slow, folder), [&](CURLUploadThread &, const UploadProgress &) {
        if (asked || QFileInfo(onServer).size() < 256 * 1024)
            return;
        asked = true;
        bounce.start(QStringLiteral("/usr/bin/python3"),
                     {testsupport::sourceDir() + QStringLiteral("/lab/lab.py"), QStringLiteral("bounce"),
                      QStringLiteral("--state-dir"), lab()->stateDir, QStringLiteral("--server"),
                      QLatin1String(key(server)), QStringLiteral("--down"),
                      QStringLiteral("1")});
    });
    ASSERT_TRUE(asked);
    ASSERT_TRUE(bounce.state() == QProcess::NotRunning || bounce.waitForFinished(60000))
        << "the lab did not restart its server";
    ASSERT_EQ(bounce.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(bounce.exitCode(), 0) << bounce.readAll().toStdString();

    ASSERT_EQ(broken.outcome, UploadOutcome::Failed) << "the server was not stopped in time";
    // A connection problem, told as one, in the program's words alone: the
    // library's for a broken line ("response reading failed (errno: 11)")
    // add nothing. The drop cuts off every image under way at once (the
    // small third one may be on another session); the reason names one of
    // them, whichever session saw the drop first, and never one that went.
    const QStringList cutOff{QStringLiteral("Photo 2 #1.jpg"), QStringLiteral("Photo 3 #1.jpg")};
    const qsizetype named = cutOff.indexOf(broken.reason.section(u'"', 1, 1));
    ASSERT_NE(named, -1) << broken.reason.toStdString();
    const UploadFileResult *namedResult = broken.result(int(named) + 1);
    ASSERT_NE(namedResult, nullptr) << "names an image that never started";
    EXPECT_NE(namedResult->result, 0) << "names an image that went whole";
    EXPECT_EQ(broken.reason, u'"' + cutOff[named] + "\" could not be sent to the lab's server " + slow.host
                                 + ": the connection dropped.");
    EXPECT_EQ(broken.failure, UploadFailure::Connection);
    EXPECT_NE(broken.of(1).result, 0);
    const qint64 partial = QFileInfo(onServer).size();
    ASSERT_GT(partial, 0);
    ASSERT_LT(partial, 20 * kMiB);

    const RunResult resumed = upload(request(settings(server), folder));
    ASSERT_EQ(resumed.outcome, UploadOutcome::Succeeded) << resumed.reason.toStdString();
    ASSERT_EQ(resumed.results.size(), 4);
    EXPECT_TRUE(resumed.of(-1).alreadyThere());
    EXPECT_TRUE(resumed.of(0).alreadyThere());
    // A server that continues no file (proftpd as Debian installs it) gets
    // it again whole, never a file stitched from two sends.
    const quint64 from = continuesFiles(server) ? quint64(partial) : 0;
    EXPECT_EQ(resumed.of(1).startingPosition, from);
    EXPECT_EQ(resumed.of(1).sent, resumed.of(1).size - from);
    expectLanded(server);
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerStopped,
                         ::testing::Values(Server::PassiveFTP, Server::ActiveFTP, Server::SFTP, Server::RelayedFTP,
                                           Server::Vsftpd, Server::Proftpd),
                         [](const ::testing::TestParamInfo<Server> &info) { return rowName(info.param); });

// ---- a program stopped mid-upload ----------------------------------------------

// What the child is given, and where it writes its run's outcome.
constexpr char kChildImages[] = "LUMBREL_STOPPED_IMAGES"; // lines: file, tab, name on the server
constexpr char kChildServer[] = "LUMBREL_STOPPED_SERVER"; // a row name
constexpr char kChildLine[] = "LUMBREL_STOPPED_LINE";     // "distant" or not, and bytes a second
constexpr char kChildFolder[] = "LUMBREL_STOPPED_FOLDER"; // the order's working folder
constexpr char kChildResult[] = "LUMBREL_STOPPED_RESULT"; // the outcome, the failure, the reason: one a line

class StoppedProgram : public UploadLabTest {
protected:
    // The server's settings for a line of that rate; distant: through the
    // lab's relay, whose round trip is 10 ms.
    TransferSettings lineTo(Server server, bool distant, qint64 rate) const
    {
        TransferSettings s = settings(server);
        if (distant)
            s.portText = QString::number(lab()->server(key(server)).value("relay_port").toInt());
        s.maxSendSpeed = rate;
        return s;
    }
};

// The child: the upload of the order the parent made, to its end, the
// program stopped and continued by the parent meanwhile.
TEST_F(StoppedProgram, DISABLED_ChildSendsTheOrderItIsGiven)
{
    Server server = Server::SFTP;
    for (Server s : {Server::SFTP, Server::PassiveFTP}) {
        if (rowName(s) == qEnvironmentVariable(kChildServer).toStdString())
            server = s;
    }
    const QStringList line = qEnvironmentVariable(kChildLine).split(u' ');
    ASSERT_EQ(line.size(), 2);
    folderName = QFileInfo(qEnvironmentVariable(kChildFolder)).fileName();
    images.clear();
    for (const QString &image : qEnvironmentVariable(kChildImages).split(u'\n', Qt::SkipEmptyParts))
        images.append({image.section(u'\t', 0, 0), image.section(u'\t', 1)});
    const TransferSettings s = lineTo(server, line[0] == "distant", line[1].toLongLong());
    const RunResult run = upload(request(s, qEnvironmentVariable(kChildFolder)), {}, 600000);
    ASSERT_TRUE(run.finished);
    ASSERT_TRUE(testsupport::writeFile(qEnvironmentVariable(kChildResult),
                                       QString::number(int(run.outcome)).toUtf8() + '\n'
                                           + QByteArray::number(int(run.failure)) + '\n' + run.reason.toUtf8()));
}

// The program is stopped in the middle of its big image (SIGSTOP, as a
// laptop is suspended) for longer than the minute of silence after which a
// transfer gives its server up, and continued. That time is the program's,
// not the server's silence: where the server kept the session the upload
// goes on to its end, also where nothing was under way as it stopped and
// the answers to what it sends on waking take a distant line's round trip;
// where the server was restarted meanwhile the upload says that the
// connection was lost while the program was stopped, a connection problem,
// and the next run resumes it. Each upload runs in a child, this
// executable again, stopped as its big image is on its way.
TEST_F(StoppedProgram, LongerThanTheServersSilenceLimitIsNotToldAsTheServersSilence)
{
    using namespace std::chrono_literals;
    constexpr auto kStopped = 65s; // the silence limit is a minute
    const struct {
        const char *what;
        Server server;
        bool distant;             // through the lab's relay
        qint64 rate;              // bytes a second
        QList<qsizetype> sizes;   // the big image second
        qint64 stopAt;            // bytes of the big image on the server
        bool idle;                // stopped between writes
        bool restarted;           // the server is restarted while the program is stopped
    } cases[] = {
        {"SFTP", Server::SFTP, false, 2 * kMiB, {256 * 1024, 20 * kMiB, 100 * 1024}, kMiB, false, false},
        {"SFTP, a slow distant line", Server::SFTP, true, 64 * 1024, {64 * 1024, kMiB, 16 * 1024}, 200 * 1024, true,
         false},
        {"FTP, restarted", Server::PassiveFTP, false, 2 * kMiB, {256 * 1024, 20 * kMiB, 100 * 1024}, kMiB, false, true},
    };
    struct Child {
        QString folderName, folder, result;
        QByteArray form;
        QList<UploadImage> images;
        std::unique_ptr<QProcess> process;
        bool stopped = false;
        qint64 sizeSeen = -1;
    };
    std::vector<Child> children;
    // However the test ends, no child is left stopped.
    const auto release = qScopeGuard([&children] {
        for (Child &child : children) {
            if (child.process->state() == QProcess::NotRunning)
                continue;
            ::kill(pid_t(child.process->processId()), SIGCONT);
            child.process->kill();
            child.process->waitForFinished(10000);
        }
    });
    const QString base = folderName;
    for (const auto &c : cases) {
        ASSERT_TRUE(available(c.server)) << name(c.server);
        ASSERT_TRUE(!c.distant || lab()->server(key(c.server)).contains("relay_port")) << "the lab runs no relay";
        Child child;
        folderName = child.folderName = base + QStringLiteral(" %1").arg(children.size());
        child.folder = order(c.sizes);
        child.form = formBytes;
        // The next order's pictures take the same names: these go aside.
        const QString pictures = QDir(work.path()).filePath(child.folderName + QStringLiteral(" pictures"));
        ASSERT_TRUE(QDir().mkpath(pictures));
        for (UploadImage &image : images) {
            const QString aside = QDir(pictures).filePath(QFileInfo(image.file).fileName());
            ASSERT_TRUE(QFile::rename(image.file, aside));
            image.file = aside;
        }
        child.images = images;
        child.result = QDir(work.path()).filePath(child.folderName + QStringLiteral(".result"));
        QStringList lines;
        for (const UploadImage &image : std::as_const(images))
            lines << image.file + u'\t' + image.uploadName;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildServer, QString::fromStdString(rowName(c.server)));
        env.insert(kChildLine, QStringLiteral("%1 %2").arg(c.distant ? "distant" : "near").arg(c.rate));
        env.insert(kChildFolder, child.folder);
        env.insert(kChildImages, lines.join(u'\n'));
        env.insert(kChildResult, child.result);
        child.process = std::make_unique<QProcess>();
        child.process->setProcessEnvironment(env);
        child.process->setProcessChannelMode(QProcess::ForwardedChannels);
        child.process->start(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--gtest_filter=StoppedProgram.DISABLED_ChildSendsTheOrderItIsGiven"),
                              QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.process->waitForStarted(30000));
        children.push_back(std::move(child));
    }
    const auto bigImageOnServer = [&](std::size_t i) {
        folderName = children[i].folderName;
        return QFileInfo(QDir(landed(cases[i].server)).filePath("Photo 2 #1.jpg")).size();
    };
    // Each is stopped once its big image is on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        bool all = true;
        for (std::size_t i = 0; i < children.size(); ++i) {
            Child &child = children[i];
            if (child.stopped || child.process->state() != QProcess::Running)
                continue;
            const qint64 onServer = bigImageOnServer(i);
            if (onServer < cases[i].stopAt) {
                all = false;
            } else if (!cases[i].idle || child.sizeSeen == onServer) {
                ::kill(pid_t(child.process->processId()), SIGSTOP);
                child.stopped = true;
            } else {
                // Stopped between two writes, with nothing under way: the
                // size still stood at the next look.
                child.sizeSeen = onServer;
                all = false;
            }
        }
        return all;
    }, 60000));
    for (std::size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_TRUE(children[i].stopped) << "the upload ended before it was stopped";
        EXPECT_LT(bigImageOnServer(i), cases[i].sizes[1]);
        if (!cases[i].restarted)
            continue;
        QProcess bounce;
        bounce.setProcessChannelMode(QProcess::MergedChannels);
        bounce.start(QStringLiteral("/usr/bin/python3"),
                     {testsupport::sourceDir() + QStringLiteral("/lab/lab.py"), QStringLiteral("bounce"),
                      QStringLiteral("--state-dir"), lab()->stateDir, QStringLiteral("--server"),
                      QLatin1String(key(cases[i].server)), QStringLiteral("--down"), QStringLiteral("1")});
        ASSERT_TRUE(bounce.waitForFinished(60000)) << "the lab did not restart its server";
        ASSERT_EQ(bounce.exitCode(), 0) << bounce.readAll().toStdString();
    }
    // The stop itself: a stretch of time is what is tested.
    QTest::qWait(int(std::chrono::milliseconds(kStopped).count()));
    for (const Child &child : children)
        ::kill(pid_t(child.process->processId()), SIGCONT);

    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto &c = cases[i];
        Child &child = children[i];
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(child.process->waitForFinished(240000));
        EXPECT_EQ(child.process->exitCode(), 0);
        const QStringList result = QString::fromUtf8(testsupport::readFile(child.result)).split(u'\n');
        ASSERT_EQ(result.size(), 3);
        const TransferSettings s = settings(c.server);
        EXPECT_FALSE(result[2].contains(TransferFailure::kSilent())) << result[2].toStdString();
        folderName = child.folderName;
        images = child.images;
        if (c.restarted) {
            EXPECT_EQ(result[0].toInt(), int(UploadOutcome::Failed));
            EXPECT_EQ(result[1].toInt(), int(UploadFailure::Connection));
            EXPECT_EQ(result[2], "\"Photo 2 #1.jpg\" could not be sent to the lab's server " + s.host
                                     + ": the connection was lost while the computer was asleep or the program was "
                                       "stopped.");
            const RunResult resumed = upload(request(s, child.folder));
            ASSERT_EQ(resumed.outcome, UploadOutcome::Succeeded) << resumed.reason.toStdString();
            EXPECT_TRUE(resumed.of(0).alreadyThere());
        } else {
            EXPECT_EQ(result[0].toInt(), int(UploadOutcome::Succeeded)) << result[2].toStdString();
        }
        formBytes = child.form;
        expectLanded(c.server);
    }
}

} // namespace
