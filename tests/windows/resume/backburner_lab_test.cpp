// Cancelling unfinished orders on the local lab's FTP and SFTP servers: the
// order leaves the server and "Temp" only when the server no longer holds
// it, or never did; otherwise it stays and the customer is told why.
#include "resumefixture.h"

#include "diskwaits.h"
#include "holdingrelay.h"
#include "hostileftp.h"
#include "loopbackservers.h"
#include "queued.h"

#include "app/core/appstate.h"
#include "app/core/bletchleypark.h"
#include "app/core/installconfig.h"
#include "app/core/prefkeys.h"
#include "app/core/transcript.h"
#include "upload/curluploadthread.h"
#include "upload/mycurlsmbs.h"
#include "upload/orderform.h"
#include "upload/servercopies.h"
#include "upload/transfersettings.h"
#include "upload/uploadtexts.h"
#include "windows/resume/unreadableorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <optional>

namespace {

std::optional<testsupport::Lab> &lab()
{
    static std::optional<testsupport::Lab> found = testsupport::Lab::find();
    return found;
}

using testsupport::HostileFTP;

// FtpTls: the lab's FTP server that requires explicit TLS; Vsftpd and
// Proftpd: Debian's vsftpd and proftpd with Debian's defaults, TLS required.
enum class Server { FTP, SFTP, FtpTls, Vsftpd, Proftpd };
enum class Login { LabOnly, CustomRefused, CustomAccepted };

class CancelLabTest : public ResumeFixture {
protected:
    void SetUp() override
    {
        if (!lab())
            GTEST_SKIP() << "the local lab is not running";
        ResumeFixture::SetUp();
        if (HasFatalFailure())
            return;
        InstallConfig config;
        QString error;
        ASSERT_TRUE(InstallConfig::load(lab()->configFile(), &config, &error)) << error.toStdString();
        InstallConfig::set(config);
        Transcript::instance()->clear();
    }
    void TearDown() override
    {
        ResumeFixture::TearDown();
        InstallConfig::set(InstallConfig{});
    }

    static const char *key(Server server)
    {
        switch (server) {
        case Server::SFTP: return "sftp";
        case Server::Vsftpd: return "vsftpd";
        case Server::Proftpd: return "proftpd";
        default: return "ftp";
        }
    }
    static bool available(Server server)
    {
        return !lab()->server(key(server)).isEmpty() && (server != Server::FtpTls || json(server).contains("tls_port"));
    }
    static QJsonObject json(Server server) { return lab()->server(key(server)); }

    // The lab's server in the preferences, as its configuration puts it
    // there, with the customer's own login as asked.
    void useServer(Server server, const QString &protocolText, const QString &topLevel, Login login = Login::LabOnly)
    {
        const QString user = json(server).value("user").toString();
        const QString password = json(server).value("password").toString();
        Prefs::setValue(PrefKeys::theProtocol, protocolText);
        Prefs::setValue(PrefKeys::UploadAddress, lab()->json.value("host").toString());
        Prefs::setValue(PrefKeys::ftpPort,
                        QString::number(json(server).value(server == Server::FtpTls ? "tls_port" : "port").toInt()));
        Prefs::setValue(PrefKeys::TopLevelDirectory, topLevel);
        Prefs::setValue(PrefKeys::DefaultUserID, user);
        Prefs::setValue(PrefKeys::ftpPassword, password);
        Prefs::setValue(PrefKeys::CustomFTPLogon, QString());
        Prefs::setValue(PrefKeys::CustomFTPPassword, QString());
        if (login == Login::CustomRefused) {
            Prefs::setValue(PrefKeys::CustomFTPLogon, QStringLiteral("someone"));
            Prefs::setValue(PrefKeys::CustomFTPPassword, QStringLiteral("wrong"));
        } else if (login == Login::CustomAccepted) {
            // Only the customer's login works: the lab's is wrong.
            Prefs::setValue(PrefKeys::CustomFTPLogon, user);
            Prefs::setValue(PrefKeys::CustomFTPPassword, password);
            Prefs::setValue(PrefKeys::ftpPassword, QStringLiteral("not the lab's"));
        }
    }

    // The order's folder on the server's disk.
    static QString onServer(Server server, const QString &topLevel, const QString &name)
    {
        QString below = topLevel;
        if (below == u"~" || below.startsWith(QLatin1String("~/")))
            below = below.mid(1);
        return QDir(json(server).value("home").toString() + u'/' + below).filePath(name);
    }

    // An order whose upload got as far as its order form and one image,
    // under the customer's login when it is the one that works.
    QString partlySent(const QString &name, Login login = Login::LabOnly)
    {
        const QString folder = unfinished(name, true, QString(), QStringLiteral("photo 1 #1.jpg"));
        myCURLSMBS session(TransferSettings::FromPreferences());
        if (login == Login::CustomAccepted) {
            session.setOptionUsername(session.settings().customUser);
            session.setOptionPassword(session.settings().customPassword);
        }
        const QString remote = myCURLSMBS::ChildURL(session.UploadFolderURL(), name, true);
        EXPECT_EQ(session.UploadFile(myCURLSMBS::ChildURL(remote, "Order-2024-06-01.txt", false),
                                     QDir(folder).filePath("Order-2024-06-01.txt")),
                  0)
            << session.ErrorText().toStdString();
        EXPECT_EQ(session.UploadFile(myCURLSMBS::ChildURL(remote, "photo 1 #1.jpg", false), jpeg(name + " 1.jpg")), 0)
            << session.ErrorText().toStdString();
        return folder;
    }

    // Cancel Order on the order's "Order Data.vedErera", waited for to its end.
    static void cancel(BackBurner *window, const QString &name)
    {
        window->RelistTheWindow = true;
        window->ListingTimer_Action();
        ASSERT_TRUE(select(window, {name, GlobalMethods::kOrderDataFileName}));
        ASSERT_TRUE(window->CancelButton()->isEnabled());
        window->CancelButton()->click();
        // Until its end: the removal starts once the folder's lock is taken.
        ASSERT_TRUE(QTest::qWaitFor(
            [window] { return window->CancellingFolder().isEmpty() && !window->FTPtimer()->isActive(); }, 120000));
    }

    // A hostile FTP server of the test's own in the preferences, its login
    // the lab's.
    static void useHostile(const HostileFTP &server)
    {
        Prefs::setValue(PrefKeys::theProtocol, QStringLiteral("FTP"));
        Prefs::setValue(PrefKeys::UploadAddress, QStringLiteral("127.0.0.1"));
        Prefs::setValue(PrefKeys::ftpPort, QString::number(server.port()));
        Prefs::setValue(PrefKeys::TopLevelDirectory, QString());
        Prefs::setValue(PrefKeys::DefaultUserID, HostileFTP::user());
        Prefs::setValue(PrefKeys::ftpPassword, HostileFTP::password());
        Prefs::setValue(PrefKeys::CustomFTPLogon, QString());
        Prefs::setValue(PrefKeys::CustomFTPPassword, QString());
    }

    static QString orderName()
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QStringLiteral("Order %1-%2 \u00fc").arg(QString::fromUtf8(info->name())).arg(testsupport::runToken());
    }
};

TEST_F(CancelLabTest, ACancelledOrderLeavesTheServerAndTemp)
{
    const struct {
        Server server;
        const char *protocol;
        const char *topLevel;
        Login login;
    } cases[] = {
        {Server::FTP, "FTP", "", Login::LabOnly},
        {Server::FTP, "ftp", "lab orders/deep", Login::CustomRefused},
        {Server::SFTP, "sftp", "~", Login::CustomAccepted},
        {Server::SFTP, "SFTP", "~/lab orders", Login::LabOnly},
        {Server::FtpTls, "FTP", "lab orders", Login::CustomAccepted},
        {Server::FtpTls, "FTP", "", Login::CustomRefused},
        {Server::Vsftpd, "FTP", "", Login::LabOnly},
        {Server::Vsftpd, "FTP", "lab orders", Login::CustomRefused},
        {Server::Proftpd, "FTP", "", Login::LabOnly},
        {Server::Proftpd, "FTP", "lab orders", Login::CustomRefused},
    };
    BackBurner *window = openWindow();
    int n = 0;
    for (const auto &c : cases) {
        if (!available(c.server))
            continue;
        const QString name = orderName() + QString::number(++n);
        SCOPED_TRACE(QStringLiteral("%1 %2 \"%3\"").arg(c.protocol).arg(int(c.login)).arg(c.topLevel).toStdString());
        useServer(c.server, QLatin1String(c.protocol), QLatin1String(c.topLevel), c.login);
        const QString folder = partlySent(name, c.login);
        const QString there = onServer(c.server, QLatin1String(c.topLevel), name);
        ASSERT_TRUE(QFileInfo::exists(QDir(there).filePath("photo 1 #1.jpg"))) << there.toStdString();
        Notifications::instance()->clearHistory();

        const qsizetype before = Transcript::instance()->text().size();
        cancel(window, name);
        if (c.server != Server::SFTP) {
            // The folder removed, then the session ended with QUIT.
            const QString said = Transcript::instance()->text().mid(before);
            const qsizetype rmd = said.indexOf("\nRMD " + name + "\n");
            const qsizetype quit = said.indexOf("\nQUIT\n");
            EXPECT_GE(rmd, 0) << said.toStdString();
            EXPECT_GT(quit, rmd) << said.toStdString();
            EXPECT_TRUE(said.mid(quit).contains(QRegularExpression("\n221[ -]"))) << said.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(there)) << "still on the server: " << there.toStdString();
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(there).path())) << "the upload folder went too";
        EXPECT_FALSE(QFileInfo::exists(folder)) << "still in Temp";
        EXPECT_EQ(notices(), QStringList{"Order Deleted: The partial upload has been removed from the lab server."});
        EXPECT_FALSE(tree(window).contains("  " + name));
        EXPECT_FALSE(window->DeleteLabel()->isVisible());
    }
    const QString transcript = Transcript::instance()->text();
    EXPECT_FALSE(transcript.isEmpty());
    if (available(Server::FtpTls)) {
        EXPECT_TRUE(transcript.contains(myCURLSMBS::kProtected().arg(lab()->json.value("host").toString())));
    }
    for (Server server : {Server::FTP, Server::SFTP}) {
        if (available(server)) {
            EXPECT_FALSE(transcript.contains(json(server).value("password").toString())) << key(server);
        }
    }
}

// An upload of the order in the working folder, to its end.
UploadOutcome sendOrder(const QString &folder, const QList<UploadImage> &images)
{
    UploadRequest request;
    request.server = TransferSettings::FromPreferences();
    request.workingFolder = folder;
    request.images = images;
    request.company = QStringLiteral("Tessary Photo Lab");
    CURLUploadThread upload;
    std::optional<UploadOutcome> outcome;
    QString reason;
    QObject::connect(&upload, &CURLUploadThread::finished, &upload,
                     [&](UploadOutcome o, const QString &why, UploadFailure) {
                         outcome = o;
                         reason = why;
                     });
    upload.Run(request);
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 120000));
    EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    return outcome.value_or(UploadOutcome::Failed);
}

// An order form naming its folder, as the upload window writes it.
void writeForm(const QString &folder, const QString &runSheet)
{
    OrderForm::Parts parts;
    parts.company = QStringLiteral("Tessary Photo Lab");
    parts.date = QDate(2024, 6, 1);
    parts.header = QStringLiteral("Payment terms:  COD\n\n\n");
    parts.folderName = QFileInfo(folder).fileName();
    parts.imageCount = 1;
    parts.runSheet = runSheet;
    QString error;
    EXPECT_FALSE(OrderForm::Write(folder, parts, &error).isEmpty()) << error.toStdString();
}

// Two orders of one name (two customers of one studio in the same moment):
// the second, sent once the first is on the server, goes into a folder of
// its own under the next name of the pattern, recorded in its working
// folder and named in its order form, and the first's files stay as they
// were. The second's resume goes on in that folder, and cancelling it
// removes that folder and nothing of the first.
TEST_F(CancelLabTest, TwoOrdersOfOneNameNeverShareAServerFolder)
{
    BackBurner *window = openWindow();
    QTemporaryDir elsewhere; // the other customer's machine
    ASSERT_TRUE(elsewhere.isValid());
    const QString tick = QString::number(QDateTime::currentMSecsSinceEpoch());
    int n = 0;
    for (const Server server : {Server::FTP, Server::Vsftpd, Server::Proftpd, Server::SFTP}) {
        if (!available(server))
            continue;
        SCOPED_TRACE(key(server));
        const QString topLevel = server == Server::SFTP ? QStringLiteral("~") : QString();
        useServer(server, server == Server::SFTP ? QStringLiteral("SFTP") : QStringLiteral("FTP"), topLevel);
        const QString name = QStringLiteral("Studio_Lumen2024-06-01-") + tick + QString::number(++n);
        const QString next = AppState::NextTargetDirectory(name);

        // The first order, sent whole.
        const QString first = QDir(elsewhere.path()).filePath(name);
        ASSERT_TRUE(QDir().mkpath(first));
        writeForm(first, QStringLiteral("Run sheet of the first order"));
        const QList<UploadImage> firstImages{{jpeg(name + " first.jpg", QSize(90, 70), Qt::red), "photo 1 #1.jpg"}};
        ASSERT_EQ(sendOrder(first, firstImages), UploadOutcome::Succeeded);
        const QDir firstThere(onServer(server, topLevel, name));
        const QStringList firstFiles = firstThere.entryList(QDir::Files, QDir::Name);
        ASSERT_EQ(firstFiles, QStringList({"Order-2024-06-01.txt", "photo 1 #1.jpg"}));
        QMap<QString, QByteArray> firstBytes;
        for (const QString &file : firstFiles)
            firstBytes[file] = testsupport::readFile(firstThere.filePath(file));

        // The second, of the same name, a new order: interrupted after its
        // form, then resumed.
        const QString second = unfinished(name, true, QString(), QStringLiteral("photo 1 #1.jpg"));
        writeForm(second, QStringLiteral("Run sheet of the second order"));
        ServerCopies::Record none;
        none.folder = QString();
        ASSERT_TRUE(ServerCopies::Write(second, none));
        Transcript::instance()->clear();
        ASSERT_EQ(sendOrder(second, {}), UploadOutcome::Succeeded);
        EXPECT_EQ(ServerCopies::FolderName(second), next);
        EXPECT_TRUE(Transcript::instance()->text().contains(CURLUploadThread::kOtherFolder().arg(next, name)))
            << Transcript::instance()->text().toStdString();
        const QDir secondThere(onServer(server, topLevel, next));
        // Its form, kept and sent, names its own folder.
        const QString named = UploadWindowTexts::kFolderName() + next + u'\n';
        const QString sentForm = BletchleyPark().DoDecryption(
            QString::fromUtf8(testsupport::readFile(secondThere.filePath("Order-2024-06-01.txt"))));
        EXPECT_TRUE(sentForm.contains(named)) << sentForm.toStdString();
        EXPECT_TRUE(sentForm.contains("Run sheet of the second order"));
        EXPECT_TRUE(BletchleyPark()
                        .DoDecryption(QString::fromUtf8(testsupport::readFile(QDir(second).filePath("Order-2024-06-01.txt"))))
                        .contains(named));
        const QString secondImage = jpeg(name + ".jpg");
        Transcript::instance()->clear();
        ASSERT_EQ(sendOrder(second, {{secondImage, "photo 1 #1.jpg"}}), UploadOutcome::Succeeded);
        // The resume finds its form naming its folder already.
        EXPECT_FALSE(Transcript::instance()->text().contains(
            CURLUploadThread::kFormNamesOther().arg("Order-2024-06-01.txt", name)))
            << Transcript::instance()->text().toStdString();
        EXPECT_EQ(testsupport::readFile(secondThere.filePath("photo 1 #1.jpg")), testsupport::readFile(secondImage));
        for (const QString &file : firstFiles)
            EXPECT_EQ(testsupport::readFile(firstThere.filePath(file)), firstBytes[file]) << file.toStdString();
        EXPECT_EQ(firstThere.entryList(QDir::Files, QDir::Name), firstFiles);

        // Cancelled: its own folder leaves the server, the first order's
        // stays as it was.
        Notifications::instance()->clearHistory();
        cancel(window, name);
        EXPECT_FALSE(QFileInfo::exists(secondThere.path())) << "still on the server: " << secondThere.path().toStdString();
        EXPECT_FALSE(QFileInfo::exists(second)) << "still in Temp";
        EXPECT_EQ(notices(), QStringList{"Order Deleted: The partial upload has been removed from the lab server."});
        for (const QString &file : firstFiles)
            EXPECT_EQ(testsupport::readFile(firstThere.filePath(file)), firstBytes[file]) << file.toStdString();
    }
}

TEST_F(CancelLabTest, AnOrderThatNeverReachedTheServerIsErasedHere)
{
    BackBurner *window = openWindow();
    for (Server server : {Server::FTP, Server::SFTP}) {
        if (!available(server))
            continue;
        SCOPED_TRACE(key(server));
        useServer(server, server == Server::SFTP ? "SFTP" : "FTP", server == Server::SFTP ? "~" : "");
        const QString name = orderName() + key(server);
        const QString folder = unfinished(name);
        Notifications::instance()->clearHistory();
        cancel(window, name);
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_EQ(notices(), QStringList{"Order Deleted: " + BackBurner::kGrowlNotOnServerMessage()});
    }
}

TEST_F(CancelLabTest, ACancelWhoseServerRemovalFailsKeepsTheOrderAndSaysWhy)
{
    if (!available(Server::FTP))
        GTEST_SKIP() << "no FTP server";
    BackBurner *window = openWindow();

    // The server refuses a command: the order's folder holds a folder.
    useServer(Server::FTP, "FTP", "");
    const QString name = orderName();
    const QString folder = partlySent(name);
    const QString there = onServer(Server::FTP, "", name);
    ASSERT_TRUE(QDir().mkpath(QDir(there).filePath("extra")));
    cancel(window, name);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
    EXPECT_TRUE(QFileInfo::exists(there));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].startsWith("Error: The order \"" + name + "\" could not be removed from the lab server "
                                        + lab()->json.value("host").toString()))
        << notices()[0].toStdString();
    EXPECT_TRUE(tree(window).contains("  " + name));

    // The server cannot be reached.
    const quint16 port = testsupport::closedPort();
    ASSERT_NE(port, 0);
    Prefs::setValue(PrefKeys::ftpPort, QString::number(port));
    Notifications::instance()->clearHistory();
    cancel(window, name);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].contains("could not be removed from the lab server 127.0.0.1: " + TransferFailure::kUnreachable()))
        << notices()[0].toStdString();

    // Once the server can take it again, a second cancel removes it.
    QDir(there).rmdir("extra");
    useServer(Server::FTP, "FTP", "");
    cancel(window, name);
    EXPECT_FALSE(QFileInfo::exists(there));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Closing the window while its cancel's removal waits on a line that no
// longer carries anything to the server (held once the first of the
// order's files has gone): the close returns while the line is still held,
// the removal's worker ends on the cut, not on the server, the customer is
// told nothing, and the order stays here, held until that worker has
// ended. The next Cancel Order removes what is left from both sides.
TEST_F(CancelLabTest, ClosingTheWindowCutsARemovalOnAHeldLineAtOnce)
{
    const struct {
        Server server;
        const char *protocol;
        const char *topLevel;
    } cases[] = {
        {Server::FTP, "FTP", ""},
        {Server::SFTP, "SFTP", "~"},
    };
    int n = 0;
    for (const auto &c : cases) {
        if (!available(c.server))
            continue;
        SCOPED_TRACE(key(c.server));
        useServer(c.server, QLatin1String(c.protocol), QLatin1String(c.topLevel));
        const QString name = orderName() + QString::number(++n);
        const QString folder = partlySent(name);
        const QDir there(onServer(c.server, QLatin1String(c.topLevel), name));
        ASSERT_EQ(there.entryList(QDir::Files).size(), 2);
        Notifications::instance()->clearHistory();

        testsupport::HoldingRelay relay(json(c.server).value("port").toInt());
        ASSERT_GT(relay.port(), 0) << "the relay does not listen";
        Prefs::setValue(PrefKeys::ftpPort, QString::number(relay.port()));
        relay.holdWhen([path = there.path()] { return QDir(path).entryList(QDir::Files).size() < 2; });
        BackBurner *window = openWindow();
        ASSERT_TRUE(select(window, {name, GlobalMethods::kOrderDataFileName}));
        window->CancelButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&relay] { return relay.waitHeld(0); }, 120000)) << "the removal never began";
        const QFuture<OrderRemoval> worker = window->Deletion().worker();
        ASSERT_TRUE(worker.isValid());

        // A hang guard: should the close wait for the server, the line is
        // let go after a while, so that the test ends and says so.
        std::mutex lock;
        std::condition_variable changed;
        bool closed = false;
        bool guardLetGo = false;
        std::thread guard([&] {
            std::unique_lock locked(lock);
            if (!changed.wait_for(locked, std::chrono::seconds(60), [&] { return closed; })) {
                guardLetGo = true;
                relay.release();
            }
        });
        const QPointer<BackBurner> closing(window);
        window->close();
        {
            const std::lock_guard locked(lock);
            closed = true;
        }
        changed.notify_all();
        guard.join();
        EXPECT_FALSE(guardLetGo) << "closing the window waited for the server";
        EXPECT_TRUE(relay.waitHeld(0)) << "the line was let go before the close returned";

        // The worker ends on the cut, while the line is still held.
        ASSERT_TRUE(QTest::qWaitFor([&worker] { return worker.isFinished(); }, 120000)) << "the removal goes on";
        EXPECT_TRUE(relay.waitHeld(0)) << "the removal ended only once the line was let go";
        EXPECT_EQ(worker.result().outcome, OrderRemoval::Cancelled) << worker.result().reason.toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&folder] { return GlobalMethods::OrderFolderClaim(folder) == GlobalMethods::OrderFolderWork::None; }, 10000))
            << "the order stays held";
        ASSERT_TRUE(QTest::qWaitFor([&closing] { return closing.isNull(); }, 10000)) << "the window stays";
        relay.release();
        ASSERT_TRUE(testsupport::queuedDone());
        EXPECT_TRUE(notices().isEmpty()) << notices().join(" | ").toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName))) << "erased here";
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("Order-2024-06-01.txt")));

        // The next cancel, on the line as it is again, finds the order as the
        // cut left it and removes it from both sides.
        useServer(c.server, QLatin1String(c.protocol), QLatin1String(c.topLevel));
        BackBurner *again = openWindow();
        cancel(again, name);
        EXPECT_FALSE(QFileInfo::exists(there.path())) << "still on the server";
        EXPECT_FALSE(QFileInfo::exists(folder)) << "still in Temp";
        EXPECT_EQ(notices(), QStringList{"Order Deleted: " + BackBurner::kGrowlDeletionMessage()});
        delete again;
    }
}

TEST_F(CancelLabTest, AListingThatIsNoListOfTheOrdersFilesKeepsTheOrderHereAndThere)
{
    BackBurner *window = openWindow();
    const struct {
        const char *mode;
        const char *why; // in the notice
        bool removed;
    } cases[] = {
        {"garbage", "could not be read", false},
        {"long", "could not be read", false},
        {"endless", "bytes where a short list was expected", false},
        {"plain", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString name = orderName() + QLatin1String(c.mode);
        const QString folder = unfinished(name);
        // What the upload left on the server: the order form and the image.
        const QString there = QDir(home.path()).filePath(name);
        ASSERT_TRUE(QDir().mkpath(there));
        ASSERT_TRUE(QFile::copy(QDir(folder).filePath("Order-2024-06-01.txt"), QDir(there).filePath("Order-2024-06-01.txt")));
        ASSERT_TRUE(testsupport::writeFile(QDir(there).filePath(name + ".jpg"), "image"));
        ASSERT_TRUE(QDir().mkpath(QDir(home.path()).filePath("another order")));

        HostileFTP server(home.path(), c.mode);
        ASSERT_NE(server.port(), 0) << "the hostile FTP server did not start";
        useHostile(server);
        Notifications::instance()->clearHistory();

        QElapsedTimer clock;
        clock.start();
        cancel(window, name);
        EXPECT_LT(clock.elapsed(), 30000) << "the listing was read without end";
        ASSERT_EQ(notices().size(), 1);
        if (c.removed) {
            EXPECT_EQ(notices()[0], "Order Deleted: " + BackBurner::kGrowlDeletionMessage());
            EXPECT_FALSE(QFileInfo::exists(there));
            EXPECT_FALSE(QFileInfo::exists(folder));
            continue;
        }
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName))) << "erased here";
        EXPECT_TRUE(QFileInfo::exists(QDir(there).filePath("Order-2024-06-01.txt"))) << "its order form went";
        EXPECT_TRUE(QFileInfo::exists(QDir(there).filePath(name + ".jpg")));
        EXPECT_TRUE(notices()[0].startsWith("Error: The order \"" + name + "\" could not be removed from the lab server 127.0.0.1"))
            << notices()[0].toStdString();
        EXPECT_TRUE(notices()[0].contains(QLatin1String(c.why))) << notices()[0].toStdString();
        EXPECT_TRUE(tree(window).contains("  " + name));
    }
}

// A server that removes files but refuses to remove a folder: the cancel
// removes the order's files, erases the order here and says that the
// folder stays, empty, and why; an order whose files went in an earlier
// cancel and whose folder stayed ends so too, instead of failing for ever.
TEST_F(CancelLabTest, AFolderTheServerRefusesToRemoveStaysEmptyAndTheCancelSaysSo)
{
    BackBurner *window = openWindow();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    HostileFTP server(home.path(), "plain", QStringList{QStringLiteral("--refuse-rmd")});
    ASSERT_NE(server.port(), 0) << "the hostile FTP server did not start";
    useHostile(server);
    for (const bool filesThere : {true, false}) {
        SCOPED_TRACE(filesThere ? "its files on the server" : "its files gone before");
        const QString name = orderName() + (filesThere ? u'a' : u'b');
        const QString folder = unfinished(name);
        const QString there = QDir(home.path()).filePath(name);
        ASSERT_TRUE(QDir().mkpath(there));
        if (filesThere) {
            ASSERT_TRUE(QFile::copy(QDir(folder).filePath("Order-2024-06-01.txt"),
                                    QDir(there).filePath("Order-2024-06-01.txt")));
            ASSERT_TRUE(testsupport::writeFile(QDir(there).filePath(name + ".jpg"), "image"));
        }
        Notifications::instance()->clearHistory();
        cancel(window, name);
        EXPECT_EQ(notices(), QStringList{"Order Deleted: " + OrderDeletion::Texts::kFolderStays().arg(name, "127.0.0.1")});
        EXPECT_TRUE(notices().value(0).contains("the folder \"" + name + "\" stays on the server, empty: the server refused to remove it"))
            << notices().value(0).toStdString();
        EXPECT_TRUE(QFileInfo(there).isDir());
        EXPECT_TRUE(QDir(there).isEmpty()) << "files left on the server";
        EXPECT_FALSE(QFileInfo::exists(folder)) << "still in Temp";
        EXPECT_FALSE(tree(window).contains("  " + name));
    }
}

TEST_F(CancelLabTest, FilesThatAreNotTheOrdersKeepTheOrderAndAreLeftAlone)
{
    if (!available(Server::FTP))
        GTEST_SKIP() << "no FTP server";
    BackBurner *window = openWindow();
    useServer(Server::FTP, "FTP", "");
    const QString name = orderName();
    const QString folder = partlySent(name);
    const QString there = onServer(Server::FTP, "", name);
    ASSERT_TRUE(testsupport::writeFile(QDir(there).filePath("somebody else.jpg"), "not ours"));
    Notifications::instance()->clearHistory();
    cancel(window, name);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
    EXPECT_TRUE(QFileInfo::exists(QDir(there).filePath("somebody else.jpg")));
    EXPECT_TRUE(QFileInfo::exists(QDir(there).filePath("Order-2024-06-01.txt")));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].contains(OrderDeletion::Texts::kNotTheOrders().arg("somebody else.jpg")))
        << notices()[0].toStdString();

    // Without it the order goes from both sides.
    QFile::remove(QDir(there).filePath("somebody else.jpg"));
    cancel(window, name);
    EXPECT_FALSE(QFileInfo::exists(there));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A server that refuses to remove the order's files (its folder there may
// not be changed) is said to have refused a command, with its words; the
// order stays on both sides until a cancel that the server lets through.
TEST_F(CancelLabTest, AServerThatRefusesTheRemovalIsSaidToHaveRefusedACommand)
{
    const struct {
        Server server;
        const char *protocol;
        const char *topLevel;
    } cases[] = {
        {Server::SFTP, "SFTP", "~"},
        {Server::Vsftpd, "FTP", ""},
    };
    BackBurner *window = openWindow();
    int n = 0;
    for (const auto &c : cases) {
        if (!available(c.server))
            continue;
        SCOPED_TRACE(key(c.server));
        useServer(c.server, QLatin1String(c.protocol), QLatin1String(c.topLevel));
        const QString name = orderName() + QString::number(++n);
        const QString folder = partlySent(name);
        const QString there = onServer(c.server, QLatin1String(c.topLevel), name);
        const QFileDevice::Permissions open = QFile::permissions(there);
        ASSERT_TRUE(QFile::setPermissions(there, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                     | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
        Notifications::instance()->clearHistory();
        cancel(window, name);
        QFile::setPermissions(there, open);
        EXPECT_TRUE(QFileInfo::exists(QDir(there).filePath("photo 1 #1.jpg")));
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
        ASSERT_EQ(notices().size(), 1);
        const QString said = notices()[0];
        // The notice up to its reason, then the reason: a refusal, in the
        // server's words.
        const QString notice = OrderDeletion::Texts::kNotRemoved().arg(name, "127.0.0.1", "\n");
        EXPECT_TRUE(said.startsWith("Error: " + notice.left(notice.indexOf('\n')) + TransferFailure::kRefused() + " ("))
            << said.toStdString();
        EXPECT_FALSE(said.contains("QUOT")) << said.toStdString();

        cancel(window, name);
        EXPECT_FALSE(QFileInfo::exists(there));
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

// An order whose form the lab's current key no longer reads, cancelled by
// the customer when asked: it leaves the server and "Temp" and is not
// offered again.
TEST_F(CancelLabTest, AnOrderFormInAnotherKeyCancelledWhenAskedLeavesTheServerAndTemp)
{
    if (!available(Server::FTP))
        GTEST_SKIP() << "no FTP server";
    useServer(Server::FTP, "FTP", "");
    const QString name = orderName();
    const QString folder = partlySent(name);
    const QString there = onServer(Server::FTP, "", name);
    formInAnotherKey(folder);
    BackBurner::RegisterHooks();
    int asked = 0;
    UnreadableOrder::ask = [&asked](QWidget *, const QString &title, const QString &text) {
        ++asked;
        EXPECT_EQ(title, UnreadableOrder::kTitle());
        EXPECT_TRUE(text.contains("cannot be read with the lab's current key")) << text.toStdString();
        return UnreadableOrder::Choice::Cancel;
    };
    Notifications::instance()->clearHistory();
    UploadResumer resumer(folder);
    resumer.Run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resumer.isFinished() && !UnreadableOrder::busy(); }, 60000));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(there)) << "still on the server";
    EXPECT_FALSE(QFileInfo::exists(folder)) << "still in Temp";
    EXPECT_EQ(notices(), QStringList{"Order Deleted: The partial upload has been removed from the lab server."});
    GlobalMethods::setOrderFormOtherKeyHandler({});
    UnreadableOrder::ask = [](QWidget *, const QString &, const QString &) { return UnreadableOrder::Choice::Undecided; };
}

// Once the server no longer holds a cancelled order, its folder goes from
// "Temp" on a worker, still held by the cancellation: by Cancel Order in
// Interrupted Uploads, and by the cancel chosen for an order whose form the
// lab's current key no longer reads. The GUI thread removes none of its
// files and waits for no sync; the customer is told once it is gone, and
// the folder is free then.
TEST_F(CancelLabTest, ACancelledOrdersFolderIsRemovedOffTheGuiThread)
{
    const struct {
        const char *what;
        Server server;
        const char *protocol;
        const char *topLevel;
        bool unreadable; // its form in another key, cancelled when asked
    } cases[] = {
        {"Cancel Order over FTP", Server::FTP, "FTP", "", false},
        {"Cancel Order over SFTP", Server::SFTP, "SFTP", "~", false},
        {"the cancel of an order whose form no longer reads", Server::FTP, "FTP", "", true},
    };
    BackBurner::RegisterHooks();
    UnreadableOrder::ask = [](QWidget *, const QString &, const QString &) { return UnreadableOrder::Choice::Cancel; };
    BackBurner *window = openWindow();
    int n = 0;
    for (const auto &c : cases) {
        if (!available(c.server))
            continue;
        SCOPED_TRACE(c.what);
        useServer(c.server, QLatin1String(c.protocol), QLatin1String(c.topLevel));
        const QString name = orderName() + QString::number(++n);
        const QString folder = partlySent(name);
        if (c.unreadable)
            formInAnotherKey(folder);
        Notifications::instance()->clearHistory();
        DiskWaits::start({DiskWaits::kOrderData, ".txt"});
        if (c.unreadable) {
            UploadResumer resumer(folder);
            resumer.Run();
            ASSERT_TRUE(QTest::qWaitFor([&] { return resumer.isFinished() && !UnreadableOrder::busy(); }, 60000));
        } else {
            cancel(window, name);
        }
        EXPECT_EQ(DiskWaits::onGuiThread().removals, 0) << "order files removed on the GUI thread";
        EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "syncs on the GUI thread";
        EXPECT_GE(DiskWaits::elsewhere().removals, 2) << "its order data and form";
        EXPECT_FALSE(QFileInfo::exists(folder)) << "still in Temp";
        EXPECT_EQ(GlobalMethods::OrderFolderClaim(folder), GlobalMethods::OrderFolderWork::None);
        EXPECT_EQ(notices(), QStringList{"Order Deleted: The partial upload has been removed from the lab server."});
        if (!c.unreadable) {
            EXPECT_FALSE(tree(window).contains("  " + name));
        }
    }
    GlobalMethods::setOrderFormOtherKeyHandler({});
    UnreadableOrder::ask = [](QWidget *, const QString &, const QString &) { return UnreadableOrder::Choice::Undecided; };
}

} // namespace
