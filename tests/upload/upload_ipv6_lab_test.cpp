// Orders sent to the local lab's servers on the IPv6 loopback address, in
// each spelling a lab may give its host: "::1", "[::1]", "[::1]:port" (the
// port in the address, "ftpPort" empty) and a name that resolves to ::1
// alone. Over passive and active FTP, FTP over TLS, vsftpd and SFTP, each
// order is paused part-way, resumed, checked on the server and cancelled
// there again; the SFTP host key is recorded as OpenSSH writes it, also
// where the previous version wrote its name wrongly.
#include "uploadfixture.h"

#include "upload/mycurlsmbs.h"
#include "windows/resume/orderdeletion.h"

#include <QProcess>

#include <tuple>

namespace {

using namespace uploadtest;

constexpr qsizetype kMiB = 1024 * 1024;

enum class Spelling { Bare, Bracketed, WithPort, Name };

std::string spellingName(Spelling spelling)
{
    switch (spelling) {
    case Spelling::Bare: return "Bare";
    case Spelling::Bracketed: return "Bracketed";
    case Spelling::WithPort: return "WithPort";
    case Spelling::Name: return "Name";
    }
    return "";
}

// The lines `ssh-keygen -F name -f file` finds: only an entry OpenSSH
// itself would match for that name; empty when there is none (or no
// ssh-keygen).
QByteArray openSshFinds(const QString &file, const QString &name)
{
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-F"), name, QStringLiteral("-f"), file});
    if (!keygen.waitForFinished(30000) || keygen.exitStatus() != QProcess::NormalExit || keygen.exitCode() != 0)
        return {};
    QByteArray lines;
    for (const QByteArray &line : keygen.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            lines += line + '\n';
    }
    return lines;
}

class IPv6Fixture : public UploadLabTest {
protected:
    void SetUp() override
    {
        UploadLabTest::SetUp();
        if (IsSkipped())
            return;
        ipv6 = lab()->json.value("ipv6").toObject();
        if (ipv6.isEmpty())
            GTEST_SKIP() << "the machine has no IPv6 loopback address (::1)";
    }
    // The lab's settings for the server, its host spelled so.
    TransferSettings spelled(Server server, Spelling spelling) const
    {
        TransferSettings s = settings(server);
        switch (spelling) {
        case Spelling::Bare: s.host = QStringLiteral("::1"); break;
        case Spelling::Bracketed: s.host = QStringLiteral("[::1]"); break;
        case Spelling::WithPort:
            s.host = QStringLiteral("[::1]:") + s.portText;
            s.portText.clear();
            break;
        case Spelling::Name: s.host = ipv6Name(); break;
        }
        return s;
    }
    QString ipv6Name() const { return ipv6.value("name").toString(); }
    QByteArray labKey() const { return labHostKey(); }
    QJsonObject ipv6;
};

class IPv6Test : public IPv6Fixture, public ::testing::WithParamInterface<std::tuple<Spelling, Server>> {
protected:
    void SetUp() override
    {
        IPv6Fixture::SetUp();
        if (IsSkipped())
            return;
        if (!available(server()))
            GTEST_SKIP() << "the lab offers no " << name(server()) << " server";
        if (spelling() == Spelling::Name && ipv6Name().isEmpty())
            GTEST_SKIP() << "no host name resolves to ::1 alone on this machine (Debian's /etc/hosts names "
                            "ip6-localhost so)";
    }
    Spelling spelling() const { return std::get<0>(GetParam()); }
    Server server() const { return std::get<1>(GetParam()); }
    // The server as the customer and the transcript are told of it.
    QString shown() const { return spelling() == Spelling::Name ? ipv6Name() : QStringLiteral("[::1]"); }
};

TEST_P(IPv6Test, AnOrderIsSentResumedAndCancelledWhateverTheSpellingOfTheHost)
{
    const QString folder = order({200 * 1024, 6 * kMiB});
    TransferSettings slow = spelled(server(), spelling());
    slow.maxSendSpeed = 4 * kMiB;
    slow.sessions = 1;
    const QString second = QDir(landed(server())).filePath(images[1].uploadName);
    const RunResult paused = upload(request(slow, folder), [&](CURLUploadThread &thread, const UploadProgress &) {
        if (QFileInfo(second).size() > kMiB)
            thread.Abort();
    });
    ASSERT_EQ(paused.outcome, UploadOutcome::Paused) << paused.reason.toStdString();
    const qint64 partial = QFileInfo(second).size();
    ASSERT_GT(partial, 0);

    Transcript::instance()->clear();
    const TransferSettings s = spelled(server(), spelling());
    const RunResult resumed = upload(request(s, folder));
    ASSERT_EQ(resumed.outcome, UploadOutcome::Succeeded) << resumed.reason.toStdString();
    EXPECT_TRUE(resumed.of(-1).alreadyThere());
    EXPECT_TRUE(resumed.of(0).alreadyThere());
    // The image the pause stopped goes on from the server's copy.
    if (quint64(partial) < resumed.of(1).size) {
        EXPECT_GE(resumed.of(1).startingPosition, quint64(partial));
    }
    EXPECT_EQ(resumed.of(1).startingPosition + resumed.of(1).sent, resumed.of(1).size);
    expectLanded(server());
    const QString text = Transcript::instance()->text();
    if (server() == Server::FtpTls || server() == Server::Vsftpd) {
        EXPECT_TRUE(text.contains(myCURLSMBS::kProtected().arg(shown()))) << text.toStdString();
    }

    // The host key, recorded on first use, as OpenSSH writes it.
    QByteArray knownHosts;
    if (server() == Server::SFTP) {
        const QString entry = QStringLiteral("[%1]:%2")
                                  .arg(spelling() == Spelling::Name ? ipv6Name() : QStringLiteral("::1"))
                                  .arg(s.port());
        knownHosts = testsupport::readFile(s.knownHostsFile);
        EXPECT_EQ(openSshFinds(s.knownHostsFile, entry), entry.toUtf8() + ' ' + labKey() + '\n') << knownHosts.toStdString();
        EXPECT_FALSE(knownHosts.contains("[[")) << knownHosts.toStdString();
    }

    // Cancelled, the order's folder goes from the server.
    const QStringList own = {QStringLiteral("Order-2024-05-01.txt"), images[0].uploadName, images[1].uploadName};
    const OrderRemoval removal = OrderDeletion::RemoveFromServer(s, folderName, own, [] { return false; });
    EXPECT_EQ(removal.outcome, OrderRemoval::Removed) << removal.reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(landed(server())));
    // libcurl's connection knew the key: nothing more was recorded.
    if (server() == Server::SFTP) {
        EXPECT_EQ(testsupport::readFile(s.knownHostsFile), knownHosts);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, IPv6Test,
    ::testing::Combine(::testing::Values(Spelling::Bare, Spelling::Bracketed, Spelling::WithPort, Spelling::Name),
                       ::testing::Values(Server::PassiveFTP, Server::ActiveFTP, Server::FtpTls, Server::Vsftpd,
                                         Server::SFTP)),
    [](const ::testing::TestParamInfo<std::tuple<Spelling, Server>> &info) {
        return spellingName(std::get<0>(info.param)) + '_' + rowName(std::get<1>(info.param));
    });

// The previous version named a server given as "[::1]" "[[::1]]:port" in
// the known hosts, a line OpenSSH never matches. Such a line is read as the
// name it meant: the key recorded there stays the host's (another key is
// refused, not trusted anew), and the file is mended so that OpenSSH finds
// the line too.
class IPv6HostKeyTest : public IPv6Fixture {
protected:
    void SetUp() override
    {
        IPv6Fixture::SetUp();
        if (IsSkipped())
            return;
        startWithoutKnownHosts();
    }
};

TEST_F(IPv6HostKeyTest, ALineWrittenWithTheAddressInBracketsTwiceStillHoldsTheKeyAndIsMended)
{
    TransferSettings s = spelled(Server::SFTP, Spelling::Bracketed);
    const QString entry = QStringLiteral("[::1]:%1").arg(s.port());
    const QByteArray otherKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIO1Kp8f4RPaHkdV8aM5FO0u2R5Lz0LF2a8G0r5jJgWgX";
    const QByteArray wrong = QStringLiteral("[[::1]]:%1 ").arg(s.port()).toUtf8();
    ASSERT_FALSE(labKey().isEmpty());

    // Another key under the wrong name: refused, on both roads.
    ASSERT_TRUE(testsupport::writeFile(s.knownHostsFile, wrong + otherKey + '\n'));
    const RunResult refused = upload(request(s, order({1000})));
    EXPECT_EQ(refused.outcome, UploadOutcome::Failed);
    EXPECT_EQ(refused.reason, myCURLSMBS::kHostKeyChanged().arg("[::1]"));
    {
        myCURLSMBS session(s);
        session.setOptionDirListOnly(true);
        session.setOptionURL(session.UploadFolderURL());
        EXPECT_EQ(session.Perform(), 60) << session.ErrorText().toStdString();
        EXPECT_TRUE(session.HostKeyChanged());
    }

    // The lab's key under it: known, not recorded again.
    ASSERT_TRUE(testsupport::writeFile(s.knownHostsFile, "other.example " + otherKey + '\n' + wrong + labKey() + '\n'));
    Transcript::instance()->clear();
    ASSERT_EQ(upload(request(s, order({1000}))).outcome, UploadOutcome::Succeeded);
    EXPECT_TRUE(Transcript::instance()->text().contains("The host key matches the recorded one"));
    EXPECT_FALSE(Transcript::instance()->text().contains("The host key is recorded on first use"));

    // Mended when the program next reads its settings.
    ASSERT_TRUE(KnownHosts::Seed());
    EXPECT_EQ(testsupport::readFile(s.knownHostsFile),
              "other.example " + otherKey + '\n' + entry.toUtf8() + ' ' + labKey() + '\n');
    EXPECT_EQ(openSshFinds(s.knownHostsFile, entry), entry.toUtf8() + ' ' + labKey() + '\n');
}

} // namespace
