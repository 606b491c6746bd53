// Orders sent to the local lab's FTP (passive and active) and SFTP servers:
// what lands on the server, resuming after a pause, nothing sent twice, the
// customer's own login, the SFTP host-key check, and failures that stop the
// upload.
#include "uploadfixture.h"

#include "order/sendable.h"

#include "diskwaits.h"
#include "hostileftp.h"
#include "notices.h"
#include "ownsshd.h"

#include <sys/stat.h>

#include "app/core/notificationtexts.h"
#include "upload/imageidentity.h"
#include "upload/mycurlsmbs.h"
#include "upload/uploadtexts.h"

#include <QMap>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace uploadtest;

constexpr qsizetype kMiB = 1024 * 1024;

class UploadTest : public ServerTest {
protected:
    Server server() const { return GetParam(); }
    // Where a file the server holds `held` bytes of is continued from: 0 on
    // a server that continues no file, which gets it whole again.
    quint64 continuedFrom(quint64 held) const { return continuesFiles(server()) ? held : 0; }
    QStringList dialogue() const
    {
        if (server() == Server::SFTP)
            return {"SSH authentication", "Authentication complete"};
        return {server() == Server::ActiveFTP ? "EPRT" : "EPSV", "STOR Order-2024-05-01.txt",
                "USER ******", "PASS ******", "226"};
    }
};

TEST_P(UploadTest, AnOrderLandsWholeFormFirst)
{
    const QString folder = order({700 * 1024, 3 * kMiB, 0});
    const TransferSettings s = settings(server());
    const RunResult run = upload(request(s, folder));

    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    expectLanded(server());
    ASSERT_EQ(run.results.size(), 4);
    EXPECT_EQ(run.results[0].file, -1); // the order form first
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run.results[i].result, 0);
        EXPECT_EQ(run.results[i].startingPosition, 0u);
        EXPECT_EQ(run.results[i].sent, run.results[i].size);
    }
    // Over SFTP the images go two at a time, so their status lines may come
    // in either order.
    ASSERT_EQ(run.statuses.size(), 5);
    EXPECT_EQ(run.statuses.mid(0, 2), QStringList({"Contacting Tessary Photo Lab Server\u2026", "Sending Order Form\u2026"}));
    QStringList images = run.statuses.mid(2);
    images.sort();
    EXPECT_EQ(images, QStringList({"Sending file 1 of 3", "Sending file 2 of 3", "Sending file 3 of 3"}));
    EXPECT_EQ(run.lastScale, 400);
    expectCleanTranscript(s, dialogue());
}

// Paused part-way through an image, the order is sent again: the form and
// the images the server holds whole are not sent, the paused image goes on
// from where the server's copy ends, and the rest follows. (The pause is
// asked for once the server holds a good part of image 2; on a busy
// machine it may land later: the image it stopped decides.)
TEST_P(UploadTest, APausedUploadResumesWhereTheServerStopped)
{
    const QString folder = order({256 * 1024, 6 * kMiB, 512 * 1024, 6 * kMiB});
    TransferSettings slow = settings(server());
    slow.maxSendSpeed = 4 * kMiB;
    slow.sessions = 1; // one image at a time, so that one is stopped
    const QString second = QDir(landed(server())).filePath("Photo 2 #1.jpg");
    const RunResult paused = upload(request(slow, folder), [&](CURLUploadThread &thread, const UploadProgress &) {
        if (QFileInfo(second).size() > kMiB)
            thread.Abort();
    });
    ASSERT_EQ(paused.outcome, UploadOutcome::Paused) << paused.reason.toStdString();
    EXPECT_TRUE(paused.reason.isEmpty());
    const auto stopped = std::find_if(paused.results.cbegin(), paused.results.cend(),
                                      [](const UploadFileResult &r) { return r.result == 42; });
    ASSERT_NE(stopped, paused.results.cend()) << "no image was stopped";
    const int p = stopped->file;
    ASSERT_GE(p, 1);
    EXPECT_TRUE(stopped->error.isEmpty());
    const QString name = images[p].uploadName;
    const qint64 partial = QFileInfo(QDir(landed(server())).filePath(name)).size();
    ASSERT_LE(partial, qint64(stopped->size));
    // Over SFTP a pause waits for the server's answers to what was sent:
    // what it reports is exactly what the server holds.
    if (server() == Server::SFTP) {
        EXPECT_EQ(stopped->startingPosition + stopped->sent, quint64(partial));
    }

    Transcript::instance()->clear();
    const TransferSettings s = settings(server());
    const RunResult resumed = upload(request(s, folder));
    ASSERT_EQ(resumed.outcome, UploadOutcome::Succeeded) << resumed.reason.toStdString();
    ASSERT_EQ(resumed.results.size(), 5);
    EXPECT_TRUE(resumed.of(-1).alreadyThere());
    for (int i = 0; i < p; ++i)
        EXPECT_TRUE(resumed.of(i).alreadyThere()) << i;
    if (continuesFiles(server()) || resumed.of(p).alreadyThere()) {
        EXPECT_GE(resumed.of(p).startingPosition, quint64(std::max<qint64>(partial, 0)));
    } else {
        EXPECT_EQ(resumed.of(p).startingPosition, 0u);
    }
    EXPECT_EQ(resumed.of(p).startingPosition + resumed.of(p).sent, resumed.of(p).size);
    expectLanded(server());
    // The stopped image is continued (APPE), sent (STOR) when the server
    // had none of it, or left when it had it whole (behind the relay, bytes
    // on their way at the pause may still reach the server after it). A
    // server that refuses APPE gets it whole (STOR), and the transcript
    // says why.
    if (server() != Server::SFTP) {
        const QString text = Transcript::instance()->text();
        const quint64 start = resumed.of(p).startingPosition;
        // A part at the pause that became whole after it is left too.
        const bool part = partial > 0 && quint64(partial) < resumed.of(p).size && !resumed.of(p).alreadyThere();
        EXPECT_EQ(text.contains("APPE " + name), part) << text.toStdString();
        EXPECT_EQ(text.contains("STOR " + name), start == 0 && !resumed.of(p).alreadyThere()) << text.toStdString();
        EXPECT_EQ(text.contains(myCURLSMBS::kRestartRefused().arg(s.host, name).section(u'%', 0, 0)),
                  part && !continuesFiles(server()))
            << text.toStdString();
    }

    // A third run over the complete order sends nothing at all.
    Transcript::instance()->clear();
    const RunResult again = upload(request(s, folder));
    ASSERT_EQ(again.outcome, UploadOutcome::Succeeded) << again.reason.toStdString();
    EXPECT_EQ(again.sent(), 0u);
    for (const UploadFileResult &r : again.results)
        EXPECT_TRUE(r.alreadyThere()) << r.uploadName.toStdString();
    EXPECT_FALSE(Transcript::instance()->text().contains("STOR"));
    EXPECT_FALSE(Transcript::instance()->text().contains("APPE"));
    expectLanded(server());
}

// What the server holds decides, file by file and by exact size, where the
// order's record vouches for it: a short copy is continued, an equal one is
// left, a longer one is replaced whole.
TEST_P(UploadTest, EachFileIsDecidedByItsExactRemoteSize)
{
    const QString folder = order({100 * 1024, 100 * 1024, 100 * 1024});
    const TransferSettings s = settings(server());
    ASSERT_EQ(upload(request(s, folder)).outcome, UploadOutcome::Succeeded);
    // The server's copies: image 1 cut short where a run broke off, image 2
    // whole, image 3 longer (the server's own doing).
    ASSERT_NO_FATAL_FAILURE(brokenOff(server(), folder, 0, 40000));
    QFile longer(QDir(landed(server())).filePath(images[2].uploadName));
    ASSERT_TRUE(longer.open(QIODevice::Append));
    ASSERT_EQ(longer.write(QByteArray(5000, 'x')), 5000);
    longer.close();

    const RunResult run = upload(request(s, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    ASSERT_EQ(run.results.size(), 4);
    EXPECT_EQ(run.of(0).startingPosition, continuedFrom(40000));
    EXPECT_EQ(run.of(0).sent, run.of(0).size - continuedFrom(40000));
    EXPECT_TRUE(run.of(1).alreadyThere());
    EXPECT_EQ(run.of(2).startingPosition, 0u);
    EXPECT_EQ(run.of(2).sent, run.of(2).size);
    expectLanded(server());
}

// The lab's upload folder may lie deeper below the login's folder and need
// not exist yet: the order's folder is made there, and the next run finds
// what the first sent.
TEST_P(UploadTest, AnOrderLandsBelowTheLabsTopLevelFolder)
{
    const QString folder = order({50 * 1024, 0});
    uploadFolder = QStringLiteral("Lab Orders/Incoming \u00fc");
    TransferSettings s = settings(server());
    s.topLevelDirectory = server() == Server::SFTP ? QStringLiteral("~/") + uploadFolder : uploadFolder;
    const RunResult first = upload(request(s, folder));
    ASSERT_EQ(first.outcome, UploadOutcome::Succeeded) << first.reason.toStdString();
    expectLanded(server());

    const RunResult again = upload(request(s, folder));
    ASSERT_EQ(again.outcome, UploadOutcome::Succeeded) << again.reason.toStdString();
    ASSERT_EQ(again.results.size(), 3);
    for (const UploadFileResult &r : again.results)
        EXPECT_TRUE(r.alreadyThere()) << r.uploadName.toStdString();
}

// Progress of a file that the server holds in part counts from what it
// holds: never less, and the file's size at the end.
TEST_P(UploadTest, TheProgressOfAContinuedFileCountsWhatTheServerHeld)
{
    order({600 * 1024});
    const quint64 size = quint64(QFileInfo(images[0].file).size());
    const QString part = QDir(work.path()).filePath("part");
    ASSERT_TRUE(testsupport::writeFile(part, testsupport::readFile(images[0].file).left(40000)));
    myCURLSMBS session(settings(server()));
    const QString url = myCURLSMBS::ChildURL(myCURLSMBS::ChildURL(session.UploadFolderURL(), folderName, true),
                                             images[0].uploadName, false);
    ASSERT_EQ(session.UploadFile(url, part), 0) << session.ErrorText().toStdString();

    QList<quint64> reported;
    session.setProgressHandler([&](quint64 onServer, quint64 fileSize) {
        reported << onServer;
        EXPECT_EQ(fileSize, size);
    });
    ASSERT_EQ(session.UploadFile(url, images[0].file), 0) << session.ErrorText().toStdString();
    EXPECT_EQ(session.myStartingPosition(), continuedFrom(40000));
    EXPECT_EQ(session.BytesSent(), size - continuedFrom(40000));
    EXPECT_EQ(session.myPercent(), 100);
    EXPECT_EQ(session.RestartRefused(), !continuesFiles(server()));
    ASSERT_FALSE(reported.isEmpty());
    if (continuesFiles(server())) {
        EXPECT_GE(*std::min_element(reported.begin(), reported.end()), 40000u) << reported.size() << " reports";
    }
    EXPECT_EQ(reported.last(), size);
    EXPECT_EQ(testsupport::readFile(QDir(landed(server())).filePath(images[0].uploadName)),
              testsupport::readFile(images[0].file));
}

TEST_P(UploadTest, ACustomLoginIsUsedWhenItWorksAndTheLabsOtherwise)
{
    const QString folder = order({20 * 1024});
    struct Case {
        const char *name;
        bool goodPassword;
        QString notice;
    } cases[] = {
        {"refused", false, GlobalMethods::kGrowlError() + ": " + UploadWindowTexts::kCustomLoginError() + "\n\n"
                               + myCURLSMBS::kLoginRefused().arg(lab()->json.value("host").toString(), QString())},
        {"working", true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Notifications::instance()->clearHistory();
        QDir(landed(server())).removeRecursively();
        TransferSettings s = settings(server());
        s.customUser = s.user;
        s.customPassword = c.goodPassword ? s.password : QStringLiteral("not-the-password");
        if (!c.goodPassword)
            s.password = settings(server()).password;
        const RunResult run = upload(request(s, folder));
        EXPECT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
        const QStringList notices = testsupport::noticeLines();
        // The notice keeps its text, then names the server that refused
        // the login and what it answered.
        if (c.notice.isEmpty()) {
            EXPECT_TRUE(notices.isEmpty()) << notices.join(" | ").toStdString();
        } else {
            ASSERT_EQ(notices.size(), 1);
            EXPECT_TRUE(notices[0].startsWith(c.notice)) << notices[0].toStdString();
            EXPECT_GT(notices[0].size(), c.notice.size());
            if (server() != Server::SFTP) {
                EXPECT_TRUE(notices[0].contains("530")) << notices[0].toStdString();
            }
        }
        expectLanded(server());
        EXPECT_FALSE(Transcript::instance()->text().contains(s.customPassword));
    }
}

// The order form that does not reach the server fails the upload: no image
// is sent after it.
TEST_P(UploadTest, AnOrderFormThatIsNotSentFailsTheUpload)
{
    const QString folder = order({20 * 1024});
    const TransferSettings s = settings(server());
    // The order's folder made by a first run that sent its form only; then
    // a folder on the server where the form should go.
    UploadRequest first = request(s, folder);
    first.images.clear();
    ASSERT_EQ(upload(first).outcome, UploadOutcome::Succeeded);
    const QString form = QDir(landed(server())).filePath("Order-2024-05-01.txt");
    ASSERT_TRUE(QFile::remove(form));
    ASSERT_TRUE(QDir().mkpath(form));

    const RunResult run = upload(request(s, folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_NE(run.results[0].result, 0);
    // The server's refusal in words, and its own.
    EXPECT_TRUE(run.reason.startsWith("\"Order-2024-05-01.txt\" could not be sent to the lab's server " + s.host + ": it "))
        << run.reason.toStdString();
    EXPECT_EQ(run.failure, UploadFailure::Server);
    EXPECT_FALSE(QFileInfo::exists(QDir(landed(server())).filePath(images[0].uploadName)));
}

// An order of many small files: each file's fixed cost decides. libcurl
// may leave a step without a socket to wait on (over FTP, between the
// server's EPSV reply and the data connection), and while a data
// connection's TLS handshake is open it watches that socket alone, though
// the server's reply to SIZE comes on the control connection (vsftpd takes
// the data connection only at STOR). The session hears every reply as it
// comes: no wait of its ends on a timer while a reply stands unread. One
// session sends them all, on one login, with exact progress.
TEST_P(UploadTest, NoFileWaitsOnATimerBetweenOneFilesEndAndTheNextsFirstByte)
{
    constexpr int kFiles = 200;
    const QString folder = QDir(work.path()).filePath("small");
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        files << QDir(folder).filePath(QStringLiteral("img%1.jpg").arg(i));
        ASSERT_TRUE(testsupport::writeFile(files.last(), randomBytes(16 * 1024 + i)));
    }
    const TransferSettings s = settings(server());
    myCURLSMBS session(s);
    const QString orderURL = myCURLSMBS::ChildURL(session.UploadFolderURL(), folderName, true);

    quint64 lastOnServer = 0;
    bool backwards = false;
    session.setProgressHandler([&](quint64 onServer, quint64) {
        backwards = backwards || onServer < lastOnServer;
        lastOnServer = onServer;
    });
    // Twice over: sent, then every file asked for its size again (a resume).
    for (const char *round : {"sent", "resumed"}) {
        SCOPED_TRACE(round);
        for (int i = 0; i < kFiles; ++i) {
            lastOnServer = 0;
            const int rc = session.UploadFile(
                myCURLSMBS::ChildURL(orderURL, QStringLiteral("Photo %1.jpg").arg(i), false), files[i]);
            ASSERT_EQ(rc, 0) << i << ": " << session.ErrorText().toStdString();
            EXPECT_EQ(lastOnServer, quint64(16 * 1024 + i)) << i;
        }
        EXPECT_EQ(session.MissedReplies(), 0) << "waits that ended on a timer with a reply unread";
    }
    EXPECT_EQ(session.BytesSent(), 0u) << "the last file was whole on the server";
    EXPECT_FALSE(backwards);

    for (int i = 0; i < kFiles; i += 37)
        EXPECT_EQ(testsupport::readFile(QDir(landed(server())).filePath(QStringLiteral("Photo %1.jpg").arg(i))),
                  testsupport::readFile(files[i]));
    EXPECT_EQ(QDir(landed(server())).entryList(QDir::Files).size(), kFiles);
    // One login for all of them: the connection is kept between files.
    const QString text = Transcript::instance()->text();
    EXPECT_EQ(text.count(server() == Server::SFTP ? "Authentication complete" : "PASS ******"), 1);
}

// UploadFiles hands a session many files at once: over SFTP they are all
// under way before the first has ended (sizes asked and files opened while
// the others' data is on its way), over FTP they go one after the other.
// Either way each file is decided by the server's exact size (continued,
// left, replaced whole, or sent whole when missing), lands whole, and
// reports its progress exactly and never backwards.
TEST_P(UploadTest, SeveralFilesAtOnceEachDecidedByTheServersSizeAndLandingWhole)
{
    // Sizes around the SFTP write of 32 KiB, an empty file, and last a
    // larger one: all but it less than an SFTP connection keeps under way
    // at the least, so that they are all taken at once.
    const QList<qsizetype> sizes{0, 1, 32 * 1024 - 1, 32 * 1024, 32 * 1024 + 1, 200000, 70000, 70000, 70000, 3 * kMiB};
    const QString folder = QDir(work.path()).filePath("several");
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList files;
    for (int i = 0; i < sizes.size(); ++i) {
        files << QDir(folder).filePath(QStringLiteral("img%1.jpg").arg(i));
        ASSERT_TRUE(testsupport::writeFile(files.last(), randomBytes(sizes[i])));
    }
    const TransferSettings s = settings(server());
    myCURLSMBS session(s);
    const QString orderURL = myCURLSMBS::ChildURL(session.UploadFolderURL(), folderName, true);
    const auto name = [](int i) { return QStringLiteral("Photo %1.jpg").arg(i); };
    // What the server holds already: half of file 6, more than file 7 (other
    // bytes), file 8 whole.
    const QDir there(landed(server()));
    const QList<QByteArray> copies{testsupport::readFile(files[6]).left(35000), randomBytes(90000),
                                   testsupport::readFile(files[8])};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(session.UploadData(myCURLSMBS::ChildURL(orderURL, name(6 + i), false), copies[i]), 0)
            << session.ErrorText().toStdString();
    }
    int handed = 0;
    int handedAtFirstEnd = -1;
    QMap<int, quint64> lastOnServer;
    bool backwards = false;
    QMap<int, myCURLSMBS::FileUploaded> ended;
    const int rc = session.UploadFiles(
        [&]() -> std::optional<myCURLSMBS::FileUpload> {
            if (handed == sizes.size())
                return std::nullopt;
            const int i = handed++;
            return myCURLSMBS::FileUpload{i, myCURLSMBS::ChildURL(orderURL, name(i), false), files[i],
                                          myCURLSMBS::Resume::FromServer};
        },
        [&](int i, quint64 onServer, quint64 size) {
            backwards = backwards || onServer < lastOnServer.value(i) || onServer > size;
            lastOnServer[i] = onServer;
        },
        [&](const myCURLSMBS::FileUploaded &uploaded) {
            if (handedAtFirstEnd < 0)
                handedAtFirstEnd = handed;
            EXPECT_FALSE(ended.contains(uploaded.tag)) << uploaded.tag;
            ended.insert(uploaded.tag, uploaded);
            return true;
        });
    ASSERT_EQ(rc, 0) << session.ErrorText().toStdString();
    EXPECT_EQ(handedAtFirstEnd, server() == Server::SFTP ? int(sizes.size()) : 1);
    EXPECT_FALSE(backwards);
    ASSERT_EQ(ended.size(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i);
        const myCURLSMBS::FileUploaded &r = ended[i];
        EXPECT_EQ(r.result, 0) << r.errorText.toStdString();
        const quint64 from = i == 6 ? continuedFrom(35000) : i == 8 ? quint64(sizes[i]) : 0;
        EXPECT_EQ(r.startingPosition, from);
        EXPECT_EQ(r.startingPosition + r.sent, quint64(sizes[i]));
        if (r.sent > 0) {
            EXPECT_EQ(lastOnServer.value(i), quint64(sizes[i]));
        }
        EXPECT_EQ(testsupport::readFile(there.filePath(name(i))), testsupport::readFile(files[i]));
    }
}

// The images go over as many sessions as the settings allow (the order form
// first, alone, on the first of them), each logged in once, over TLS where
// the server offers it; on a near FTP server (on loopback, without the
// relay) they start one at a time, and further ones only while they make
// the upload faster. In a folder the upload had to make no image's size is
// asked, while a folder that was there already decides each file by the
// server's exact size.
TEST_P(UploadTest, ImagesGoOverSeveralSessionsAndOnlyAFolderThatWasThereIsAskedForSizes)
{
    const QString loginMark = server() == Server::SFTP ? "Authentication complete" : "PASS ******";
    // Only these may be judged near: every other is a line's length away.
    const bool mayBeNear = server() != Server::SFTP && server() != Server::RelayedFTP;
    for (const int sessions : {1, 4}) {
        SCOPED_TRACE(sessions);
        QDir(landed(server())).removeRecursively();
        QDir(QDir(work.path()).filePath(folderName)).removeRecursively();
        const QString folder = order(QList<qsizetype>(10, 64 * 1024));
        TransferSettings s = settings(server());
        s.sessions = sessions;
        // Slow enough that every session gets images before the first has
        // sent them all.
        s.maxSendSpeed = kMiB;
        Transcript::instance()->clear();
        RunResult run;
        int decided = 0;
        {
            CURLUploadThread probe;
            run = runOn(probe, request(s, folder));
            decided = probe.sessions();
        }
        ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
        EXPECT_EQ(run.results.first().file, -1);
        ASSERT_EQ(run.results.size(), 11);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(run.of(i).sent, run.of(i).size) << i;
        EXPECT_EQ(run.lastScale, 1100);
        expectLanded(server());
        QString text = Transcript::instance()->text();
        // Every session the run sent over logged in once. (A near server
        // gets as many as made it faster, which the machine's load decides.)
        // Over SFTP the sizes
        // checked after the last file are asked on the first session's
        // connection too.
        EXPECT_EQ(text.count(loginMark), decided);
        if (mayBeNear) {
            EXPECT_GE(decided, 1);
            EXPECT_LE(decided, sessions);
        } else {
            EXPECT_EQ(decided, sessions);
        }
        if (server() == Server::RelayedFTP || server() == Server::FtpTls || server() == Server::Vsftpd
            || isProftpd(server())) {
            EXPECT_EQ(text.count(myCURLSMBS::kProtected().arg(s.host)), text.count(loginMark));
        }
        if (server() != Server::SFTP) {
            EXPECT_FALSE(text.contains("SIZE Photo")) << text.toStdString();
        }

        // Again, with the server's copies of two images cut short and one
        // gone, as a run broken off leaves them: the folder was there, so
        // every file is decided by its size.
        ASSERT_NO_FATAL_FAILURE(brokenOff(server(), folder, 3, 1000));
        ASSERT_NO_FATAL_FAILURE(brokenOff(server(), folder, 7, 30000));
        ASSERT_NO_FATAL_FAILURE(brokenOff(server(), folder, 9, 0));
        Transcript::instance()->clear();
        const RunResult again = upload(request(s, folder));
        ASSERT_EQ(again.outcome, UploadOutcome::Succeeded) << again.reason.toStdString();
        EXPECT_EQ(again.of(3).startingPosition, continuedFrom(1000));
        EXPECT_EQ(again.of(7).startingPosition, continuedFrom(30000));
        EXPECT_EQ(again.of(9).startingPosition, 0u);
        EXPECT_EQ(again.of(9).sent, again.of(9).size);
        for (const int i : {0, 1, 2, 4, 5, 6, 8})
            EXPECT_TRUE(again.of(i).alreadyThere()) << i;
        expectLanded(server());
        // Over FTP, from one listing of the folder with its sizes, not a
        // size query per image.
        text = Transcript::instance()->text();
        if (server() != Server::SFTP) {
            EXPECT_FALSE(text.contains("SIZE Photo")) << text.toStdString();
            EXPECT_TRUE(text.contains("MLSD") || text.contains("LIST")) << text.toStdString();
        }
    }
}

// A login the server refuses fails the upload with a sentence that names
// the server, says it refused the login and gives its answer; nothing is
// sent and the order stays as it was, to be resumed.
TEST_P(UploadTest, ARefusedLoginNamesTheServerAndItsAnswerAndKeepsTheOrder)
{
    const QString folder = order({20 * 1024, 30 * 1024});
    TransferSettings s = settings(server());
    s.password += QStringLiteral("-wrong");
    const RunResult run = upload(request(s, folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_EQ(run.failure, UploadFailure::Login);
    const QString host = lab()->json.value("host").toString();
    EXPECT_TRUE(run.reason.startsWith(myCURLSMBS::kLoginRefused().arg(host, QString()))) << run.reason.toStdString();
    if (server() != Server::SFTP) {
        EXPECT_TRUE(run.reason.contains(QRegularExpression("530 \\S"))) << run.reason.toStdString();
    }
    EXPECT_FALSE(run.reason.contains("Order-2024-05-01.txt")) << "the refusal is not the order form's";
    EXPECT_FALSE(run.reason.contains(s.password));
    EXPECT_FALSE(QFileInfo::exists(landed(server())));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("Order-2024-05-01.txt")));
    for (const UploadImage &image : images)
        EXPECT_TRUE(QFileInfo::exists(image.file));
}

INSTANTIATE_TEST_SUITE_P(Servers, UploadTest,
                         ::testing::Values(Server::PassiveFTP, Server::ActiveFTP, Server::SFTP, Server::FtpTls,
                                           Server::RelayedFTP, Server::Vsftpd, Server::Proftpd),
                         [](const ::testing::TestParamInfo<Server> &info) { return rowName(info.param); });

// A proftpd that takes TLS 1.3 only, with and without the data
// connections' reuse of the control connection's TLS session: TLS 1.2 is
// refused, the session goes on TLS 1.3 for its control and data
// connections, every session is protected, and the order lands whole, also
// when it is resumed.
class Tls13OnlyTest : public UploadTest {
protected:
    void SetUp() override
    {
        UploadTest::SetUp();
        if (IsSkipped())
            return;
        commandsFrom = testsupport::readFile(log("commands")).size();
        tlsFrom = testsupport::readFile(log("tls")).size();
    }
    // The server's command log or TLS log.
    QString log(const char *which) const
    {
        const char *port = server() == Server::ProftpdTls13 ? "tls13_port" : "tls13_noreuse_port";
        return lab()->server("proftpd").value("logs").toObject().value(port).toObject().value(which).toString();
    }
    // What the server's logs tell, since the last look, of the sessions
    // that worked on this test's order (each session is a process of the
    // server's own, named in both logs), once they tell of `stored` files
    // of the order taken whole.
    struct Sessions {
        int logins = 0;
        int fullHandshakes = 0; // TLS handshakes that reused no session
        int dataConnections = 0;
        int resumed = 0; // data connections that reused the login's session
        int refused = 0; // data connections refused for want of it
    };
    Sessions sessionsOfTheOrder(int stored)
    {
        static const QRegularExpression command(QStringLiteral("^\\S+ \\S+ \\[(\\d+)\\] \"(.*)\" (\\d+) \\S+$"),
                                                QRegularExpression::MultilineOption);
        static const QRegularExpression tls(QStringLiteral("mod_tls/[\\d.]+\\[(\\d+)\\]: (.*)$"),
                                            QRegularExpression::MultilineOption);
        const QString mine = folderName.section(u' ', 0, 1);
        QByteArray commandLog;
        QString commands;
        QSet<QString> ours;
        const auto read = [&] {
            commandLog = testsupport::readFile(log("commands"));
            commands = QString::fromUtf8(commandLog.mid(commandsFrom));
            int taken = 0;
            for (auto m = command.globalMatch(commands); m.hasNext();) {
                const auto match = m.next();
                if (match.captured(2).contains(mine))
                    ours.insert(match.captured(1));
                if (match.captured(2).startsWith(u"STOR ") && match.captured(3) == u"226")
                    ++taken;
            }
            return taken >= stored;
        };
        EXPECT_TRUE(QTest::qWaitFor(read, 30000)) << commands.toStdString();
        static const QRegularExpression transfer(QStringLiteral("^(STOR|APPE|RETR|LIST|MLSD|NLST)( |$)"));
        Sessions s;
        for (auto m = command.globalMatch(commands); m.hasNext();) {
            const auto match = m.next();
            if (!ours.contains(match.captured(1)))
                continue;
            if (match.captured(2).startsWith(u"PASS ") && match.captured(3) == u"230")
                ++s.logins;
            if (match.captured(2).contains(transfer))
                ++s.dataConnections;
        }
        const QByteArray tlsLog = testsupport::readFile(log("tls"));
        const QString lines = QString::fromUtf8(tlsLog.mid(tlsFrom));
        for (auto m = tls.globalMatch(lines); m.hasNext();) {
            const auto match = m.next();
            if (!ours.contains(match.captured(1)))
                continue;
            // mod_tls tells of each login's handshake, of a session's first
            // data connection ("(256 bits, resumed session)" where it
            // reused the login's session), and, where it requires the
            // reuse, of each data connection that reused it.
            const QString line = match.captured(2);
            if (line.startsWith(u"client reused TLS session for data connection"))
                ++s.resumed;
            if (line.contains(u"connection accepted") && !line.contains(u"resumed session"))
                ++s.fullHandshakes;
            if (line.contains(u"rejecting data connection"))
                ++s.refused;
        }
        commandsFrom = commandLog.size();
        tlsFrom = tlsLog.size();
        return s;
    }
    qsizetype commandsFrom = 0;
    qsizetype tlsFrom = 0;
};

// One login carries all the files of a session, as over TLS 1.2: every
// data connection reuses the TLS 1.3 session of its login (the login's
// ticket offered again), none is refused, and no handshake but a login's
// goes without reuse; so also when the order is resumed.
TEST_P(Tls13OnlyTest, OneLoginCarriesEveryFileOfItsSessionAndAResume)
{
    QList<qsizetype> sizes;
    for (int i = 0; i < 24; ++i)
        sizes << 8 * 1024 + 331 * i;
    const QString folder = order(sizes);
    TransferSettings s = settings(server());
    s.ftpTls = InstallConfig::FtpTls::Require;
    s.sessions = 2;
    const RunResult run = upload(request(s, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    expectLanded(server());
    const Sessions first = sessionsOfTheOrder(25);
    EXPECT_GE(first.logins, 1);
    EXPECT_LE(first.logins, s.sessions) << "a login per file";
    EXPECT_EQ(first.fullHandshakes, first.logins);
    EXPECT_GE(first.dataConnections, 25);
    EXPECT_EQ(first.refused, 0);
    // (proftpd checks the reuse, and tells of it, where it requires it.)
    const bool checked = server() == Server::ProftpdTls13;
    if (checked) {
        EXPECT_EQ(first.resumed, first.dataConnections);
    }
    const QString text = Transcript::instance()->text();
    EXPECT_FALSE(text.contains(myCURLSMBS::kTls13NoReuse().arg(s.host))) << text.toStdString();
    EXPECT_EQ(text.count(myCURLSMBS::kProtected().arg(s.host)), text.count("PASS ******"));

    // Five images gone from the server: the resume lists the folder and
    // sends those five again on the logins of its sessions. (A file cut
    // short would cost a login more: proftpd refuses to continue it, and
    // the session sends it whole on a new connection, as over TLS 1.2.)
    const QDir there(landed(server()));
    for (int i : {3, 5, 9, 14, 20})
        ASSERT_TRUE(QFile::remove(there.filePath(images[i].uploadName)));
    const RunResult again = upload(request(s, folder));
    ASSERT_EQ(again.outcome, UploadOutcome::Succeeded) << again.reason.toStdString();
    expectLanded(server());
    for (int i : {3, 5, 9, 14, 20})
        EXPECT_EQ(again.of(i).sent, again.of(i).size) << i;
    EXPECT_TRUE(again.of(4).alreadyThere());
    const Sessions resumed = sessionsOfTheOrder(5);
    EXPECT_GE(resumed.logins, 1);
    EXPECT_LE(resumed.logins, s.sessions);
    EXPECT_EQ(resumed.fullHandshakes, resumed.logins);
    EXPECT_GE(resumed.dataConnections, 6);
    EXPECT_EQ(resumed.refused, 0);
    if (checked) {
        EXPECT_EQ(resumed.resumed, resumed.dataConnections);
    }
}

TEST_P(Tls13OnlyTest, AnOrderLandsWholeOverTls13AndNothingInTheClear)
{
    const QString folder = order({300 * 1024, 64 * 1024, 0});
    TransferSettings s = settings(server());
    s.ftpTls = InstallConfig::FtpTls::Require;
    const RunResult run = upload(request(s, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    expectLanded(server());
    const QString text = Transcript::instance()->text();
    EXPECT_TRUE(text.contains(myCURLSMBS::kTls13Only().arg(s.host))) << text.toStdString();
    EXPECT_GT(text.count(myCURLSMBS::kProtected().arg(s.host)), 0);
    EXPECT_EQ(text.count(myCURLSMBS::kProtected().arg(s.host)), text.count("PASS ******"));
    EXPECT_FALSE(text.contains(myCURLSMBS::kNotProtected().arg(s.host)));

    // The server's copy of one image cut short: the resume sends it whole.
    ASSERT_TRUE(QFile(QDir(landed(server())).filePath(images[0].uploadName)).resize(100000));
    const RunResult again = upload(request(s, folder));
    ASSERT_EQ(again.outcome, UploadOutcome::Succeeded) << again.reason.toStdString();
    EXPECT_TRUE(again.of(1).alreadyThere());
    EXPECT_EQ(again.of(0).startingPosition, 0u);
    EXPECT_EQ(again.of(0).sent, again.of(0).size);
    expectLanded(server());
}

INSTANTIATE_TEST_SUITE_P(Servers, Tls13OnlyTest, ::testing::Values(Server::ProftpdTls13, Server::ProftpdTls13NoReuse),
                         [](const ::testing::TestParamInfo<Server> &info) { return rowName(info.param); });

// A hostile FTP server that takes TLS 1.3 only and requires each data
// connection to resume the login's session, with the way it takes tickets
// that a test gives (--tls13-once, --tls13-lifetime), logging the commands
// it receives.
class Tls13HostileTest : public UploadLabTest {
protected:
    void serve(const QStringList &tickets)
    {
        ftp = std::make_unique<testsupport::HostileFTP>(
            home.path(), "plain",
            QStringList{QStringLiteral("--tls"), lab()->stateDir + "/tls/server.crt", lab()->stateDir + "/tls/server.key",
                        QStringLiteral("--log"), commandLog()}
                + tickets);
        ASSERT_NE(ftp->port(), 0) << "the hostile FTP server did not start";
    }
    TransferSettings settings() const
    {
        TransferSettings s = ftp->settings();
        s.caBundle = lab()->caFile();
        s.knownHostsFile = KnownHosts::file();
        s.tlsHostsFile = KnownHosts::tlsFile();
        s.ftpTls = InstallConfig::FtpTls::Require;
        s.sessions = 1;
        return s;
    }
    QString commandLog() const { return QDir(work.path()).filePath("commands.log"); }
    // The order form and every image on the server, byte for byte.
    void expectLanded() const
    {
        const QDir there(QDir(home.path()).filePath(folderName));
        EXPECT_EQ(testsupport::readFile(there.filePath("Order-2024-05-01.txt")), formBytes);
        for (const UploadImage &image : images)
            EXPECT_EQ(testsupport::readFile(there.filePath(image.uploadName)), testsupport::readFile(image.file))
                << image.uploadName.toStdString();
    }

    QTemporaryDir home;
    std::unique_ptr<testsupport::HostileFTP> ftp;
};

// A server that takes each of its tickets once: the session's second data
// connection, offered the login's ticket again, is refused. The transcript
// says so, that file goes again on a connection of its own, and so does
// each transfer after it (a login each, as before), and the order lands
// whole, no file told as failed.
TEST_F(Tls13HostileTest, AServerThatTakesATicketOnceGetsALoginPerTransferAndTheTranscriptSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(serve({QStringLiteral("--tls13-once")}));
    const TransferSettings s = settings();
    const QString folder = order({40 * 1024, 70 * 1024, 1024, 0});
    const RunResult run = upload(request(s, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    for (const UploadFileResult &r : run.results)
        EXPECT_EQ(r.result, 0) << r.file;
    expectLanded();

    const QString text = Transcript::instance()->text();
    EXPECT_TRUE(text.contains(myCURLSMBS::kTls13Only().arg(s.host))) << text.toStdString();
    EXPECT_EQ(text.count(myCURLSMBS::kTls13NoReuse().arg(s.host)), 1) << text.toStdString();
    // The order form on the first login; from the first image on, a login
    // for each transfer: the image refused and sent again, the other three,
    // and the closing listing.
    const QString commands = QString::fromUtf8(testsupport::readFile(commandLog()));
    EXPECT_GE(commands.count("<- PASS"), 6) << commands.toStdString();
}

// A server whose tickets last two seconds, each image taking longer to
// send: a ticket about to end is not offered again; the session logs in
// anew before the transfer instead, so no data connection is refused and
// the transcript tells of no refusal.
TEST_F(Tls13HostileTest, ASessionLogsInAnewBeforeItsTicketEnds)
{
    ASSERT_NO_FATAL_FAILURE(serve({QStringLiteral("--tls13-lifetime"), QStringLiteral("2")}));
    TransferSettings s = settings();
    s.maxSendSpeed = 100 * 1024;
    const QString folder = order({300 * 1024, 300 * 1024});
    const RunResult run = upload(request(s, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    expectLanded();
    const QString text = Transcript::instance()->text();
    EXPECT_FALSE(text.contains(myCURLSMBS::kTls13NoReuse().arg(s.host))) << text.toStdString();
    EXPECT_FALSE(text.contains("522 SSL connection failed")) << text.toStdString();
}

// ---- FTP over TLS ----------------------------------------------------------------------

class FtpTlsTest : public UploadLabTest {
protected:
    void SetUp() override
    {
        UploadLabTest::SetUp();
        if (IsSkipped())
            return;
        if (!available(Server::FtpTls))
            GTEST_SKIP() << "the lab offers no FTP server with TLS";
        logStart = testsupport::readFile(lab()->stateDir + "/ftp.log").size();
    }
    // The lab's FTP log from logStart on.
    qsizetype logStart = 0;
    QString newLog() const { return QString::fromUtf8(testsupport::readFile(lab()->stateDir + "/ftp.log").mid(logStart)); }
};

// With the default "try", a server that offers TLS protects the login and
// every data connection, and the transcript says so; one that offers none
// is still used, and the transcript says that too.
TEST_F(FtpTlsTest, ASessionIsProtectedWheneverTheServerOffersTls)
{
    const QString folder = order({20 * 1024, 30 * 1024});
    Transcript::instance()->clear();
    const RunResult run = upload(request(settings(Server::FtpTls), folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    expectLanded(Server::FtpTls);
    const QString transcript = Transcript::instance()->text();
    EXPECT_TRUE(transcript.contains(myCURLSMBS::kProtected().arg(lab()->json.value("host").toString())))
        << transcript.toStdString();
    EXPECT_FALSE(transcript.contains(lab()->server("ftp").value("password").toString()));
    const QString log = newLog();
    EXPECT_TRUE(log.contains("<- AUTH TLS")) << log.left(2000).toStdString();
    EXPECT_TRUE(log.contains("<- PROT P"));
    EXPECT_TRUE(log.contains("ssl-data=True")) << "a data connection under TLS";

    const QString again = order({1000});
    Transcript::instance()->clear();
    const RunResult plain = upload(request(settings(Server::PassiveFTP), again));
    ASSERT_EQ(plain.outcome, UploadOutcome::Succeeded) << plain.reason.toStdString();
    EXPECT_TRUE(Transcript::instance()->text().contains(
        myCURLSMBS::kNotProtected().arg(lab()->json.value("host").toString())));
}

// "require" sends no login to a server without TLS; a certificate that
// fails verification is refused also under "try", saying so.
TEST_F(FtpTlsTest, NoLoginGoesToAServerWithoutTlsOrWithACertificateThatFails)
{
    const QString folder = order({1000});
    const QString password = lab()->server("ftp").value("password").toString();
    const QString host = lab()->json.value("host").toString();

    TransferSettings required = settings(Server::PassiveFTP);
    required.ftpTls = InstallConfig::FtpTls::Require;
    // The session's own transcript: the lab's log is shared with the other
    // tests of this run.
    Transcript::instance()->clear();
    RunResult run = upload(request(required, folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_EQ(run.reason, myCURLSMBS::kNoTls().arg(host));
    EXPECT_FALSE(Transcript::instance()->text().contains("PASS ")) << "no login in the clear";

    TransferSettings untrusting = settings(Server::FtpTls);
    untrusting.caBundle.clear(); // the system's CAs, which do not know the lab's
    Transcript::instance()->clear();
    run = upload(request(untrusting, folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    // Told of the server, not inside the order form's failure.
    EXPECT_TRUE(run.reason.startsWith(myCURLSMBS::kCertificateRefused().arg(host, QString()).left(40)))
        << run.reason.toStdString();
    EXPECT_EQ(run.failure, UploadFailure::Server);
    EXPECT_FALSE(Transcript::instance()->text().contains("USER ")) << "nothing sent after a refused certificate";
    EXPECT_FALSE(QFileInfo::exists(landed(Server::FtpTls)));
}

// ---- before anything is sent ----------------------------------------------------

// A picture of the order that is gone by the time the order is resumed
// (moved, renamed, deleted) stops the upload before anything is sent, with
// a sentence that names the file and says what is wrong with it, not the
// notice about the server's connection. Of several gone, the first of the
// order is named, however many images are looked at at once.
TEST_F(UploadLabTest, APictureGoneBeforeAResumeIsNamedAndNothingIsSent)
{
    QList<qsizetype> sizes;
    for (int i = 0; i < 300; ++i)
        sizes << 1024 + 97 * i;
    const QString folder = order(sizes);
    const TransferSettings s = settings(Server::PassiveFTP);
    for (int i : {250, 41, 42, 180})
        ASSERT_TRUE(QFile::rename(images[i].file, images[i].file + ".moved"));
    const RunResult run = upload(request(s, folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_EQ(run.failure, UploadFailure::Order);
    EXPECT_EQ(run.reason, CURLUploadThread::kPictureProblem().arg(QDir::toNativeSeparators(images[41].file),
                                                                  CURLUploadThread::kPictureGone()));
    EXPECT_TRUE(run.results.isEmpty()) << "nothing was sent";
    EXPECT_FALSE(QFileInfo::exists(landed(Server::PassiveFTP)));

    // Back where they were, the order goes.
    for (int i : {250, 41, 42, 180})
        ASSERT_TRUE(QFile::rename(images[i].file + ".moved", images[i].file));
    const RunResult again = upload(request(s, folder));
    ASSERT_EQ(again.outcome, UploadOutcome::Succeeded) << again.reason.toStdString();
    expectLanded(Server::PassiveFTP);
}

// Over SFTP the form's session connects while the order is checked (its
// pictures read to be held to what the order recorded of them): the
// connection, the key exchange and the host key's check send nothing of
// the order, and their round trips on a distant line cost the order no
// time of their own. The password waits for the checks, and nothing
// reaches the order's folder before them.
TEST_F(UploadLabTest, AnSftpSessionConnectsWhileThePicturesAreChecked)
{
    if (!available(Server::SFTP))
        GTEST_SKIP() << "the lab offers no SFTP server";
    const QString folder = order(QList<qsizetype>(6, 64 * 1024));
    Transcript::instance()->clear();
    DiskWaits::start({".jpg"});
    DiskWaits::hold();
    RunResult run;
    CURLUploadThread thread;
    record(thread, run);
    thread.Run(request(settings(Server::SFTP), folder));
    const auto keyChecked = [] {
        const QString text = Transcript::instance()->text();
        return text.contains("The host key matches the recorded one") || text.contains("The host key is recorded on first use");
    };
    const bool connected = QTest::qWaitFor(keyChecked, 60000);
    const QString meanwhile = Transcript::instance()->text();
    const int held = DiskWaits::heldNow();
    const bool folderThere = QFileInfo::exists(landed(Server::SFTP));
    DiskWaits::release();
    EXPECT_TRUE(connected) << meanwhile.toStdString();
    EXPECT_GT(held, 0) << "the pictures' reading was held";
    EXPECT_FALSE(meanwhile.contains("SSH authentication")) << "no password before the checks";
    EXPECT_FALSE(folderThere) << "nothing of the order went before its checks";
    ASSERT_TRUE(awaitEnd(run));
    EXPECT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    expectLanded(Server::SFTP);
}

// A near server (where the sessions start one step at a time) cannot be
// told by a busy machine: a server 5 ms away each way shows at least its
// round trip, whatever keeps this process from running meanwhile; only the
// lab's own loopback servers may ever look near.
TEST_F(UploadLabTest, ADistantServerIsNeverTakenForANearOneOnABusyMachine)
{
    if (!available(Server::RelayedFTP))
        GTEST_SKIP() << "the lab runs no relayed FTP server";
    const double delayMs = lab()->server("ftp").value("relay_delay_ms").toDouble();
    ASSERT_GE(delayMs, 5);
    // Every core busy, and more, for the test's time.
    std::atomic<bool> stop{false};
    std::vector<std::thread> hogs;
    for (int i = 0; i < 2 * std::max(1, QThread::idealThreadCount()); ++i)
        hogs.emplace_back([&stop] {
            volatile quint64 n = 0;
            while (!stop.load(std::memory_order_relaxed))
                n = n + 1;
        });
    TransferSettings s = settings(Server::RelayedFTP);
    s.sessions = 4;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        myCURLSMBS session(s);
        session.setOptionDirListOnly(true);
        session.setOptionURL(session.UploadFolderURL());
        ASSERT_EQ(session.Perform(), 0) << session.ErrorText().toStdString();
        EXPECT_GE(session.ShortestRoundTripMs(), 2 * delayMs);
        EXPECT_FALSE(CURLUploadThread::IsNear(s, session.ShortestRoundTripMs()));
    }
    stop = true;
    for (std::thread &hog : hogs)
        hog.join();
    // The rule itself: an FTP server within 2 ms is near, one not yet timed
    // is not, an SFTP server never is; no server gets more sessions than the
    // installation's maximum or one per image.
    EXPECT_TRUE(CURLUploadThread::IsNear(s, 0.3));
    EXPECT_FALSE(CURLUploadThread::IsNear(s, -1));
    EXPECT_FALSE(CURLUploadThread::IsNear(s, 50));
    EXPECT_EQ(CURLUploadThread::SessionsFor(s, 10), 4);
    EXPECT_EQ(CURLUploadThread::SessionsFor(s, 2), 2);
    TransferSettings sftp = settings(Server::SFTP);
    EXPECT_FALSE(CURLUploadThread::IsNear(sftp, 0.3));
    sftp.sessions = 40;
    EXPECT_EQ(CURLUploadThread::SessionsFor(sftp, 100), InstallConfig::kMostUploadSessions);
}

// A distant FTP server: the images start over four sessions; an order of
// many small files, whose round trips would leave the line idle, tries more
// where the rate it measures asks for them (on a busy machine the lab's
// server may take files too slowly for the line to need more), each
// logging in only once the line asks for it and carrying images; one of a
// few large files stays on the four, the others never logging in.
TEST_F(UploadLabTest, ADistantFtpServerGetsMoreSessionsOnlyWhileTheLineNeedsThem)
{
    if (!available(Server::RelayedFTP))
        GTEST_SKIP() << "the lab runs no relayed FTP server";
    const struct {
        const char *name;
        int files;
        qsizetype size;
        int leastLogins, mostLogins;
        QString told;
    } cases[] = {
        {"160 small files", 160, 16 * 1024, 4, 8, CURLUploadThread::kFarServerSessions().section(u'%', 0, 0)},
        {"6 large files", 6, 2 * kMiB, 4, 4, CURLUploadThread::kFarServerUnsettled().arg(4).arg(6)},
    };
    // The relayed server's log: each of its data connections names the
    // control connection it belongs to and the file it writes.
    const QString log = QFileInfo(lab()->server("ftp").value("home").toString()).dir().filePath("ftp.log");
    static const QRegularExpression carried(
        QStringLiteral("LabTLSDTPHandler\\(id=\\d+, addr='([^']+)'.*sending-file=<[^>]*name='([^']*)'"));
    const QString mine = u'/' + folderName.section(u' ', 0, 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(landed(Server::RelayedFTP)).removeRecursively();
        QDir(QDir(work.path()).filePath(folderName)).removeRecursively();
        const QString folder = order(QList<qsizetype>(c.files, c.size));
        TransferSettings s = settings(Server::RelayedFTP);
        s.sessions = 8;
        Transcript::instance()->clear();
        const qsizetype logStart = testsupport::readFile(log).size();
        const RunResult run = upload(request(s, folder));
        ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
        ASSERT_EQ(run.results.size(), c.files + 1);
        expectLanded(Server::RelayedFTP);
        const QString text = Transcript::instance()->text();
        const int logins = int(text.count("PASS ******"));
        EXPECT_GE(logins, c.leastLogins) << text.toStdString();
        EXPECT_LE(logins, c.mostLogins) << text.toStdString();
        EXPECT_TRUE(text.contains(c.told)) << text.toStdString();
        // As many sessions as the upload told it settled on logged in, at
        // least, and where images are many, every session that logged in
        // carried some: none was started for nothing, no login tried twice.
        static const QRegularExpression over(QStringLiteral("went over (\\d+) of \\d+ sessions"));
        const auto told = over.match(text);
        ASSERT_TRUE(told.hasMatch()) << text.toStdString();
        EXPECT_GE(logins, told.captured(1).toInt());
        QSet<QString> sessions;
        const QString written = QString::fromUtf8(testsupport::readFile(log).mid(logStart));
        for (auto m = carried.globalMatch(written); m.hasNext();) {
            const auto match = m.next();
            if (match.captured(2).contains(mine) && match.captured(2).section(u'/', -1).startsWith(u"Photo"))
                sessions.insert(match.captured(1));
        }
        if (c.files >= 4 * s.sessions)
            EXPECT_EQ(sessions.size(), logins) << "sessions that carried images";
        else
            EXPECT_LE(sessions.size(), logins) << "sessions that carried images";
    }
}

// ---- Debian's vsftpd, TLS required -------------------------------------------------

class VsftpdTest : public UploadLabTest {
protected:
    void SetUp() override
    {
        UploadLabTest::SetUp();
        if (IsSkipped())
            return;
        if (!available(Server::Vsftpd))
            GTEST_SKIP() << "the lab runs no vsftpd";
        logStart = testsupport::readFile(lab()->server("vsftpd").value("log").toString()).size();
    }
    qsizetype logStart = 0;
    // The bytes vsftpd's log says it took of each file of the test's order,
    // by the file's name, once
    // the log tells of `uploads` uploads since the test began (vsftpd
    // writes a file's line after its reply).
    QMap<QString, quint64> received(int uploads) const
    {
        const QString file = lab()->server("vsftpd").value("log").toString();
        static const QRegularExpression upload(QStringLiteral("(?:OK|FAIL) UPLOAD: Client \"[^\"]*\", \"([^\"]*)\", (\\d+) bytes"));
        // (vsftpd writes "?" for each byte of a name beyond ASCII.)
        const QString mine = u'/' + folderName.section(u' ', 0, 1);
        QMap<QString, quint64> bytes;
        int count = 0;
        const auto read = [&] {
            bytes.clear();
            count = 0;
            const QString log = QString::fromUtf8(testsupport::readFile(file).mid(logStart));
            for (auto m = upload.globalMatch(log); m.hasNext();) {
                const auto match = m.next();
                if (!match.captured(1).startsWith(mine))
                    continue;
                bytes[match.captured(1).section(u'/', -1)] += match.captured(2).toULongLong();
                ++count;
            }
            return count >= uploads;
        };
        EXPECT_TRUE(QTest::qWaitFor(read, 60000)) << count << " of " << uploads << " uploads in the log";
        return bytes;
    }
};

// An order of 200 pictures reaches vsftpd whole over four sessions, every
// session protected; cut short (files gone, files in part), it is resumed
// whole, no file the server held whole sent again and no byte twice.
TEST_F(VsftpdTest, AnOrderOf200PicturesLandsWholeAndResumesWithoutSendingAnythingTwice)
{
    QList<qsizetype> sizes;
    for (int i = 0; i < 200; ++i)
        sizes << 20 * 1024 + 997 * (i % 50);
    const QString folder = order(sizes);
    TransferSettings s = settings(Server::Vsftpd);
    s.sessions = 4;
    Transcript::instance()->clear();
    const RunResult run = upload(request(s, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    expectLanded(Server::Vsftpd);
    const QString text = Transcript::instance()->text();
    EXPECT_GE(text.count(myCURLSMBS::kProtected().arg(s.host)), 1);
    EXPECT_EQ(text.count(myCURLSMBS::kProtected().arg(s.host)), text.count("PASS ******"));
    // A reply of 522 (not "522" inside a passive port such as 20522).
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("(^|\n)522[ -]"))))
        << "a data connection without the session's TLS";

    // The server's copies: some cut short, some gone, as a run broken off
    // leaves them.
    QMap<int, qint64> cut;
    for (int i = 7; i < 200; i += 23) {
        cut[i] = (i % 2) ? 0 : 4096 + i;
        ASSERT_NO_FATAL_FAILURE(brokenOff(Server::Vsftpd, folder, i, cut[i]));
    }
    const QMap<QString, quint64> before = received(201);
    const RunResult again = upload(request(s, folder));
    ASSERT_EQ(again.outcome, UploadOutcome::Succeeded) << again.reason.toStdString();
    expectLanded(Server::Vsftpd);
    const QMap<QString, quint64> after = received(201 + cut.size());
    for (int i = 0; i < 200; ++i) {
        const QString name = images[i].uploadName;
        const quint64 now = after.value(name) - before.value(name);
        if (cut.contains(i)) {
            EXPECT_EQ(again.of(i).startingPosition, quint64(cut[i])) << i;
            EXPECT_EQ(now, again.of(i).size - quint64(cut[i])) << i << ": the server took more than its rest";
        } else {
            EXPECT_TRUE(again.of(i).alreadyThere()) << i;
            EXPECT_EQ(now, 0u) << i << " was sent again";
        }
    }
}

TEST_F(UploadLabTest, NamesThatCannotBeOnePathSegmentStopTheUploadBeforeItStarts)
{
    const QString folder = order({1000});
    for (const QString &bad : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        images[0].uploadName = bad;
        Transcript::instance()->clear();
        const RunResult run = upload(request(settings(Server::PassiveFTP), folder));
        EXPECT_EQ(run.outcome, UploadOutcome::Failed);
        EXPECT_TRUE(run.results.isEmpty());
        EXPECT_EQ(run.reason, CURLUploadThread::kBadFileName().arg(bad));
        EXPECT_TRUE(Transcript::instance()->text().isEmpty()); // not even connected
    }
}

TEST_F(UploadLabTest, AWorkingFolderWithoutOrderFormIsNotSent)
{
    const QString folder = order({1000});
    QFile::remove(QDir(folder).filePath("Order-2024-05-01.txt"));
    const RunResult run = upload(request(settings(Server::PassiveFTP), folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_EQ(run.reason, CURLUploadThread::kNoOrderForm().arg(folderName));
    EXPECT_TRUE(run.results.isEmpty());
}

TEST_F(UploadLabTest, AnImageThatCannotBeReadFailsTheUploadWithItsName)
{
    // Image 2 goes away while image 1 is being sent, on the one session.
    const QString folder = order({2 * kMiB, 1000});
    TransferSettings s = settings(Server::PassiveFTP);
    s.sessions = 1;
    s.maxSendSpeed = 4 * kMiB;
    const RunResult run = upload(request(s, folder), [&](CURLUploadThread &, const UploadProgress &p) {
        if (p.file == 0)
            QFile::remove(images[1].file);
    });
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_EQ(run.failure, UploadFailure::Order);
    EXPECT_EQ(run.of(-1).result, 0); // the form and image 1 went, image 2 did not
    EXPECT_EQ(run.of(0).result, 0);
    EXPECT_EQ(run.of(1).result, 26);
    EXPECT_TRUE(run.reason.startsWith(CURLUploadThread::kPictureProblem().arg(QDir::toNativeSeparators(images[1].file), QString()).left(40)))
        << run.reason.toStdString();
    EXPECT_TRUE(run.reason.contains("img1.jpg")) << run.reason.toStdString();
}

// Only a picture of the kinds the lab takes leaves the machine, judged by
// its content: a file that is none under a picture's name (a key file, a
// BMP, a FIFO, a folder) is never sent, the upload stopping before it
// connects, naming it and why; a picture under another name is sent.
TEST_F(UploadLabTest, OnlyAPictureByItsContentIsSent)
{
    const QString folder = order({1000, 1000});
    const QString key = QDir(work.path()).filePath("pictures/id_ed25519.jpg");
    ASSERT_TRUE(testsupport::writeFile(key, "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"));
    const QString bmp = QDir(work.path()).filePath("pictures/paint.jpg");
    ASSERT_TRUE(testsupport::writeFile(bmp, QByteArray("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + QByteArray(60, '\0')));
    const QString fifo = QDir(work.path()).filePath("pictures/pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &file : {key, bmp, fifo, QDir(work.path()).filePath("pictures")}) {
        SCOPED_TRACE(file.toStdString());
        images[1].file = file;
        Transcript::instance()->clear();
        const RunResult run = upload(request(settings(Server::PassiveFTP), folder));
        EXPECT_EQ(run.outcome, UploadOutcome::Failed);
        EXPECT_TRUE(run.results.isEmpty());
        EXPECT_TRUE(run.reason.startsWith("\"" + file + "\" was not sent: it " + GlobalMethods::WhyNotSendable(file) + "."))
            << run.reason.toStdString();
        EXPECT_TRUE(Transcript::instance()->text().isEmpty()); // not even connected
    }
    EXPECT_FALSE(QFileInfo::exists(landed(Server::PassiveFTP)));

    const QString named = QDir(work.path()).filePath("pictures/notes.txt");
    ASSERT_TRUE(testsupport::writeFile(named, jpegLike(1000)));
    images[1].file = named;
    const RunResult run = upload(request(settings(Server::PassiveFTP), folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    EXPECT_EQ(testsupport::readFile(QDir(landed(Server::PassiveFTP)).filePath(images[1].uploadName)),
              testsupport::readFile(named));
}

// ---- the SFTP host key ---------------------------------------------------------------

class HostKeyTest : public UploadLabTest {
protected:
    void SetUp() override
    {
        UploadLabTest::SetUp();
        if (IsSkipped())
            return;
        startWithoutKnownHosts();
        if (IsSkipped())
            return;
        port = lab()->server("sftp").value("port").toInt();
    }
    // An ECDSA key that no server of the lab has.
    static QByteArray otherEcdsaKey()
    {
        return "ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBHkTcxntzHOBboDbe5n9IcMj8npFVKDTeGmwkkL+5nM0bD6zLHo+xZJNRAX5v/iCn03wz4Qm9PCFAtwogXBNcC4=";
    }
    QByteArray labKey() const { return labHostKey(); }
    int port = 0;
};

TEST_F(HostKeyTest, ANewHostIsTrustedOnFirstUseAndRecorded)
{
    const QString folder = order({1000});
    const TransferSettings s = settings(Server::SFTP);
    ASSERT_FALSE(QFileInfo::exists(s.knownHostsFile));
    ASSERT_EQ(upload(request(s, folder)).outcome, UploadOutcome::Succeeded);
    const QByteArray recorded = testsupport::readFile(s.knownHostsFile);
    EXPECT_TRUE(recorded.startsWith(QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 ").arg(port).toUtf8()))
        << recorded.toStdString();
    EXPECT_EQ(QFileInfo(s.knownHostsFile).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // The recorded key is the lab's.
    const QByteArray labs = testsupport::readFile(lab()->server("sftp").value("known_hosts").toString());
    EXPECT_TRUE(labs.contains(recorded.trimmed())) << labs.toStdString();
    // and serves the next connection.
    QDir(landed(Server::SFTP)).removeRecursively();
    ASSERT_EQ(upload(request(s, folder)).outcome, UploadOutcome::Succeeded);
    EXPECT_EQ(testsupport::readFile(s.knownHostsFile), recorded);
}

TEST_F(HostKeyTest, AChangedHostKeyIsRefusedWithAClearMessage)
{
    const QString folder = order({1000});
    const TransferSettings s = settings(Server::SFTP);
    // Another ed25519 key recorded for the lab's host and port.
    ASSERT_TRUE(testsupport::writeFile(
        s.knownHostsFile,
        QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIO1Kp8f4RPaHkdV8aM5FO0u2R5Lz0LF2a8G0r5jJgWgX\n")
            .arg(port)
            .toUtf8()));
    const QByteArray before = testsupport::readFile(s.knownHostsFile);
    const RunResult run = upload(request(s, folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_EQ(run.reason, myCURLSMBS::kHostKeyChanged().arg("127.0.0.1"));
    EXPECT_EQ(run.failure, UploadFailure::Server);
    EXPECT_EQ(testsupport::readFile(s.knownHostsFile), before); // nothing replaced
    EXPECT_FALSE(QFileInfo::exists(landed(Server::SFTP)));
}

// The lab's own key marked "@revoked" in the known hosts, alone or beside
// the same key unmarked: refused on both roads, and told as a revoked key,
// not as one that changed.
TEST_F(HostKeyTest, ARevokedHostKeyIsRefusedAndToldAsRevoked)
{
    const TransferSettings s = settings(Server::SFTP);
    const QByteArray name = KnownHosts::EntryName(s.host, port).toUtf8();
    const QByteArray key = labKey();
    ASSERT_FALSE(key.isEmpty());
    const QString revoked = QStringLiteral(
        "The SFTP server %1 showed a host key that is marked as revoked among the known hosts, so the connection was "
        "refused: that key is no longer to be trusted. Ask the lab for its server's current key.").arg(s.host);
    const struct {
        const char *what;
        QByteArray knownHosts;
    } cases[] = {
        {"the key revoked", "@revoked " + name + ' ' + key},
        {"the key revoked and recorded", name + ' ' + key + "\n@revoked " + name + ' ' + key},
    };
    for (const auto &c : cases) {
        for (const bool upload : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (upload ? ", the upload" : ", a listing"));
            const QByteArray file = c.knownHosts + '\n';
            ASSERT_TRUE(testsupport::writeFile(s.knownHostsFile, file));
            QString reason;
            if (upload) {
                QDir(landed(Server::SFTP)).removeRecursively();
                const RunResult run = this->upload(request(s, order({1000})));
                EXPECT_EQ(run.outcome, UploadOutcome::Failed);
                EXPECT_EQ(run.failure, UploadFailure::Server);
                EXPECT_FALSE(QFileInfo::exists(landed(Server::SFTP)));
                reason = run.reason;
            } else {
                myCURLSMBS session(s);
                session.setOptionDirListOnly(true);
                session.setOptionURL(session.UploadFolderURL());
                EXPECT_EQ(session.Perform(), 60) << session.ErrorText().toStdString();
                reason = session.ErrorText();
            }
            EXPECT_EQ(reason, revoked);
            EXPECT_EQ(testsupport::readFile(s.knownHostsFile), file) << "the known hosts were changed";
        }
    }
}

TEST_F(HostKeyTest, TheInstallationsKnownHostsReplaceWhatWasRecordedForTheirHosts)
{
    const TransferSettings s = settings(Server::SFTP);
    const QString seed = lab()->server("sftp").value("known_hosts").toString();
    ASSERT_TRUE(testsupport::writeFile(s.knownHostsFile,
                                       QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 AAAAstale\nother.example ssh-rsa AAAAkept\n")
                                           .arg(port)
                                           .toUtf8()));
    ASSERT_TRUE(KnownHosts::Seed(seed, s.knownHostsFile));
    const QByteArray merged = testsupport::readFile(s.knownHostsFile);
    EXPECT_FALSE(merged.contains("AAAAstale"));
    EXPECT_TRUE(merged.contains("other.example ssh-rsa AAAAkept"));
    for (const QByteArray &line : testsupport::readFile(seed).trimmed().split('\n'))
        EXPECT_TRUE(merged.contains(line));

    const QString folder = order({1000});
    EXPECT_EQ(upload(request(s, folder)).outcome, UploadOutcome::Succeeded);
}

// Each form a known-hosts file takes, against the lab's OpenSSH, on both
// roads to an SFTP server: the upload's own connection and libcurl's (a
// listing, as the cancel of an order lists). Only a host with no entry is
// trusted on first use; a line that cannot be read is skipped, never the
// end of the check.
TEST_F(HostKeyTest, EveryEntryForTheHostCountsWhateverItsFormAndAnUnreadableLineIsSkipped)
{
    const TransferSettings s = settings(Server::SFTP);
    const QString name = KnownHosts::EntryName(s.host, port);
    const QByteArray labKey = this->labKey();
    ASSERT_TRUE(labKey.startsWith("ssh-ed25519 ")) << labKey.toStdString();
    const QByteArray otherKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIO1Kp8f4RPaHkdV8aM5FO0u2R5Lz0LF2a8G0r5jJgWgX";
    // An ECDSA key for the host, where the server has none of that type.
    const QByteArray otherType = otherEcdsaKey();
    const QByteArray salt("a salt of twenty b!!");
    const QByteArray hashedName = "|1|" + salt.toBase64() + '|'
                                  + QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1).toBase64();
    const QByteArray cut = "[lab.example]:2222 " + otherKey.left(40);
    struct Case {
        const char *what;
        QByteArray knownHosts;
        bool trusted;
    } cases[] = {
        {"a cut line before the host's line", cut + '\n' + name.toUtf8() + ' ' + labKey, true},
        {"a cut line before another key of the host", cut + '\n' + name.toUtf8() + ' ' + otherKey, false},
        {"the host's key under its hashed name", hashedName + ' ' + labKey, true},
        {"another key under the hashed name", hashedName + ' ' + otherKey, false},
        {"a key of another type", name.toUtf8() + ' ' + otherType, false},
        {"a key of another type, hashed", hashedName + ' ' + otherType, false},
        {"a changed key", name.toUtf8() + ' ' + otherKey, false},
    };
    const QString refused = myCURLSMBS::kHostKeyChanged().arg(s.host);
    for (const Case &c : cases) {
        for (const bool upload : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (upload ? ", the upload" : ", a listing"));
            const QByteArray file = c.knownHosts + '\n';
            ASSERT_TRUE(testsupport::writeFile(s.knownHostsFile, file));
            Transcript::instance()->clear();
            QString reason;
            if (upload) {
                QDir(landed(Server::SFTP)).removeRecursively();
                const RunResult run = this->upload(request(s, order({1000})));
                EXPECT_EQ(run.outcome, c.trusted ? UploadOutcome::Succeeded : UploadOutcome::Failed);
                reason = run.reason;
                EXPECT_EQ(QFileInfo::exists(landed(Server::SFTP)), c.trusted);
            } else {
                myCURLSMBS session(s);
                session.setOptionDirListOnly(true);
                session.setOptionURL(session.UploadFolderURL());
                const int rc = session.Perform();
                EXPECT_EQ(rc, c.trusted ? 0 : 60) << session.ErrorText().toStdString();
                EXPECT_EQ(session.HostKeyChanged(), !c.trusted);
                reason = session.ErrorText();
            }
            // The refusal is the server's, told on its own.
            if (!c.trusted) {
                EXPECT_EQ(reason, refused);
            }
            // Nothing is recorded for a host that has an entry.
            EXPECT_EQ(testsupport::readFile(s.knownHostsFile), file);
            EXPECT_EQ(Transcript::instance()->text().contains(KnownHosts::kLineSkipped().arg(1).arg(s.knownHostsFile)),
                      c.knownHosts.startsWith(cut));
        }
    }
}

// A server with host keys of several types is asked first for the types
// the host has entries for, as OpenSSH asks (on both roads): a host known
// by its ed25519 or its ECDSA key is not refused because libssh2 or the
// server would rather have the other; a host known by another key of that
// type is. (RSA is left out: OpenSSH offers it with SHA-2 only, which the
// libssh2 of Debian 12 lacks.)
TEST_F(HostKeyTest, AServerWithKeysOfSeveralTypesIsAskedForTheTypeTheHostIsKnownBy)
{
    testsupport::OwnSshd sshd(*lab(), std::nullopt, {QStringLiteral("ecdsa")});
    if (!sshd.started())
        GTEST_SKIP() << sshd.why().toStdString();
    TransferSettings s = settings(Server::SFTP);
    s.portText = QString::number(sshd.port());
    const QByteArray name = KnownHosts::EntryName(s.host, sshd.port()).toUtf8();
    const struct {
        const char *what;
        QByteArray key;
        bool trusted;
    } cases[] = {
        {"its ed25519 key", labKey(), true},
        {"its ECDSA key", sshd.hostKey("ecdsa"), true},
        {"another ECDSA key", otherEcdsaKey(), false},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.key.isEmpty()) << c.what;
        for (const bool upload : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (upload ? ", the upload" : ", a listing"));
            const QByteArray file = name + ' ' + c.key + '\n';
            ASSERT_TRUE(testsupport::writeFile(s.knownHostsFile, file));
            QString reason;
            if (upload) {
                QDir(landed(Server::SFTP)).removeRecursively();
                const RunResult run = this->upload(request(s, order({1000})));
                EXPECT_EQ(run.outcome, c.trusted ? UploadOutcome::Succeeded : UploadOutcome::Failed) << run.reason.toStdString();
                reason = run.reason;
            } else {
                myCURLSMBS session(s);
                session.setOptionDirListOnly(true);
                session.setOptionURL(session.UploadFolderURL());
                EXPECT_EQ(session.Perform(), c.trusted ? 0 : 60) << session.ErrorText().toStdString();
                reason = session.ErrorText();
            }
            if (!c.trusted) {
                EXPECT_EQ(reason, myCURLSMBS::kHostKeyChanged().arg(s.host));
            }
            EXPECT_EQ(testsupport::readFile(s.knownHostsFile), file) << "the host's entry was changed";
        }
    }
}

// ---- the session on its own --------------------------------------------------------

TEST_F(UploadLabTest, ASessionListsAndDownloadsAndCollectsEveryListing)
{
    const QString folder = order({5000});
    const TransferSettings s = settings(Server::PassiveFTP);
    ASSERT_EQ(upload(request(s, folder)).outcome, UploadOutcome::Succeeded);

    myCURLSMBS session(s);
    const QString orderURL = myCURLSMBS::ChildURL(session.UploadFolderURL(), folderName, true);
    session.setOptionURL(orderURL);
    session.setOptionDirListOnly(true);
    ASSERT_EQ(session.Perform(), 0) << session.ErrorText().toStdString();
    const QByteArray first = session.OutputData();
    EXPECT_TRUE(first.contains("Photo 1 #1.jpg\r\n") || first.contains("Photo 1 #1.jpg\n")) << first.toStdString();
    ASSERT_EQ(session.Perform(), 0);
    EXPECT_EQ(session.myListing(), first + first);

    const QString copy = QDir(work.path()).filePath("copy.jpg");
    ASSERT_EQ(session.DownloadFile(myCURLSMBS::ChildURL(orderURL, "Photo 1 #1.jpg", false), copy), 0);
    EXPECT_EQ(testsupport::readFile(copy), testsupport::readFile(images[0].file));
    EXPECT_NE(session.DownloadFile(myCURLSMBS::ChildURL(orderURL, "missing.jpg", false), copy), 0);
    EXPECT_EQ(testsupport::readFile(copy), testsupport::readFile(images[0].file)); // left whole

    // Deleting the order's folder, as a cancelled order does.
    session.setOptionDirListOnly(false);
    session.setOptionURL(session.UploadFolderURL());
    session.SetOptionQuote({"CWD " + folderName, "DELE Photo 1 #1.jpg", "DELE Order-2024-05-01.txt", "CDUP",
                            "RMD " + folderName});
    ASSERT_EQ(session.Perform(), 0) << session.ErrorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(landed(Server::PassiveFTP)));
}

// The sizes an SFTP upload checks at its end are asked on the connection
// that sent the files, every name at once: what the server holds, no size
// for a name it does not hold (also in a missing folder), over more names
// than go under way at once; a pause stops the asking, and the connection
// serves on.
TEST_F(UploadLabTest, SftpSizesAreAskedAllAtOnceOnTheUploadsConnection)
{
    if (!available(Server::SFTP))
        GTEST_SKIP() << "the lab offers no SFTP server";
    myCURLSMBS session(settings(Server::SFTP));
    const QString orderURL = myCURLSMBS::ChildURL(session.UploadFolderURL(), folderName, true);
    Transcript::instance()->clear();
    ASSERT_EQ(session.UploadData(myCURLSMBS::ChildURL(orderURL, "Order.txt", false), "form"), 0)
        << session.ErrorText().toStdString();
    // More files straight into the server's folder, and names it does not hold.
    const QDir there(landed(Server::SFTP));
    QHash<QString, quint64> expected{{"Order.txt", 4}};
    QStringList names{"Order.txt"};
    for (int i = 0; i < 1200; ++i) {
        const QString name = QStringLiteral("Photo %1.jpg").arg(i);
        names << name;
        if (i % 3 == 2)
            continue; // not on the server
        const qsizetype size = (i * 977) % 70000;
        ASSERT_TRUE(testsupport::writeFile(there.filePath(name), QByteArray(size, 'x')));
        expected.insert(name, quint64(size));
    }
    names << "Photo 0.jpg"; // asked twice
    QHash<QString, quint64> sizes;
    ASSERT_EQ(session.SftpSizes(orderURL, names, &sizes), 0) << session.ErrorText().toStdString();
    EXPECT_EQ(sizes, expected);
    QHash<QString, quint64> none;
    ASSERT_EQ(session.SftpSizes(myCURLSMBS::ChildURL(orderURL, "no such folder", true), {"a.jpg"}, &none), 0);
    EXPECT_TRUE(none.isEmpty());

    session.setAbortCheck([] { return true; });
    EXPECT_EQ(session.SftpSizes(orderURL, names, &sizes), 42);
    session.setAbortCheck({});
    ASSERT_EQ(session.UploadData(myCURLSMBS::ChildURL(orderURL, "Photo 2.jpg", false), "again"), 0)
        << session.ErrorText().toStdString();
    ASSERT_EQ(session.SftpSizes(orderURL, {"Photo 2.jpg"}, &sizes), 0) << session.ErrorText().toStdString();
    EXPECT_EQ(sizes, (QHash<QString, quint64>{{"Photo 2.jpg", 5}}));
    // One connection until the pause gave it up, and one after it.
    EXPECT_EQ(Transcript::instance()->text().count(QStringLiteral("SSH session: ")), 2)
        << Transcript::instance()->text().toStdString();
}

// An SFTP connection opens its next files while it sends: a file's data
// can go only once the server has answered its open, which the server does
// behind all that was sent before it, so before the connection closes its
// first image it has opened images for twice the data it keeps under way
// at first: what the server takes at once, the channel's window of 2 MiB
// that OpenSSH opens, sixteen images of 256 KiB. (With no more than that
// data's worth opened ahead, a connection that sent slowly kept its window
// small and its files opened too late, on a distant line at a fifth of the
// pace of the others; starting from 512 KiB under way, four images, each
// connection of a distant line spent its first third of a second below
// the rate the server's window allowed.)
TEST_F(UploadLabTest, AnSftpConnectionOpensItsNextFilesBeforeItClosesItsFirst)
{
    if (!available(Server::SFTP))
        GTEST_SKIP() << "the lab offers no SFTP server";
    using testsupport::OwnSshd;
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    QFile::setPermissions(logDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    // Made here, for the SFTP server, which runs as the lab's user, to write.
    const QString log = logDir.filePath(QStringLiteral("files.log"));
    ASSERT_TRUE(testsupport::writeFile(log, QByteArray()));
    QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                   | QFileDevice::WriteOther);
    OwnSshd sshd(*lab(), OwnSshd::Fault{QStringLiteral(LUMBREL_SFTP_WRITE_FAULT), QString(), -1, OwnSshd::Cut::Works, log});
    if (!sshd.started())
        GTEST_SKIP() << sshd.why().toStdString();
    TransferSettings s = settings(Server::SFTP);
    s.portText = QString::number(sshd.port());
    s.sessions = 1;
    Transcript::instance()->clear();
    const RunResult run = upload(request(s, order(QList<qsizetype>(24, 256 * 1024))));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    const QString text = Transcript::instance()->text();
    EXPECT_TRUE(text.contains(QStringLiteral("files at once, 2048 KiB under way at first"))) << text.toStdString();
    // The images' opens and closes, in the server's order, once every
    // image's close is there.
    QStringList steps;
    const auto read = [&] {
        steps.clear();
        for (const QByteArray &line : testsupport::readFile(log).split('\n')) {
            if (line.contains("Photo "))
                steps << QString::fromUtf8(line);
        }
        return steps.filter(QRegularExpression(QStringLiteral("^close"))).size() == 24;
    };
    ASSERT_TRUE(QTest::qWaitFor(read, 30000)) << steps.join(u", ").toStdString();
    EXPECT_EQ(steps.first(), QStringLiteral("open Photo 1 #1.jpg"));
    const qsizetype firstClose = steps.indexOf(QStringLiteral("close Photo 1 #1.jpg"));
    ASSERT_GE(firstClose, 0) << steps.join(u", ").toStdString();
    EXPECT_GE(steps.mid(0, firstClose).filter(QRegularExpression(QStringLiteral("^open"))).size(), 16)
        << steps.join(u", ").toStdString();
}

// An SFTP login sends the password at once, without asking first which
// methods the server takes (a round trip of every session's login on a
// distant line), and the further sessions, which connect while the form's
// session logs in, send their logins only once its login was taken: a
// wrong password is tried once, and the order fails as a refused login,
// with no word of sessions the server did not take.
TEST_F(UploadLabTest, AnSftpLoginSendsThePasswordAtOnceAndAWrongOneIsTriedOnce)
{
    if (!available(Server::SFTP))
        GTEST_SKIP() << "the lab offers no SFTP server";
    const struct {
        const char *name;
        bool wrongPassword;
    } cases[] = {{"the right password", false}, {"a wrong password", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Its log names the method of every authentication request.
        testsupport::OwnSshd sshd(*lab(), std::nullopt, {}, QStringLiteral("DEBUG1"));
        if (!sshd.started())
            GTEST_SKIP() << sshd.why().toStdString();
        TransferSettings s = settings(Server::SFTP);
        s.portText = QString::number(sshd.port());
        s.sessions = 4;
        if (c.wrongPassword)
            s.password += QStringLiteral("-wrong");
        QDir(landed(Server::SFTP)).removeRecursively();
        Transcript::instance()->clear();
        const RunResult run = upload(request(s, order(QList<qsizetype>(8, 64 * 1024))));
        // Every session that sent a login has it answered in the log.
        const int logins = c.wrongPassword ? 1 : 4;
        QString log;
        const auto answered = [&] {
            log = QString::fromUtf8(testsupport::readFile(sshd.log()));
            return log.count(c.wrongPassword ? "Failed password for " : "Accepted password for ") >= logins;
        };
        ASSERT_TRUE(QTest::qWaitFor(answered, 30000)) << log.toStdString();
        EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("userauth-request for user \\S+ service \\S+ method none"))),
                  0)
            << log.toStdString();
        EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("userauth-request for user \\S+ service \\S+ method password"))),
                  logins)
            << log.toStdString();
        const QString text = Transcript::instance()->text();
        EXPECT_FALSE(text.contains("did not take another session")) << text.toStdString();
        if (c.wrongPassword) {
            EXPECT_EQ(run.outcome, UploadOutcome::Failed);
            EXPECT_EQ(run.failure, UploadFailure::Login) << run.reason.toStdString();
            EXPECT_FALSE(QFileInfo::exists(landed(Server::SFTP)));
        } else {
            EXPECT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
        }
    }
}

// An SFTP login's steps, in order: the host key found good, the login
// allowed, and, once the server has taken the password and before SFTP is
// started, the login taken, which lets the order's further sessions send
// theirs while the form's session starts SFTP (three round trips). A
// refused password is never taken.
TEST_F(UploadLabTest, AnSftpLoginTellsItsPasswordTakenBeforeItStartsSftp)
{
    if (!available(Server::SFTP))
        GTEST_SKIP() << "the lab offers no SFTP server";
    const struct {
        const char *name;
        bool wrongPassword;
        QStringList steps;
        int rc;
    } cases[] = {
        {"the right password", false, {"key checked", "may authenticate", "authenticated"}, 0},
        {"a wrong password", true, {"key checked", "may authenticate"}, 67},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TransferSettings s = settings(Server::SFTP);
        if (c.wrongPassword)
            s.password += QStringLiteral("-wrong");
        Transcript::instance()->clear();
        myCURLSMBS session(s);
        QStringList steps;
        qsizetype sftpStartedAtAuthenticated = -1;
        session.setLoginSteps([&] { steps << QStringLiteral("key checked"); },
                              [&] {
                                  steps << QStringLiteral("may authenticate");
                                  return true;
                              },
                              [&] {
                                  steps << QStringLiteral("authenticated");
                                  sftpStartedAtAuthenticated = Transcript::instance()->text().count("SFTP: writes of");
                              });
        EXPECT_EQ(session.LogIn(), c.rc) << session.ErrorText().toStdString();
        EXPECT_EQ(steps, c.steps);
        if (!c.wrongPassword) {
            EXPECT_EQ(sftpStartedAtAuthenticated, 0) << "told only once SFTP was started";
            EXPECT_EQ(Transcript::instance()->text().count("SFTP: writes of"), 1);
        }
    }
}

TEST_F(UploadLabTest, AWrongPasswordIsALoginRefusalForTheConnectOnlyTest)
{
    for (Server server : {Server::PassiveFTP, Server::SFTP}) {
        if (!available(server))
            continue;
        SCOPED_TRACE(name(server));
        TransferSettings s = settings(server);
        myCURLSMBS session(s);
        session.setOptionConnectOnly(true);
        EXPECT_EQ(session.Perform(), 0) << session.ErrorText().toStdString();
        session.setOptionPassword(s.password + "x");
        EXPECT_EQ(session.Perform(), 67) << session.ErrorText().toStdString();
    }
}

} // namespace

namespace {

// A listing that never ends is read up to the session's cap and ends the
// transfer with a reason; the memory it takes stays bounded.
TEST(SessionListing, AListingWithoutEndStopsAtTheCap)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    testsupport::HostileFTP server(home.path(), "endless");
    ASSERT_NE(server.port(), 0) << "the hostile FTP server did not start";
    TransferSettings s;
    s.protocolText = QStringLiteral("FTP");
    s.host = QStringLiteral("127.0.0.1");
    s.portText = QString::number(server.port());
    s.user = testsupport::HostileFTP::user();
    s.password = testsupport::HostileFTP::password();
    myCURLSMBS session(s);
    EXPECT_EQ(session.OutputLimit(), myCURLSMBS::kOutputLimit);
    session.setOutputLimit(256 * 1024);
    session.setOptionDirListOnly(true);
    session.setOptionURL(session.UploadFolderURL());
    EXPECT_EQ(session.Perform(), 23);
    EXPECT_TRUE(session.OutputTooLarge());
    EXPECT_LE(session.OutputData().size(), 256 * 1024);
    EXPECT_TRUE(session.ErrorText().contains("more than 262144 bytes")) << session.ErrorText().toStdString();
}

// A server that takes only so many sessions at once, and refuses a further
// one with 421 or by closing the connection: the upload goes on over the
// sessions it has, every image sent once and whole, and no error shows.
TEST_F(UploadLabTest, AServerThatRefusesAFurtherSessionLeavesTheUploadOnTheSessionsItHas)
{
    const struct {
        int sessions;
        const char *refusal;
    } cases[] = {{1, "421"}, {2, "421"}, {1, "close"}, {3, "close"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.sessions) + " " + c.refusal);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        // Behind a relay of 5 ms each way: not a near server, where the
        // further sessions would wait for the ramp.
        testsupport::HostileFTP ftp(home.path(), "plain", c.sessions, c.refusal, 5);
        ASSERT_NE(ftp.port(), 0) << "the hostile FTP server did not start";
        TransferSettings s;
        s.protocolText = QStringLiteral("FTP");
        s.host = QStringLiteral("127.0.0.1");
        s.portText = QString::number(ftp.port());
        s.user = testsupport::HostileFTP::user();
        s.password = testsupport::HostileFTP::password();
        s.sessions = 4;
        s.maxSendSpeed = 2 * kMiB; // every session tries before the images run out
        QDir(QDir(work.path()).filePath(folderName)).removeRecursively();
        const QString folder = order(QList<qsizetype>(8, 200 * 1024));
        Transcript::instance()->clear();
        Notifications::instance()->clearHistory();
        const RunResult run = upload(request(s, folder));
        ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
        ASSERT_EQ(run.results.size(), 9);
        for (int i = 0; i < 8; ++i) {
            const auto count = std::count_if(run.results.cbegin(), run.results.cend(),
                                             [i](const UploadFileResult &r) { return r.file == i; });
            EXPECT_EQ(count, 1) << i;
            EXPECT_EQ(run.of(i).result, 0) << i;
            EXPECT_EQ(run.of(i).sent, run.of(i).size) << i;
        }
        EXPECT_EQ(run.lastScale, 900);
        EXPECT_TRUE(Notifications::instance()->history().isEmpty());
        const QDir there(QDir(home.path()).filePath(folderName));
        EXPECT_EQ(testsupport::readFile(there.filePath("Order-2024-05-01.txt")), formBytes);
        for (const UploadImage &image : images)
            EXPECT_TRUE(testsupport::readFile(there.filePath(image.uploadName)) == testsupport::readFile(image.file))
                << image.uploadName.toStdString();
        const QString text = Transcript::instance()->text();
        EXPECT_EQ(text.count("PASS ******"), c.sessions);
        EXPECT_TRUE(text.contains("did not take another session")) << text.toStdString();
    }
}

} // namespace
