// What reaches the lab is exactly what was sent, and a line that was
// protected never falls back to the clear: FTP servers that have protected
// a session are held to TLS, a refusal of TLS or of protected data says what
// the server refused and sends nothing, an upload that a server cut and
// answered 226 is sent again, an image changed between two runs is sent
// again whole.
#include "uploadfixture.h"

#include "hostileftp.h"

#include "app/core/appstate.h"

#include "upload/imageidentity.h"
#include "upload/mycurlsmbs.h"
#include "upload/orderform.h"
#include "upload/servercopies.h"

#include <QTemporaryDir>

#include <cerrno>

namespace {

using namespace uploadtest;

// An order to a hostile FTP server of the test's own (plain listings),
// which logs every command it receives.
class HostileServerTest : public UploadLabTest {
protected:
    void SetUp() override
    {
        UploadLabTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(scratch.isValid());
    }
    // The server, with TLS offered (tls) and its further options.
    std::unique_ptr<testsupport::HostileFTP> start(bool tls, const QStringList &options = {})
    {
        QStringList all{QStringLiteral("--log"), commandLog(), QStringLiteral("--refuse-from"), refuseFile()};
        if (tls)
            all << QStringLiteral("--tls") << lab()->stateDir + "/tls/server.crt" << lab()->stateDir + "/tls/server.key";
        auto ftp = std::make_unique<testsupport::HostileFTP>(home.path(), "plain", all + options);
        EXPECT_NE(ftp->port(), 0) << "the hostile FTP server did not start";
        return ftp;
    }
    TransferSettings hostile(const testsupport::HostileFTP &ftp) const
    {
        TransferSettings s = ftp.settings();
        s.caBundle = lab()->caFile();
        s.knownHostsFile = KnownHosts::file();
        s.tlsHostsFile = KnownHosts::tlsFile();
        return s;
    }
    // What the server refuses from now on: "AUTH", "PROT" or nothing ("").
    void refuse(const QByteArray &words) const { ASSERT_TRUE(testsupport::writeFile(refuseFile(), words)); }
    QString commandLog() const { return QDir(scratch.path()).filePath("commands.log"); }
    QString refuseFile() const { return QDir(scratch.path()).filePath("refuse"); }
    // The commands the server received from the log's position `from` on.
    QString commandsSince(qsizetype from) const
    {
        return QString::fromUtf8(testsupport::readFile(commandLog()).mid(from));
    }
    qsizetype logSize() const { return testsupport::readFile(commandLog()).size(); }
    QString there(const QString &name) const { return QDir(QDir(home.path()).filePath(folderName)).filePath(name); }

    QTemporaryDir home;
    QTemporaryDir scratch;
};

// ---- TLS on first use --------------------------------------------------------------

// Under "try", a server that has protected a session is held to TLS: when
// it later refuses AUTH TLS (as a man in the middle makes it), no login goes
// out; when it refuses PROT P, no file does; each refusal says so, and the
// order is resumed whole once the server protects it again.
TEST_F(HostileServerTest, AServerThatWasProtectedOnceGetsNoLoginWithoutTls)
{
    auto ftp = start(true);
    ASSERT_NE(ftp->port(), 0);
    const TransferSettings server = hostile(*ftp);
    const QString host = server.host;
    QString folder = order({20 * 1024});
    Transcript::instance()->clear();
    RunResult run = upload(request(server, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    EXPECT_TRUE(Transcript::instance()->text().contains(myCURLSMBS::kProtected().arg(host)));
    EXPECT_TRUE(KnownHosts::SawTls(KnownHosts::tlsFile(), host, ftp->port()));

    // The next order meets a server that refuses AUTH TLS.
    QDir(folder).removeRecursively();
    folderName += " 2";
    folder = order({30 * 1024, 40 * 1024});
    refuse("AUTH");
    qsizetype from = logSize();
    run = upload(request(server, folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_TRUE(run.reason.contains(myCURLSMBS::kTlsWithdrawn().arg(host, "AUTH TLS"))) << run.reason.toStdString();
    QString commands = commandsSince(from);
    EXPECT_TRUE(commands.contains("<- AUTH TLS")) << commands.toStdString();
    EXPECT_FALSE(commands.contains("<- USER")) << commands.toStdString();
    EXPECT_FALSE(commands.contains("<- PASS")) << commands.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath(folderName)));

    // Then one that takes the login under TLS but refuses protected data.
    refuse("PROT");
    from = logSize();
    run = upload(request(server, folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_TRUE(run.reason.contains(myCURLSMBS::kTlsWithdrawn().arg(host, "PROT P"))) << run.reason.toStdString();
    commands = commandsSince(from);
    EXPECT_TRUE(commands.contains("<- PROT P")) << commands.toStdString();
    for (const char *transfer : {"<- STOR", "<- APPE", "<- EPSV", "<- PASV", "<- MKD"})
        EXPECT_FALSE(commands.contains(transfer)) << transfer;

    // Protected again: the same order goes whole.
    refuse("");
    run = upload(request(server, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    EXPECT_EQ(testsupport::readFile(there("Order-2024-05-01.txt")), formBytes);
    for (const UploadImage &image : images)
        EXPECT_TRUE(testsupport::readFile(there(image.uploadName)) == testsupport::readFile(image.file));
}

// A server never seen with TLS: refusing PROT P gets nothing over a clear
// data connection under "try" and "require" alike, and the refusal is named;
// refusing AUTH TLS is named under "require" (no login goes out) and works
// in the clear under "try", which the transcript says and which records
// nothing.
TEST_F(HostileServerTest, ARefusalOfTlsNamesWhatTheServerRefusedAndSendsNothingInTheClear)
{
    using Tls = InstallConfig::FtpTls;
    const struct {
        Tls tls;
        const char *refused;
        bool sent;
    } cases[] = {{Tls::Try, "PROT", false}, {Tls::Require, "PROT", false}, {Tls::Require, "AUTH", false},
                 {Tls::Try, "AUTH", true}};
    auto ftp = start(true);
    ASSERT_NE(ftp->port(), 0);
    const QString host = QStringLiteral("127.0.0.1");
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.refused) + (c.tls == Tls::Try ? " try" : " require"));
        folderName = QStringLiteral("Order refused %1").arg(++n);
        const QString folder = order({50 * 1024});
        TransferSettings server = hostile(*ftp);
        server.ftpTls = c.tls;
        refuse(c.refused);
        const qsizetype from = logSize();
        Transcript::instance()->clear();
        const RunResult run = upload(request(server, folder));
        const QString commands = commandsSince(from);
        const QString transcript = Transcript::instance()->text();
        EXPECT_FALSE(transcript.contains(myCURLSMBS::kProtected().arg(host))) << transcript.toStdString();
        if (c.sent) {
            ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
            EXPECT_TRUE(transcript.contains(myCURLSMBS::kNotProtected().arg(host)));
            EXPECT_FALSE(KnownHosts::SawTls(KnownHosts::tlsFile(), host, ftp->port()));
            EXPECT_TRUE(testsupport::readFile(there(images[0].uploadName)) == testsupport::readFile(images[0].file));
            continue;
        }
        EXPECT_EQ(run.outcome, UploadOutcome::Failed);
        const QString why = QByteArray(c.refused) == "PROT" ? myCURLSMBS::kNoProtectedData().arg(host)
                                                            : myCURLSMBS::kNoTls().arg(host);
        EXPECT_TRUE(run.reason.contains(why)) << run.reason.toStdString();
        EXPECT_FALSE(commands.contains("<- STOR")) << commands.toStdString();
        EXPECT_FALSE(commands.contains("<- APPE"));
        if (QByteArray(c.refused) == "AUTH") {
            EXPECT_FALSE(commands.contains("<- USER")) << commands.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(there(images[0].uploadName)));
    }
}

// ---- no 226 on trust ---------------------------------------------------------------

// A server that keeps 163,840 bytes of an upload and answers 226 as if it had
// the whole file: the upload finds the short copy in its listing (MLSD, or
// LIST where the server has no MLSD) and sends the file again; a server that
// cuts it again fails the order, saying so, and the order is resumed whole
// once the server takes the file.
TEST_F(HostileServerTest, AnUploadCutUnderA226IsSentAgainAndASecondCutFailsTheOrder)
{
    const struct {
        int cuts;
        bool mlsd;
    } cases[] = {{1, true}, {2, true}, {1, false}, {2, false}};
    for (const auto &c : cases) {
        const int cuts = c.cuts;
        SCOPED_TRACE(std::to_string(cuts) + (c.mlsd ? " MLSD" : " LIST"));
        QStringList options{QStringLiteral("--cut"), QStringLiteral("163840"), QStringLiteral("--cuts"),
                            QString::number(cuts)};
        if (!c.mlsd)
            options << QStringLiteral("--no-mlsd");
        auto ftp = start(false, options);
        ASSERT_NE(ftp->port(), 0);
        folderName = QStringLiteral("Order cut %1 %2").arg(cuts).arg(c.mlsd);
        const QString folder = order({200000, 20000});
        const TransferSettings server = hostile(*ftp);
        Transcript::instance()->clear();
        RunResult run = upload(request(server, folder));
        const QString transcript = Transcript::instance()->text();
        EXPECT_TRUE(transcript.contains(CURLUploadThread::kSendingAgain().arg(images[0].uploadName).arg(163840).arg(200000)))
            << transcript.toStdString();
        if (cuts == 2) {
            EXPECT_EQ(run.outcome, UploadOutcome::Failed);
            EXPECT_TRUE(run.reason.contains(
                CURLUploadThread::kNotWhole().arg(server.host, images[0].uploadName).arg(163840).arg(200000)))
                << run.reason.toStdString();
            // The next run sends it again whole: the server's copy is not
            // what this order sent.
            run = upload(request(server, folder));
        }
        ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
        EXPECT_EQ(testsupport::readFile(there("Order-2024-05-01.txt")), formBytes);
        for (const UploadImage &image : images)
            EXPECT_TRUE(testsupport::readFile(there(image.uploadName)) == testsupport::readFile(image.file))
                << image.uploadName.toStdString() << ": " << QFileInfo(there(image.uploadName)).size();
    }
}

// ---- listings without sizes this program reads --------------------------------

// A server whose listing gives no size this program reads (DOS lines,
// seven fields, ISO dates, MLSD without the size fact): an order sent,
// broken off in its second image and resumed lands whole, nothing is sent
// twice, and the sizes the listing did not give are asked with SIZE, for
// the files the folder holds only. A size unknown is never taken for 0.
TEST_F(HostileServerTest, SizesAListingDoesNotGiveAreAskedAndNothingIsSentTwice)
{
    for (const char *style : {"dos", "seven", "iso", "mlsd-nosize"}) {
        SCOPED_TRACE(style);
        auto ftp = start(false, {QStringLiteral("--listing"), QLatin1String(style)});
        ASSERT_NE(ftp->port(), 0);
        folderName = QStringLiteral("Order listed %1").arg(QLatin1String(style));
        const QString folder = order({150000, 120000, 90000});
        const TransferSettings server = hostile(*ftp);
        // The form and the first image whole on the server, the second in
        // part and the third not yet, as a run broken off leaves them.
        UploadRequest first = request(server, folder);
        ASSERT_EQ(upload(first).outcome, UploadOutcome::Succeeded);
        QFile part(there(images[1].uploadName));
        ASSERT_TRUE(part.resize(50000));
        ASSERT_TRUE(QFile::remove(there(images[2].uploadName)));
        ServerCopies::Record record = ServerCopies::Read(folder);
        record.files.insert(images[1].uploadName, {0, 50000});
        record.files.remove(images[2].uploadName);
        ASSERT_TRUE(ServerCopies::Write(folder, record));

        const qsizetype from = logSize();
        const RunResult run = upload(request(server, folder));
        ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
        EXPECT_TRUE(run.of(-1).alreadyThere());
        EXPECT_TRUE(run.of(0).alreadyThere());
        EXPECT_EQ(run.of(1).startingPosition, 50000u);
        EXPECT_EQ(run.of(1).sent, run.of(1).size - 50000);
        EXPECT_EQ(run.of(2).sent, run.of(2).size);
        EXPECT_EQ(run.sent(), run.of(1).size - 50000 + run.of(2).size) << "something was sent twice";
        const QString commands = commandsSince(from);
        // Before the first image goes (the closing check asks again).
        const QString deciding = commands.left(commands.indexOf("APPE "));
        EXPECT_TRUE(deciding.contains("SIZE " + images[0].uploadName)) << commands.toStdString();
        EXPECT_FALSE(deciding.contains("SIZE " + images[2].uploadName)) << "not in the folder: not asked";
        EXPECT_FALSE(commands.contains("STOR " + images[0].uploadName)) << commands.toStdString();
        EXPECT_EQ(testsupport::readFile(there("Order-2024-05-01.txt")), formBytes);
        for (const UploadImage &image : images)
            EXPECT_TRUE(testsupport::readFile(there(image.uploadName)) == testsupport::readFile(image.file))
                << image.uploadName.toStdString() << ": " << QFileInfo(there(image.uploadName)).size();
    }
}

// ---- copies this order did not send ----------------------------------------------

class ForeignCopyTest : public ServerTest {
protected:
    // Puts bytes on the server at the order's folder (by its name) under a
    // file's name, as another order's upload would (owned by the server's
    // user, as the order's own files are).
    void putThere(const QString &folder, const QString &name, const QByteArray &bytes) const
    {
        myCURLSMBS session(settings(GetParam()));
        const QString url =
            myCURLSMBS::ChildURL(myCURLSMBS::ChildURL(session.UploadFolderURL(), folder, true), name, false);
        ASSERT_EQ(session.UploadData(url, bytes), 0) << session.ErrorText().toStdString();
    }
    // The order's folder on the server's disk, as the order's record names it.
    QString ownFolder(const QString &workingFolder) const
    {
        return QDir(QDir(serverHome(GetParam())).filePath(uploadFolder)).filePath(ServerCopies::FolderName(workingFolder));
    }
    // The order form and every image in the order's own folder, byte for byte.
    void expectOwnLanded(const QString &workingFolder) const
    {
        const QDir dir(ownFolder(workingFolder));
        EXPECT_EQ(testsupport::readFile(dir.filePath("Order-2024-05-01.txt")), formBytes);
        for (const UploadImage &image : images) {
            const QByteArray there = testsupport::readFile(dir.filePath(image.uploadName));
            EXPECT_TRUE(there == testsupport::readFile(image.file))
                << image.uploadName.toStdString() << ": " << there.size() << " bytes on the server";
        }
    }
};

// Files in the order's folder that this order did not send, under its
// images' names: one of the image's size, one shorter (another picture, as
// another order of the same name leaves it). Neither counts: each image
// goes whole from its first byte, and the server ends up with this order's
// bytes. Where the folder of the order's name is not the order's at all
// (a fresh order), the order goes into one of its own and leaves that one
// as it was.
TEST_P(ForeignCopyTest, ACopyThisOrderDidNotSendIsNeverTakenForItsOwn)
{
    const QString orderName = folderName;
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh ? "a fresh order" : "a resumed order");
        folderName = orderName + (fresh ? QStringLiteral(" fresh") : QStringLiteral(" resumed"));
        const QString folder = order({100000, 308895, 200000});
        const TransferSettings s = settings(GetParam());
        if (!fresh) {
            // A first run got as far as the form and the first image.
            UploadRequest first = request(s, folder);
            first.images = images.mid(0, 1);
            ASSERT_EQ(upload(first).outcome, UploadOutcome::Succeeded);
        }
        QByteArray sameSize = jpegLike(QFileInfo(images[1].file).size());
        sameSize.replace(4, 7, "FOREIGN");
        QByteArray shorter = jpegLike(50000);
        shorter.replace(4, 7, "FOREIGN");
        ASSERT_NO_FATAL_FAILURE(putThere(folderName, images[1].uploadName, sameSize));
        ASSERT_NO_FATAL_FAILURE(putThere(folderName, images[2].uploadName, shorter));

        Transcript::instance()->clear();
        const RunResult run = upload(request(s, folder));
        ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
        for (const int i : {1, 2}) {
            EXPECT_EQ(run.of(i).startingPosition, 0u) << i;
            EXPECT_EQ(run.of(i).sent, run.of(i).size) << i;
        }
        EXPECT_EQ(ServerCopies::FolderName(folder) == folderName, !fresh);
        expectOwnLanded(folder);
        if (fresh) {
            // The other order's folder as it was.
            const QDir other(landed(GetParam()));
            EXPECT_EQ(testsupport::readFile(other.filePath(images[1].uploadName)), sameSize);
            EXPECT_EQ(testsupport::readFile(other.filePath(images[2].uploadName)), shorter);
            EXPECT_EQ(other.entryList(QDir::Files).size(), 2);
        }
    }
}

// What an interrupted run left in the order's record decides: a copy whose
// size lies within what the order sent of it is continued from its size;
// one that holds more than the record vouches for (the record lags behind
// the server, or bytes were added that are not the order's), or less than
// the server took, goes again whole.
TEST_P(ForeignCopyTest, OnlyWhatTheOrdersRecordVouchesForIsContinued)
{
    const QString folder = order({300000, 300000, 300000});
    const TransferSettings s = settings(GetParam());
    // The order's folder and form, from a first run.
    UploadRequest first = request(s, folder);
    first.images.clear();
    ASSERT_EQ(upload(first).outcome, UploadOutcome::Succeeded);
    const auto start = [&](int i, qsizetype bytes) { return testsupport::readFile(images[i].file).left(bytes); };
    ASSERT_NO_FATAL_FAILURE(putThere(folderName, images[0].uploadName, start(0, 100000)));
    ASSERT_NO_FATAL_FAILURE(putThere(folderName, images[1].uploadName, start(1, 100000) + randomBytes(20000)));
    ASSERT_NO_FATAL_FAILURE(putThere(folderName, images[2].uploadName, start(2, 60000)));
    ServerCopies::Record record = ServerCopies::Read(folder);
    ASSERT_EQ(record.folder, folderName);
    record.files.insert(images[0].uploadName, {100000, 150000});
    record.files.insert(images[1].uploadName, {100000, 100000});
    record.files.insert(images[2].uploadName, {100000, 150000});
    ASSERT_TRUE(ServerCopies::Write(folder, record));

    Transcript::instance()->clear();
    const RunResult run = upload(request(s, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    const quint64 continued = continuesFiles(GetParam()) ? 100000 : 0;
    EXPECT_EQ(run.of(0).startingPosition, continued);
    EXPECT_EQ(run.of(0).sent, run.of(0).size - continued);
    for (const int i : {1, 2}) {
        EXPECT_EQ(run.of(i).startingPosition, 0u) << i;
        EXPECT_EQ(run.of(i).sent, run.of(i).size) << i;
    }
    expectLanded(GetParam());
    const QString transcript = Transcript::instance()->text();
    EXPECT_TRUE(transcript.contains(myCURLSMBS::kNotOwnCopy().arg(images[1].uploadName).arg(120000)))
        << transcript.toStdString();
    EXPECT_TRUE(transcript.contains(myCURLSMBS::kNotOwnCopy().arg(images[2].uploadName).arg(60000)));
    // The record now vouches for every file whole.
    record = ServerCopies::Read(folder);
    for (const UploadImage &image : images) {
        const quint64 size = quint64(QFileInfo(image.file).size());
        EXPECT_EQ(record.files.value(image.uploadName), (ServerCopies::Copy{size, size})) << image.uploadName.toStdString();
    }
}

// An order that an earlier version of the program began to send leaves a
// folder of its name on the server, with its form and part of an image,
// and no record of the folder as the order's own. Where that folder holds
// this order's form, it is the order's, but nothing else in it counts:
// every image goes whole. Where it holds another order's form, the order
// goes into a folder of its own.
TEST_P(ForeignCopyTest, AnOrderBegunByAnEarlierVersionGoesOnOnlyInAFolderWithItsForm)
{
    const QString orderName = folderName;
    for (const bool ownForm : {true, false}) {
        SCOPED_TRACE(ownForm ? "its own form there" : "another order's form there");
        folderName = orderName + (ownForm ? QStringLiteral(" own") : QStringLiteral(" other"));
        const QString folder = order({200000, 100000});
        const QByteArray otherForm = "another order's form " + randomBytes(200).toBase64();
        ASSERT_NO_FATAL_FAILURE(putThere(folderName, "Order-2024-05-01.txt", ownForm ? formBytes : otherForm));
        const QByteArray part = testsupport::readFile(images[0].file).left(80000);
        ASSERT_NO_FATAL_FAILURE(putThere(folderName, images[0].uploadName, part));

        const RunResult run = upload(request(settings(GetParam()), folder));
        ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
        EXPECT_EQ(ServerCopies::Read(folder).folder.value_or("none"),
                  ownForm ? folderName : AppState::NextTargetDirectory(folderName));
        EXPECT_EQ(run.of(0).startingPosition, 0u);
        EXPECT_EQ(run.of(0).sent, run.of(0).size);
        expectOwnLanded(folder);
        if (!ownForm) {
            const QDir other(landed(GetParam()));
            EXPECT_EQ(testsupport::readFile(other.filePath("Order-2024-05-01.txt")), otherForm);
            EXPECT_EQ(testsupport::readFile(other.filePath(images[0].uploadName)), part);
        }
    }
}

// A run broken off in the middle of the order form leaves the lab half of
// it, which the order's record vouches for; then the form is written anew
// (a resume made it again from the order data). The server's half is of the
// form as it was: the new form goes whole, never stitched onto it.
TEST_P(ForeignCopyTest, AFormWrittenAnewIsNeverContinuedFromTheCopyOfTheFormBefore)
{
    const QString folder = order({50000});
    const TransferSettings s = settings(GetParam());
    UploadRequest first = request(s, folder);
    first.images.clear();
    ASSERT_EQ(upload(first).outcome, UploadOutcome::Succeeded);
    const QString formName = QStringLiteral("Order-2024-05-01.txt");
    const qsizetype half = formBytes.size() / 2;
    ASSERT_NO_FATAL_FAILURE(putThere(folderName, formName, formBytes.left(half)));
    ServerCopies::Record record = ServerCopies::Read(folder);
    record.files.insert(formName, {0, quint64(formBytes.size())});
    ASSERT_TRUE(ServerCopies::Write(folder, record));

    formBytes = "enciphered order form, made anew " + randomBytes(300).toBase64();
    ASSERT_TRUE(OrderForm::Keep(folder, formName, formBytes).ok);
    EXPECT_FALSE(ServerCopies::Read(folder).files.contains(formName));

    const RunResult run = upload(request(s, folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    EXPECT_EQ(run.of(-1).startingPosition, 0u);
    expectOwnLanded(folder);
}

INSTANTIATE_TEST_SUITE_P(Servers, ForeignCopyTest,
                         ::testing::Values(Server::PassiveFTP, Server::Vsftpd, Server::Proftpd, Server::SFTP),
                         [](const auto &info) { return rowName(info.param); });

// ---- images changed between two runs --------------------------------------------

class ChangedImageTest : public ServerTest {
protected:
    // The order sent whole, then its first image's copy on the server cut
    // back to 64 KiB, as an upload broken off there leaves it.
    void sentThenBrokenOff(const QString &folder)
    {
        const RunResult first = upload(request(settings(GetParam()), folder));
        ASSERT_EQ(first.outcome, UploadOutcome::Succeeded) << first.reason.toStdString();
        QFile copy(QDir(landed(GetParam())).filePath(images[0].uploadName));
        ASSERT_TRUE(copy.resize(64 * 1024));
    }
};

// The customer edits the picture between the break and the resume (a new
// size, or the same size, or even the same size and time): the resume sends
// the new file whole in place of the old one's bytes, and says so.
TEST_P(ChangedImageTest, AnImageRewrittenBeforeTheResumeArrivesAsTheNewFileWhole)
{
    const struct {
        const char *what;
        qsizetype size;
        bool sameTime;
    } cases[] = {{"same size", 300 * 1024, false}, {"same size and time", 300 * 1024, true},
                 {"larger", 500 * 1024, false}, {"smaller", 200 * 1024, false}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        folderName = QStringLiteral("Order changed %1").arg(++n);
        const QString folder = order({300 * 1024, 10 * 1024});
        ASSERT_NO_FATAL_FAILURE(sentThenBrokenOff(folder));
        const QDateTime before = QFileInfo(images[0].file).lastModified();
        QByteArray edited = jpegLike(c.size);
        edited.replace(4, 12, "EDITED IMAGE");
        ASSERT_TRUE(testsupport::writeFile(images[0].file, edited));
        if (c.sameTime) {
            QFile file(images[0].file);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(before, QFileDevice::FileModificationTime));
        }
        Transcript::instance()->clear();
        const RunResult resumed = upload(request(settings(GetParam()), folder));
        ASSERT_EQ(resumed.outcome, UploadOutcome::Succeeded) << resumed.reason.toStdString();
        expectLanded(GetParam());
        const QString transcript = Transcript::instance()->text();
        EXPECT_TRUE(transcript.contains(CURLUploadThread::kImageChanged().arg(images[0].uploadName)))
            << transcript.toStdString();
        EXPECT_EQ(resumed.of(0).startingPosition, 0u);
        EXPECT_EQ(resumed.of(0).sent, quint64(c.size));
        EXPECT_TRUE(resumed.of(1).alreadyThere());
        if (GetParam() != Server::SFTP) {
            EXPECT_FALSE(transcript.contains("APPE " + images[0].uploadName));
        }
    }
}

// A picture that is gone at the resume stops the order before anything is
// sent, naming the file; once it is back the order goes whole.
TEST_P(ChangedImageTest, AnImageGoneBeforeTheResumeKeepsTheOrderResumable)
{
    const QString folder = order({100 * 1024, 10 * 1024});
    ASSERT_NO_FATAL_FAILURE(sentThenBrokenOff(folder));
    const QString moved = images[0].file + ".away";
    ASSERT_TRUE(QFile::rename(images[0].file, moved));
    Transcript::instance()->clear();
    RunResult run = upload(request(settings(GetParam()), folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_EQ(run.failure, UploadFailure::Order);
    EXPECT_TRUE(run.reason.startsWith(
        CURLUploadThread::kPictureProblem().arg(QDir::toNativeSeparators(images[0].file), QString()).left(40)))
        << run.reason.toStdString();
    EXPECT_TRUE(run.results.isEmpty());
    EXPECT_FALSE(Transcript::instance()->text().contains("PASS")) << "nothing is sent without the picture";
    EXPECT_FALSE(Transcript::instance()->text().contains("Authentication complete"));

    ASSERT_TRUE(QFile::rename(moved, images[0].file));
    run = upload(request(settings(GetParam()), folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    expectLanded(GetParam());
}

// The order's working folder on a disk that is full when the upload
// starts: the record of what each picture is cannot be written, so nothing
// is sent (a later run could take an edited picture for this one and
// continue it from these bytes); the reason names the folder and the
// system's cause. Once there is room the order goes whole, recorded.
TEST_P(ChangedImageTest, APictureRecordThatCannotBeWrittenSendsNothingUntilThereIsRoom)
{
    const QString made = order({300 * 1024, 10 * 1024});
    testsupport::SmallDisk disk(QDir(work.path()).filePath("small disk"), 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system for the working folder: " << disk.why().toStdString();
    const QString folder = QDir(disk.path()).filePath(folderName);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QDir(made).filePath("Order-2024-05-01.txt"), QDir(folder).filePath("Order-2024-05-01.txt")));
    ASSERT_TRUE(disk.fill());

    Transcript::instance()->clear();
    RunResult run = upload(request(settings(GetParam()), folder));
    EXPECT_EQ(run.outcome, UploadOutcome::Failed);
    EXPECT_EQ(run.failure, UploadFailure::Order);
    EXPECT_EQ(run.reason, CURLUploadThread::kPicturesNotRecorded().arg(QDir::toNativeSeparators(folder),
                                                                        "the disk is full",
                                                                        CURLUploadThread::kResumableWithRoom()))
        << run.reason.toStdString();
    EXPECT_TRUE(run.results.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(landed(GetParam()))) << "the order reached the server without its record";
    EXPECT_FALSE(Transcript::instance()->text().contains("PASS")) << "it logged in";
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(ImageIdentity::kFileName)));

    disk.makeRoom();
    run = upload(request(settings(GetParam()), folder));
    ASSERT_EQ(run.outcome, UploadOutcome::Succeeded) << run.reason.toStdString();
    expectLanded(GetParam());
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(ImageIdentity::kFileName)).isFile());
}

// vsftpd has no MLSD: its sizes come from LIST.
INSTANTIATE_TEST_SUITE_P(Servers, ChangedImageTest,
                         ::testing::Values(Server::PassiveFTP, Server::SFTP, Server::Vsftpd, Server::Proftpd),
                         [](const auto &info) { return rowName(info.param); });

} // namespace
