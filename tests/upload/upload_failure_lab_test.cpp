// What the customer is told when the lab's server fails, against the lab's
// real servers: a disk that runs full under an order (an SFTP server and
// FTP servers whose folder is a small tmpfs) is told as the server's, in
// words, never as a connection problem, and the order resumes whole once
// the server has room again; a server that gives a file up is told apart
// from one that goes away; an SFTP write that fails in the middle of a file
// leaves the next run no gap.
#include "uploadfixture.h"

#include "hostileftp.h"
#include "ownsshd.h"

#include "upload/mycurlsmbs.h"
#include "upload/servercopies.h"
#include "upload/transferfailure.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace uploadtest;

class FullDiskTest : public ServerTest {};

TEST_P(FullDiskTest, AFullDiskIsTheServersFailureInWordsAndTheOrderResumesOnceThereIsRoom)
{
    const Server server = GetParam();
    uploadFolder = QStringLiteral("Full Disk");
    const QString home = serverHome(server);
    const QFileInfo owner(home);
    testsupport::SmallDisk disk(QDir(home).filePath(uploadFolder), 256 * 1024,
                                testsupport::SmallDisk::Owner{owner.ownerId(), owner.groupId()});
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();

    // The form and the first picture fit; the second does not. OpenSSH
    // tells the folder's free space, pyftpdlib the system's words; vsftpd
    // says only that it could not write ("451 Failure writing to local
    // file.").
    const QString folder = order({64 * 1024, 1024 * 1024});
    TransferSettings s = settings(server);
    s.topLevelDirectory = server == Server::SFTP ? QStringLiteral("~/") + uploadFolder : uploadFolder;
    const RunResult full = upload(request(s, folder));
    ASSERT_EQ(full.outcome, UploadOutcome::Failed);
    EXPECT_EQ(full.failure, UploadFailure::Server) << "a full disk is no connection problem";
    EXPECT_EQ(full.of(0).result, 0);
    const QString expected = QStringLiteral("\"Photo 2 #1.jpg\" could not be sent to the lab's server %1: %2")
                                 .arg(s.host, server == Server::Vsftpd ? TransferFailure::kNotStored() : TransferFailure::kDiskFull());
    EXPECT_TRUE(full.reason.startsWith(expected)) << full.reason.toStdString();
    for (const char *bare : {"Upload failed", "QUOT string", "Failure while", "server did not report OK"})
        EXPECT_FALSE(full.reason.startsWith(bare)) << full.reason.toStdString();

    // The lab makes room: the order is continued and lands whole.
    ASSERT_TRUE(disk.grow(8 * 1024 * 1024)) << disk.why().toStdString();
    const RunResult resumed = upload(request(s, folder));
    ASSERT_EQ(resumed.outcome, UploadOutcome::Succeeded) << resumed.reason.toStdString();
    EXPECT_TRUE(resumed.of(0).alreadyThere());
    expectLanded(server);
}

INSTANTIATE_TEST_SUITE_P(Servers, FullDiskTest, ::testing::Values(Server::SFTP, Server::Vsftpd, Server::PassiveFTP),
                         [](const ::testing::TestParamInfo<Server> &info) {
                             return info.param == Server::SFTP     ? std::string("SFTP")
                                    : info.param == Server::Vsftpd ? std::string("Vsftpd")
                                                                   : std::string("PassiveFTP");
                         });

// An FTP server that breaks off the data connection of a file under way
// and then says on the control connection that it could not write it (as
// vsftpd does, out of room) has failed to store the file, whether its word
// can be read or is under TLS; one that resets the control connection as
// well, or closes it after its own internal failure (vsftpd stopped under
// a session: "500 OOPS: ..."), has gone away: a connection problem, told
// in the program's words alone.
TEST_F(UploadLabTest, AServerThatGivesAFileUpIsToldApartFromOneThatGoesAway)
{
    const struct {
        bool tls;
        const char *then;
        const char *cause; // "stored" or "dropped"
    } cases[] = {
        {false, "451", "stored"},
        {true, "451", "stored"},
        {false, "reset", "dropped"},
        {true, "reset", "dropped"},
        {false, "oops", "dropped"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.tls ? "TLS " : "plain ") << c.then);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        QStringList options{QStringLiteral("--give-up"), QStringLiteral("65536"), QStringLiteral("--then"),
                            QLatin1String(c.then)};
        if (c.tls)
            options << QStringLiteral("--tls") << lab()->stateDir + "/tls/server.crt" << lab()->stateDir + "/tls/server.key";
        testsupport::HostileFTP ftp(home.path(), "plain", options);
        ASSERT_NE(ftp.port(), 0) << "the hostile FTP server did not start";
        TransferSettings s = ftp.settings();
        s.caBundle = lab()->caFile();
        s.knownHostsFile = KnownHosts::file();
        s.tlsHostsFile = KnownHosts::tlsFile();
        s.sessions = 1;
        folderName = QStringLiteral("Order given up %1").arg(++n);
        const QString folder = order({4 * 1024 * 1024});
        const RunResult run = upload(request(s, folder));
        ASSERT_EQ(run.outcome, UploadOutcome::Failed);
        const bool stored = QByteArray(c.cause) == "stored";
        EXPECT_EQ(run.failure, stored ? UploadFailure::Server : UploadFailure::Connection);
        const QString expected = QStringLiteral("\"%1\" could not be sent to the lab's server 127.0.0.1: %2")
                                     .arg(images[0].uploadName,
                                          stored ? TransferFailure::kNotStored() : TransferFailure::kDropped());
        if (stored)
            EXPECT_TRUE(run.reason.startsWith(expected)) << run.reason.toStdString();
        else
            EXPECT_EQ(run.reason, expected + u'.');
    }
}

// An SFTP write that fails in the middle of a file while later writes of it
// and of the order's other files are under way (the lab's OpenSSH, one
// write failed under it): the failure is the server's, the later writes
// that landed past the gap are cut off again, and the next run continues
// from where every write was taken and lands the order byte for byte.
// Where the copy cannot be cut back, the order's record vouches for no
// byte past where every write was taken, and the next run sends the file
// again whole rather than go by the server's size.
TEST_F(UploadLabTest, AnSftpWriteThatFailsMidFileLeavesTheNextRunNoGap)
{
    using testsupport::OwnSshd;
    constexpr qint64 kFaultAt = 3 * 1024 * 1024;
    constexpr qsizetype kImage = 6 * 1024 * 1024;
    const QString orderName = folderName;
    for (const OwnSshd::Cut cut : {OwnSshd::Cut::Works, OwnSshd::Cut::Fails}) {
        const bool cutFails = cut == OwnSshd::Cut::Fails;
        SCOPED_TRACE(cutFails ? "the copy cannot be cut back" : "the copy is cut back");
        folderName = orderName + (cutFails ? QStringLiteral(" kept") : QStringLiteral(" cut"));
        const QString folder = order({kImage, kImage, kImage, kImage});
        // The oldest file under way, which the connection's window serves
        // first: the writes after the failed one are its own.
        const QString failing = images[0].uploadName;
        OwnSshd sshd(*lab(), OwnSshd::Fault{QStringLiteral(LUMBREL_SFTP_WRITE_FAULT), failing, kFaultAt, cut, QString()});
        if (!sshd.started())
            GTEST_SKIP() << sshd.why().toStdString();
        TransferSettings s = settings(Server::SFTP);
        s.portText = QString::number(sshd.port());

        Transcript::instance()->clear();
        const RunResult failed = upload(request(s, folder));
        ASSERT_TRUE(sshd.failed()) << "no write failed";
        ASSERT_EQ(failed.outcome, UploadOutcome::Failed);
        EXPECT_EQ(failed.failure, UploadFailure::Server);
        EXPECT_TRUE(failed.reason.startsWith(QStringLiteral("\"%1\" could not be sent to the lab's server %2: %3")
                                                 .arg(failing, s.host, TransferFailure::kNotStored())))
            << failed.reason.toStdString();
        const QString transcript = Transcript::instance()->text();
        EXPECT_TRUE(transcript.contains(QStringLiteral("Cutting ")))
            << "no write past the failed one was under way: " << transcript.toStdString();

        const QByteArray whole = testsupport::readFile(images[0].file);
        const QByteArray there = testsupport::readFile(QDir(landed(Server::SFTP)).filePath(failing));
        // The record vouches for the file's bytes up to where every write
        // was taken, and for none past them.
        const ServerCopies::Record record = ServerCopies::Read(folder);
        ASSERT_TRUE(record.files.contains(failing));
        const ServerCopies::Copy copy = record.files.value(failing);
        EXPECT_GE(copy.proven, quint64(kFaultAt));
        EXPECT_EQ(copy.sent, copy.proven);
        if (!cutFails) {
            // A beginning of the file, up to the write that failed.
            EXPECT_EQ(quint64(there.size()), copy.proven);
            EXPECT_LT(there.size(), whole.size());
            EXPECT_TRUE(whole.startsWith(there)) << there.size() << " bytes on the server";
        } else {
            // The later writes landed past a gap.
            EXPECT_GT(quint64(there.size()), copy.proven);
            EXPECT_TRUE(whole.startsWith(there.left(qsizetype(copy.proven))));
            EXPECT_FALSE(whole.startsWith(there)) << "no gap on the server";
        }

        const RunResult resumed = upload(request(s, folder));
        ASSERT_EQ(resumed.outcome, UploadOutcome::Succeeded) << resumed.reason.toStdString();
        expectLanded(Server::SFTP);
        EXPECT_EQ(resumed.of(0).startingPosition, cutFails ? 0 : copy.proven);
    }
}

} // namespace
