// The lab's server goes away in the middle of an image and comes back: the
// upload fails, and the next run goes on from what the server holds, so that
// every file ends byte-identical. These tests stop the lab's servers and so
// run alone.
#include "uploadfixture.h"

#include <QProcess>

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
    // add nothing.
    EXPECT_EQ(broken.reason, "\"Photo 2 #1.jpg\" could not be sent to the lab's server " + slow.host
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

} // namespace
