// The customer's own login, tested on the local lab's FTP and SFTP servers
// on a worker: stored (enciphered) only when the server accepts it, never
// in the transcript, bounded in time, and refused on a changed host key;
// only a refused login asks the customer to check it, any other failure
// names the server and the cause.
#include "profilefixture.h"

#include "loopbackservers.h"
#include "app/core/transcript.h"
#include "diskwaits.h"
#include "upload/knownhosts.h"
#include "upload/mycurlsmbs.h"
#include "windows/profile/customlogin.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// FtpTls: the lab's FTP server that requires explicit TLS.
enum class Server { FTP, SFTP, FtpTls };

class CustomLoginLabTest : public LabProfileFixture {
protected:
    void SetUp() override
    {
        LabProfileFixture::SetUp();
        if (IsSkipped())
            return;
        Transcript::instance()->clear();
    }
    void TearDown() override
    {
        CustomLoginTest::setTotalTimeoutForTesting(30000);
        LabProfileFixture::TearDown();
    }

    bool available(Server server) const
    {
        return !json(server).isEmpty() && (server != Server::FtpTls || json(server).contains("tls_port"));
    }
    static const char *name(Server server) { return server == Server::SFTP ? "sftp" : "ftp"; }
    QJsonObject json(Server server) const { return labtest::lab()->server(name(server)); }

    // The lab's file server in the preferences, as its configuration puts it
    // there; the lab's default login is not the one tested.
    void useServer(Server server, int port = 0)
    {
        Prefs::setValue(PrefKeys::theProtocol, server == Server::SFTP ? QStringLiteral("SFTP") : QStringLiteral("FTP"));
        Prefs::setValue(PrefKeys::UploadAddress, labtest::lab()->json.value("host").toString());
        Prefs::setValue(PrefKeys::ftpPort,
                        QString::number(port ? port : json(server).value(server == Server::FtpTls ? "tls_port" : "port").toInt()));
        Prefs::setValue(PrefKeys::TopLevelDirectory, server == Server::SFTP ? QStringLiteral("~") : QString());
        Prefs::setValue(PrefKeys::DefaultUserID, QStringLiteral("nobody"));
        Prefs::setValue(PrefKeys::ftpPassword, QStringLiteral("not the lab's"));
    }

    // Runs one test through the window's fields and waits for its end.
    bool test(Profiler *window, const QString &user, const QString &password, int timeoutMs = 60000)
    {
        bool ended = false;
        const auto connection = QObject::connect(window, &Profiler::loginTestFinished, [&] { ended = true; });
        window->FTPBox()->setChecked(true);
        window->CustomFTPuser()->setText(user);
        window->CustomFTPpassword()->setText(password);
        window->CustomFTPpassword_LostFocus();
        EXPECT_TRUE(window->testingLogin()) << "the test did not run on a worker";
        const bool done = QTest::qWaitFor([&] { return ended; }, timeoutMs);
        QObject::disconnect(connection);
        return done;
    }
};

} // namespace

TEST_F(CustomLoginLabTest, ALoginIsStoredOnlyWhenTheServerAcceptsIt)
{
    for (const Server server : {Server::FTP, Server::SFTP, Server::FtpTls}) {
        if (!available(server))
            continue;
        SCOPED_TRACE(name(server));
        useServer(server);
        Notifications::instance()->clearHistory();
        Prefs::setValue(PrefKeys::CustomFTPLogon, QString());
        Prefs::setValue(PrefKeys::CustomFTPPassword, QString());
        Profiler *window = Profiler::instance();
        const QString user = json(server).value("user").toString();
        const QString password = json(server).value("password").toString();

        ASSERT_TRUE(test(window, user, password + "x"));
        EXPECT_EQ(messages(), QStringList{Profiler::kCustomeFTPfailure()});
        EXPECT_EQ(Prefs::storedText(PrefKeys::CustomFTPLogon), "");

        ASSERT_TRUE(test(window, user, password));
        EXPECT_EQ(messages().value(1), Profiler::kSuccessfulCustomLogin());
        EXPECT_EQ(notifications().value(1).title, "Success");
        EXPECT_EQ(Prefs::value(PrefKeys::CustomFTPLogon), user);
        EXPECT_EQ(Prefs::value(PrefKeys::CustomFTPPassword), password);
        EXPECT_FALSE(Prefs::storedText(PrefKeys::CustomFTPPassword).contains(password)) << "stored in the clear";

        // A failed test keeps the pair that was accepted before.
        ASSERT_TRUE(test(window, "someone else", "wrong"));
        EXPECT_EQ(messages().value(2), Profiler::kCustomeFTPfailure());
        EXPECT_EQ(Prefs::value(PrefKeys::CustomFTPLogon), user);
        EXPECT_EQ(Prefs::value(PrefKeys::CustomFTPPassword), password);

        const QString transcript = Transcript::instance()->text();
        EXPECT_FALSE(transcript.isEmpty()) << "the dialogue with the server is not in the transcript";
        EXPECT_FALSE(transcript.contains(password)) << "the password reached the transcript";
        EXPECT_FALSE(transcript.contains(user)) << "the user name reached the transcript";
        delete window;
    }
}

// The lab's servers on ::1, in each spelling of the host a lab may give
// (the port in the address too, "ftpPort" empty): the customer's pair is
// tested there and stored.
TEST_F(CustomLoginLabTest, ALoginIsTestedOnAnIPv6ServerWhateverTheSpellingOfItsHost)
{
    const QJsonObject ipv6 = labtest::lab()->json.value("ipv6").toObject();
    if (ipv6.isEmpty())
        GTEST_SKIP() << "the machine has no IPv6 loopback address (::1)";
    for (const Server server : {Server::FTP, Server::SFTP, Server::FtpTls}) {
        if (!available(server))
            continue;
        const QString port = QString::number(json(server).value(server == Server::FtpTls ? "tls_port" : "port").toInt());
        QList<std::pair<QString, QString>> spellings = {{QStringLiteral("::1"), port},
                                                        {QStringLiteral("[::1]"), port},
                                                        {QStringLiteral("[::1]:") + port, QString()}};
        if (!ipv6.value("name").toString().isEmpty())
            spellings.append({ipv6.value("name").toString(), port});
        for (const auto &[host, portText] : spellings) {
            SCOPED_TRACE(std::string(name(server)) + " " + host.toStdString() + " / " + portText.toStdString());
            useServer(server);
            Prefs::setValue(PrefKeys::UploadAddress, host);
            Prefs::setValue(PrefKeys::ftpPort, portText);
            Prefs::setValue(PrefKeys::CustomFTPLogon, QString());
            Prefs::setValue(PrefKeys::CustomFTPPassword, QString());
            Notifications::instance()->clearHistory();
            Profiler *window = Profiler::instance();
            ASSERT_TRUE(test(window, json(server).value("user").toString(), json(server).value("password").toString()));
            EXPECT_EQ(messages(), QStringList{Profiler::kSuccessfulCustomLogin()});
            EXPECT_EQ(Prefs::value(PrefKeys::CustomFTPLogon), json(server).value("user").toString());
            delete window;
        }
    }
}

TEST_F(CustomLoginLabTest, ATestThatGetsNoAnswerEndsAfterTheTotalTimeOut)
{
    // A server that takes the connection and never says a word.
    testsupport::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    useServer(Server::FTP, silent.port());
    CustomLoginTest::setTotalTimeoutForTesting(1500);
    Profiler *window = Profiler::instance();
    int ended = 0;
    QObject::connect(window, &Profiler::loginTestFinished, [&] { ++ended; });
    QElapsedTimer timer;
    timer.start();
    window->TestCustomLogin("ann", "secret");
    // A second pair while the first is tested runs after it.
    window->TestCustomLogin("bo", "other");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 2; }, 30000));
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(silent.accepted().size(), 2);
    // Not the customer's login: the server did not answer.
    const QString silentServer = TransferFailure::Of(TransferFailure::Cause::Silent, "127.0.0.1").text();
    EXPECT_EQ(messages(), QStringList(2, silentServer));
    EXPECT_EQ(Prefs::storedText(PrefKeys::CustomFTPLogon), "");
}

TEST_F(CustomLoginLabTest, AServerThatCannotBeReachedIsSaidToBeUnreachable)
{
    // A port nobody listens on.
    const quint16 port = testsupport::closedPort();
    ASSERT_NE(port, 0);
    useServer(Server::FTP, port);
    ASSERT_TRUE(test(Profiler::instance(), "ann", "secret"));
    ASSERT_EQ(messages().size(), 1);
    // The sentence, libcurl's words before its full stop.
    EXPECT_TRUE(messages()[0].startsWith(
        TransferFailure::kServerFailed().arg("127.0.0.1", TransferFailure::kUnreachable()).chopped(1)))
        << messages()[0].toStdString();
    EXPECT_EQ(Prefs::storedText(PrefKeys::CustomFTPLogon), "");
}

TEST_F(CustomLoginLabTest, AnSftpServerWithAnotherHostKeyIsRefused)
{
    if (!available(Server::SFTP))
        GTEST_SKIP() << "the lab offers no SFTP server";
    InstallConfig config = InstallConfig::current();
    config.knownHosts.clear(); // nothing seeded
    InstallConfig::set(config);
    const int port = json(Server::SFTP).value("port").toInt();
    ASSERT_TRUE(testsupport::writeFile(
        KnownHosts::file(),
        QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIO1Kp8f4RPaHkdV8aM5FO0u2R5Lz0LF2a8G0r5jJgWgX\n")
            .arg(port)
            .toUtf8()));
    useServer(Server::SFTP);
    Profiler *window = Profiler::instance();
    ASSERT_TRUE(test(window, json(Server::SFTP).value("user").toString(), json(Server::SFTP).value("password").toString()));
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(myCURLSMBS::kHostKeyChanged().arg("127.0.0.1"))) << messages()[0].toStdString();
    EXPECT_EQ(Prefs::storedText(PrefKeys::CustomFTPLogon), "");
}

// The installation's known hosts are taken into the program's on the
// test's worker, before its connection: the GUI thread that starts the
// test waits for no sync of them, and the server's key is checked against
// the file as seeded, whatever the program had recorded for the host.
TEST_F(CustomLoginLabTest, TheInstallationsKnownHostsAreTakenOnTheWorkerBeforeTheConnection)
{
    if (!available(Server::SFTP))
        GTEST_SKIP() << "the lab offers no SFTP server";
    const int port = json(Server::SFTP).value("port").toInt();
    const QString labSeed = json(Server::SFTP).value("known_hosts").toString();
    const QByteArray name = KnownHosts::EntryName(QStringLiteral("127.0.0.1"), port).toUtf8();
    // A well-formed ed25519 key that is not the lab's.
    const QByteArray otherKey = name + " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIO1Kp8f4RPaHkdV8aM5FO0u2R5Lz0LF2a8G0r5jJgWgX";
    QByteArray labKey;
    for (const QByteArray &line : testsupport::readFile(labSeed).split('\n')) {
        if (line.startsWith(name + ' '))
            labKey = line.trimmed();
    }
    ASSERT_FALSE(labKey.isEmpty()) << "the lab's known hosts name no key for its SFTP server";
    const QString otherSeed = QDir(data->path()).filePath(QStringLiteral("other_known_hosts"));
    ASSERT_TRUE(testsupport::writeFile(otherSeed, otherKey + '\n'));

    const struct {
        const char *what;
        QString seed;
        QByteArray recorded; // the program's own known hosts before
        bool accepted;
        QByteArray seeded, gone; // lines of the file after
    } cases[] = {
        {"the lab's key seeded over another one recorded", labSeed, otherKey + '\n', true, labKey, otherKey},
        {"another key seeded over the lab's recorded", otherSeed, labKey + '\n', false, otherKey, labKey},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        InstallConfig config = InstallConfig::current();
        config.knownHosts = c.seed;
        InstallConfig::set(config);
        ASSERT_TRUE(testsupport::writeFile(KnownHosts::file(), c.recorded));
        useServer(Server::SFTP);

        DiskWaits::start();
        CustomLoginTest *test = CustomLoginTest::start(json(Server::SFTP).value("user").toString(),
                                                       json(Server::SFTP).value("password").toString(), nullptr);
        QSignalSpy finished(test, &CustomLoginTest::finished);
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "the known hosts were synced on the GUI thread";
        EXPECT_GE(DiskWaits::elsewhere().syncs, 1) << "the known hosts were not seeded";

        const QByteArray file = testsupport::readFile(KnownHosts::file());
        EXPECT_TRUE(file.contains(c.seeded)) << file.toStdString();
        EXPECT_FALSE(file.contains(c.gone)) << file.toStdString();
        if (c.accepted) {
            EXPECT_EQ(finished.first().at(0).toInt(), 0) << finished.first().at(1).toString().toStdString();
        } else {
            EXPECT_NE(finished.first().at(0).toInt(), 0);
            EXPECT_TRUE(finished.first().at(1).toString().contains(myCURLSMBS::kHostKeyChanged().arg("127.0.0.1")))
                << finished.first().at(1).toString().toStdString();
        }
    }
}

TEST_F(CustomLoginLabTest, ClosingTheWindowDuringATestLeavesNothingBehind)
{
    testsupport::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    useServer(Server::FTP, silent.port());
    Profiler *window = Profiler::instance();
    window->FTPBox()->setChecked(true);
    window->CustomFTPuser()->setText("ann");
    window->CustomFTPpassword()->setText("secret");
    window->CustomFTPuser_LostFocus();
    ASSERT_TRUE(window->testingLogin());
    delete window;
    QTest::qWait(200);
    EXPECT_TRUE(notifications().isEmpty());
    EXPECT_EQ(Prefs::storedText(PrefKeys::CustomFTPLogon), "");
}
