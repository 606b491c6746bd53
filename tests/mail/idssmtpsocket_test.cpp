// The SMTP client against the local lab: the lab's mail server with each
// login, and the lab's misbehaving servers for the failures.
#include "mail/idssmtpsocket.h"

#include "app/core/appstate.h"
#include "app/core/installconfig.h"
#include "app/core/prefkeys.h"
#include "app/core/transcript.h"
#include "mail/confirmationmessage.h"
#include "mail/smtpauth.h"
#include "settings/plist.h"
#include "settings/plistdict.h"

#include "mailtestsupport.h"

#include <gtest/gtest.h>
#include <loopbackservers.h>
#include <testsupport.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {

// The lab's address as the tests set it: the confirmation comes from it and also goes to it, ahead
// of the customer.
const QString kLab = QStringLiteral("orders@localhost");

// What one mail ended with.
struct Outcome {
    // A count and not a flag, so that a second finished() for the same mail shows up.
    int emitted = 0;
    bool success = false;
    QString reason;
    qint64 elapsedMs = 0;
    // Counted apart from finished(), because the server's acceptance of the mail and the end of
    // the dialogue are two events.
    int mailSent = 0;             // MailSent() signals
    // Stays false when MailSent() never came, so it says something only together with mailSent.
    bool quitBeforeMailSent = false; // a QUIT in the transcript when it came
    bool mayHaveArrived = false;  // as the client said once it had ended
};

// Sets up what a client reads before it sends: the installation's configuration, the preferences
// with server and login, and the customer's profile. send() runs one mail to its end, storedMail()
// then looks up what the server received, and the transcript shows the dialogue between the two.
// Configuration and transcript are shared by the whole process, so SetUp and TearDown put them
// back.
class MailLabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the lab the test is skipped here. TearDown still runs then, with data and state
        // empty, which its resets allow.
        lab = testsupport::Lab::find();
        if (!lab)
            GTEST_SKIP() << "the local lab is not running";
        QString error;
        ASSERT_TRUE(InstallConfig::load(lab->configFile(), &config, &error)) << error.toStdString();
        InstallConfig::set(config);
        // The temporary data comes before the application state and goes after it, here as in
        // TearDown.
        data = std::make_unique<testsupport::TempAppData>();
        state = std::make_unique<AppState>();
        state->setLumbrelPreferences(std::make_unique<plist>());
        // useServer() reads user and password from this object and writes to the preferences of
        // state, so both have to be in place before it is called.
        smtp = lab->server("smtp");
        useServer(smtp.value("port").toInt());
        Prefs::setValue(prefs(), PrefKeys::Email, kLab);
        customer = uniqueCustomer();
        setProfile(QStringLiteral("Zoë"), QStringLiteral("Ångström"), customer);
        // The transcript outlives a test; lines left from an earlier one would satisfy or break
        // the searches in it.
        Transcript::instance()->clear();
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp.
        state.reset();
        data.reset();
        InstallConfig::set(InstallConfig{});
    }

    // Belongs to state and is valid only as long as state is.
    plistDict *prefs() const { return state->LumbrelPreferences()->root(); }

    // Points the preferences at a port on localhost with the lab's own login. A null password
    // means the lab's; an empty one that is not null is stored as it is.
    void useServer(int port, const QString &password = QString())
    {
        Prefs::setValue(prefs(), PrefKeys::smtpServer, QStringLiteral("localhost"));
        Prefs::setValue(prefs(), PrefKeys::smtpPort, QString::number(port));
        Prefs::setValue(prefs(), PrefKeys::smtpUserID, smtp.value("user").toString());
        Prefs::setValue(prefs(), PrefKeys::smtpUserPassword,
                        password.isNull() ? smtp.value("password").toString() : password);
    }
    // The lab lists one port for each behaviour. A name it does not list gives port 0.
    void useTrouble(const char *behaviour)
    {
        useServer(lab->server("smtp_trouble").value(QLatin1String(behaviour)).toInt());
    }

    // Writes the customer's contact data. The separately stored ProfileEmail is removed first, so
    // that the address given here is not left standing beside an older one.
    void setProfile(const QString &first, const QString &last, const QString &email)
    {
        Prefs::remove(prefs(), PrefKeys::ProfileEmail);
        plistDict *profile = Prefs::child(prefs(), PrefKeys::CustomerContactInfo);
        profile->SetString(QStringLiteral("First Name"), first);
        profile->SetString(QStringLiteral("Last Name"), last);
        profile->SetString(QStringLiteral("Company (if applicable)"), QStringLiteral("Studio"));
        profile->SetString(QStringLiteral("E-Mail"), email);
    }

    // An address no other test uses, so the test finds its own mail; tag
    // tells apart the mails of one test.
    static QString uniqueCustomer(const QString &tag = QString())
    {
        // The running test's own name goes into the address, together with a token of the run.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        QString name = QString::fromUtf8(info->test_suite_name()) + QString::fromUtf8(info->name());
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
        // right() keeps the end of the name, where the instances of one parameterized test differ.
        // Tag and name share 48 characters: the tag "v6-1-" takes 5 and leaves 43.
        return QStringLiteral("%1%2-%3@example.org").arg(tag, name.right(48 - tag.size())).arg(testsupport::runToken());
    }

    // Sends the confirmation and waits for its end; the client is gone when
    // this returns, so a second finished() would have been counted.
    Outcome send(const QString &runSheet, int replyTimeoutMs = idsSMTPSocket::kDefaultReplyTimeoutMs)
    {
        // Declared outside the client's block because the handlers write to it by reference, and a
        // client may still emit finished() while it is being destroyed.
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        {
            idsSMTPSocket client(QStringLiteral("ZoeStudio2024-05-01-42"), runSheet);
            client.setReplyTimeout(replyTimeoutMs);
            QObject::connect(&client, &idsSMTPSocket::finished, [&](bool success, const QString &reason) {
                ++outcome.emitted;
                outcome.success = success;
                outcome.reason = reason;
            });
            // The transcript has to be read at the moment of the signal: once the mail has ended,
            // its QUIT is there in any case.
            QObject::connect(&client, &idsSMTPSocket::MailSent, [&] {
                ++outcome.mailSent;
                outcome.quitBeforeMailSent = Transcript::instance()->text().contains("QUIT");
            });
            client.SendMessage();
            // A caller may rely on finished() coming later from the event loop, even where the
            // settings are refused at once.
            EXPECT_EQ(outcome.emitted, 0) << "finished() inside SendMessage";
            EXPECT_FALSE(client.Success());
            // EXPECT and not ASSERT, as ASSERT can only leave a function that returns nothing.
            EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.emitted > 0; }, 90000)) << "no finished()";
            outcome.elapsedMs = clock.elapsed();
            EXPECT_EQ(client.Success(), outcome.success);
            // Asked while the client still exists and after its end, since the answer can change
            // during the dialogue.
            outcome.mayHaveArrived = client.mayHaveArrived();
            QCoreApplication::processEvents();
        }
        // A second round after the client's destruction gives anything still queued the chance to
        // be counted before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(outcome.emitted, 1);
        return outcome;
    }

    // The envelope and bytes the lab's mail server stored for this test's
    // customer, if it stored any.
    struct Stored {
        // The server's record of the dialogue, such as sender, recipients, login and the name
        // given in EHLO.
        QJsonObject envelope;
        // The raw bytes, still encoded, with CR LF line ends.
        QByteArray message;
    };
    // Finds a mail by its recipient, as the folder also holds the mails of other tests and runs.
    // The first match by file name is returned, so a test that sends several mails needs a
    // customer for each.
    std::optional<Stored> storedMail() const
    {
        const QDir folder(smtp.value("maildir").toString());
        for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QJsonObject envelope = QJsonDocument::fromJson(testsupport::readFile(folder.filePath(name))).object();
            if (envelope.value("rcpt_tos").toArray().contains(customer)) {
                // The message lies beside its envelope under the same name with the other ending.
                QString eml = name;
                eml.replace(QStringLiteral(".json"), QStringLiteral(".eml"));
                return Stored{envelope, testsupport::readFile(folder.filePath(eml))};
            }
        }
        // Also the expected result where a test wants no mail to have been stored.
        return std::nullopt;
    }

    // The text ends with a line end, so the last entry is empty.
    static QStringList transcriptLines() { return Transcript::instance()->text().split(u'\n'); }

    std::optional<testsupport::Lab> lab;
    // As loaded from the lab. A test that needs another configuration changes a copy and sets
    // that.
    InstallConfig config;
    QJsonObject smtp;
    // The key by which storedMail() finds the mail; set it anew together with the profile.
    QString customer;
    // Declared before state, so that it is destroyed after it even without TearDown.
    std::unique_ptr<testsupport::TempAppData> data;
    std::unique_ptr<AppState> state;
};

// A run sheet with what a mail can lose on its way: text outside ASCII, a
// line of a lone period, line ends of all kinds, and one very long line.
QString runSheetToSend()
{
    // The 200 names are joined without a line end and make one line of more than 3,000 characters.
    QString files;
    for (int i = 0; i < 200; ++i)
        files += QStringLiteral("| Größe_%1.jpg ").arg(i);
    return QStringLiteral("PO/Job Number:  77\nGrüße — 10×15 „matt“\r\n.\r\n..two\rUSER name\n\n") + files;
}

// A reason's text up to the system's part (%2), for the server localhost.
QString startOf(const QString &reason) { return reason.left(reason.indexOf(QLatin1String("%2"))).arg("localhost"); }

// Whether the client sent an AUTH command.
bool sentAuth()
{
    // The anchor at the line start tells the client's command from a server's offer such as "250
    // AUTH PLAIN LOGIN", which holds the same word.
    return Transcript::instance()->text().contains(
        QRegularExpression(QStringLiteral("^AUTH "), QRegularExpression::MultilineOption));
}

// The body as the server should have stored it, decoded and with every line end as CR LF. The run
// sheet ends without a line end; the two CR LFs at the end are added on its way from the client to
// the stored mail.
QString expectedBody()
{
    return QStringLiteral("This is an automated message sent by Lumbrel.  Zoë Ångström has uploaded an order.  "
                          "Please attend to it with all speed.  The name of the order folder is  "
                          "ZoeStudio2024-05-01-42.\r\n\r\n\r\n\r\n")
        + ConfirmationMessage::withCrLf(runSheetToSend()) + QStringLiteral("\r\n\r\n");
}

} // namespace

// Takes the login mechanism as its parameter and the lab setup from MailLabTest.
class MailLoginTest : public MailLabTest, public ::testing::WithParamInterface<const char *> {};

// Follows one mail through everything that can be seen of it: the result the client reports, the
// envelope and the bytes on the server, and the transcript.
TEST_P(MailLoginTest, ConfirmationReachesTheLabAndTheCustomerOverStartTls)
{
    const QString mechanism = QLatin1String(GetParam());
    // Each mechanism has its own port at the lab. That the client really used it is shown further
    // down by the AUTH line.
    useServer(smtp.value("mechanism_ports").toObject().value(mechanism).toInt());

    const Outcome outcome = send(runSheetToSend());
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.reason.isEmpty());

    const std::optional<Stored> stored = storedMail();
    ASSERT_TRUE(stored) << "no mail for " << customer.toStdString();
    EXPECT_EQ(stored->envelope.value("mail_from").toString(), kLab);
    // Order counts: the lab first, then the customer.
    EXPECT_EQ(stored->envelope.value("rcpt_tos").toArray(), QJsonArray({kLab, customer}));
    EXPECT_EQ(stored->envelope.value("login").toString(), smtp.value("user").toString());

    const QByteArray message = stored->message;
    const qsizetype blank = message.indexOf("\r\n\r\n");
    // Ends the test here if there is no blank line, as the head and body below are cut at this
    // position.
    ASSERT_GT(blank, 0);
    // Splitting at LF leaves the CR on each line, hence the "\r" in the expected lines.
    const QList<QByteArray> head = message.left(blank + 2).split('\n');
    const QList<QByteArray> expectedHead = {"From: orders@localhost\r",
                                            "Subject: Lumbrel Order Confirmation\r",
                                            "To: orders@localhost\r",
                                            "CC: " + customer.toLatin1() + '\r',
                                            "X-Mailer:  Lumbrel Order Confirmation\r"};
    // Only the first five lines are compared in order. Date and Message-ID differ with each mail,
    // so of the rest just the two lines about the encoding are looked for.
    EXPECT_EQ(head.mid(0, 5), expectedHead);
    EXPECT_TRUE(head.contains("Content-Type: text/plain; charset=UTF-8\r"));
    EXPECT_TRUE(head.contains("Content-Transfer-Encoding: quoted-printable\r"));
    // The run sheet's lone period and its "..two" must come back unchanged: periods doubled for
    // the transfer are single again in the stored mail.
    EXPECT_EQ(QString::fromUtf8(mailtest::decodeQuotedPrintable(message.mid(blank + 4))), expectedBody());

    // The transcript: STARTTLS before the login, the login lines masked.
    const QStringList lines = transcriptLines();
    // indexOf() compares whole lines and gives -1 for a missing one, so the two assertions prove
    // presence as well as order.
    const qsizetype startTls = lines.indexOf(QStringLiteral("STARTTLS"));
    const qsizetype auth = lines.indexOf(QStringLiteral("AUTH ") + mechanism);
    ASSERT_GE(startTls, 0);
    ASSERT_GT(auth, startTls);
    int masked = 0;
    qsizetype i = auth + 1;
    // Walks from the AUTH line to the 235 with which the server accepts the login. What does not
    // begin with three digits and a blank or hyphen is the client's, and must be masked.
    for (; i < lines.size() && !lines[i].startsWith(QStringLiteral("235")); ++i) {
        if (!lines[i].contains(QRegularExpression(QStringLiteral("^[0-9]{3}[ -]")))) {
            EXPECT_EQ(lines[i], QString("******"));
            ++masked;
        }
    }
    // The loop also ends at the last line, so this tells a login that was accepted from one that
    // was never answered.
    EXPECT_LT(i, lines.size()) << "no 235";
    // LOGIN sends user name and password on a line each; CRAM-MD5 and PLAIN send a single line.
    EXPECT_EQ(masked, mechanism == u"LOGIN" ? 2 : 1);
    const QString text = Transcript::instance()->text();
    // The whole transcript is searched, not only the login lines, for the password and for the
    // user name in the form loginLine() gives it.
    EXPECT_FALSE(text.contains(smtp.value("password").toString()));
    EXPECT_FALSE(text.contains(QString::fromLatin1(SmtpAuth::loginLine(smtp.value("user").toString()))));
    for (const QString &line : {idsSMTPSocket::kSuccessfulLogin(), QStringLiteral("MAIL FROM:<orders@localhost>"),
                                QStringLiteral("RCPT TO:<orders@localhost>"), QStringLiteral("RCPT TO:<") + customer + u'>',
                                QStringLiteral("DATA"), idsSMTPSocket::kSendingEmail(), idsSMTPSocket::kSuccess(),
                                QStringLiteral("QUIT")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
}

// One instance for each mechanism; the strings must match the lab's port list and the name in the
// AUTH line.
INSTANTIATE_TEST_SUITE_P(Mechanisms, MailLoginTest, ::testing::Values("CRAM-MD5", "LOGIN", "PLAIN"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // A test's name may not hold a hyphen, so CRAM-MD5 becomes CRAMMD5.
                             return QString::fromLatin1(info.param).remove(u'-').toStdString();
                         });

// EHLO names this machine, never the server it talks to.
TEST(EhloNameTest, NamesTheClientByItsQualifiedNameOrElseItsAddress)
{
    const QHostAddress v4(QStringLiteral("192.0.2.7"));
    const QHostAddress v6(QStringLiteral("2001:db8::5"));
    struct Case {
        const char *host, *domain;
        QHostAddress local;
        const char *expected;
    } cases[] = {
        {"desk.studio.example", "", v4, "desk.studio.example"},
        {"desk", "studio.example", v4, "desk.studio.example"},
        {"desk.studio.example.", "", v4, "desk.studio.example"},
        {"Bücherstube.example", "", v4, "xn--bcherstube-9db.example"},
        {"desk", "", v4, "[192.0.2.7]"},
        {"", "", v4, "[192.0.2.7]"},
        {"localhost", "", v4, "[192.0.2.7]"},
        {"localhost.localdomain", "", v4, "[192.0.2.7]"},
        {"desk", "localdomain", v4, "[192.0.2.7]"},
        {"desk_1.example", "", v4, "[192.0.2.7]"},
        {"10.1.2.3", "", v4, "[192.0.2.7]"},
        {"desk", "", QHostAddress(QStringLiteral("::ffff:127.0.0.1")), "[127.0.0.1]"},
        {"desk", "", v6, "[IPv6:2001:db8::5]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsSMTPSocket::ehloName(QString::fromUtf8(c.host), QString::fromUtf8(c.domain), c.local), QByteArray(c.expected))
            << c.host << " / " << c.domain;
}

// The lab's mail server on ::1, in each spelling a lab may give it (with
// its port in the address and smtpPort empty, too): the mail goes over
// STARTTLS to ::1, whose certificate names it, and EHLO names this machine
// by its IPv6 address literal where it has no qualified name.
TEST_F(MailLabTest, AMailServerOnTheIPv6LoopbackIsReachedInEachSpelling)
{
    const QJsonObject ipv6 = lab->json.value("ipv6").toObject();
    if (ipv6.isEmpty())
        GTEST_SKIP() << "the machine has no IPv6 loopback address (::1)";
    const QString port = QString::number(smtp.value("port").toInt());
    // The third spelling carries the port inside the address and leaves smtpPort empty, so the
    // mail arrives only if the port is taken from there.
    QList<std::pair<QString, QString>> spellings = {
        {QStringLiteral("::1"), port}, {QStringLiteral("[::1]"), port}, {QStringLiteral("[::1]:") + port, QString()}};
    // A host name for ::1 is tried only where the lab has one.
    const QString name = ipv6.value("name").toString();
    if (!name.isEmpty())
        spellings.append({name, port});
    int n = 0;
    for (const auto &[server, portText] : spellings) {
        SCOPED_TRACE(server.toStdString() + " / " + portText.toStdString());
        Prefs::setValue(prefs(), PrefKeys::smtpServer, server);
        Prefs::setValue(prefs(), PrefKeys::smtpPort, portText);
        // Each round gets its own customer, v6-1-, v6-2- and so on; otherwise storedMail() could
        // return the mail of an earlier round and hide a failure.
        customer = uniqueCustomer(QStringLiteral("v6-%1-").arg(++n));
        setProfile(QStringLiteral("Zoë"), QStringLiteral("Ångström"), customer);
        // Without this, the STARTTLS of the first round would satisfy the check in every later
        // one.
        Transcript::instance()->clear();
        const Outcome outcome = send(QStringLiteral("PO/Job Number:  6\n"));
        ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
        const std::optional<Stored> stored = storedMail();
        ASSERT_TRUE(stored);
        // The server's view of the client's address: it shows that the connection really went over
        // IPv6.
        EXPECT_EQ(stored->envelope.value("peer").toArray().first().toString(), QStringLiteral("::1"));
        const QByteArray helo = stored->envelope.value("helo").toString().toLatin1();
        EXPECT_EQ(helo, idsSMTPSocket::ehloName(QHostInfo::localHostName(), QHostInfo::localDomainName(),
                                                QHostAddress(QHostAddress::LocalHostIPv6)));
        // Only where the machine has no qualified name does EHLO carry an address, and then it has
        // to be this one.
        if (helo.startsWith('[')) {
            EXPECT_EQ(helo, QByteArray("[IPv6:::1]"));
        }
        EXPECT_TRUE(transcriptLines().contains(QStringLiteral("STARTTLS")));
    }
}

TEST_F(MailLabTest, EhloNamesTheClientNotTheServer)
{
    const Outcome outcome = send(QStringLiteral("PO/Job Number:  3\n"));
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    const std::optional<Stored> stored = storedMail();
    ASSERT_TRUE(stored);
    const QString helo = stored->envelope.value("helo").toString();
    // The machine's name differs, but the result of ehloName() could not show by itself that the
    // server's name was not used.
    EXPECT_NE(helo, QStringLiteral("localhost"));
    EXPECT_EQ(helo.toLatin1(), idsSMTPSocket::ehloName(QHostInfo::localHostName(), QHostInfo::localDomainName(),
                                                      QHostAddress(QHostAddress::LocalHost)));
    const QStringList lines = transcriptLines();
    // What the server said before encryption no longer counts after STARTTLS, so the client has to
    // introduce itself again.
    EXPECT_EQ(lines.count(QStringLiteral("EHLO ") + helo), 2) << "before and after STARTTLS";
}

// Port 465 is TLS from the first byte: no STARTTLS, one EHLO, the login
// over the encrypted connection, the certificate checked for the address.
TEST_F(MailLabTest, Port465SpeaksTlsFromTheFirstByte)
{
    const QJsonObject implicit = smtp.value("implicit_tls").toObject();
    if (implicit.isEmpty())
        GTEST_SKIP() << "the lab has no mail server on port 465 (it runs without root)";
    // The preference below holds 465 as fixed text, so the lab's server must really be on that
    // port.
    ASSERT_EQ(implicit.value("port").toInt(), 465);
    // Only server and port are replaced; user name and password stay as SetUp stored them.
    Prefs::setValue(prefs(), PrefKeys::smtpServer, implicit.value("host").toString());
    Prefs::setValue(prefs(), PrefKeys::smtpPort, QStringLiteral("465"));

    const Outcome outcome = send(QStringLiteral("PO/Job Number:  465\n"));
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    const std::optional<Stored> stored = storedMail();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->envelope.value("login").toString(), smtp.value("user").toString());
    const QStringList lines = transcriptLines();
    EXPECT_FALSE(lines.contains(QStringLiteral("STARTTLS")));
    // A single EHLO, because there is no switch to encryption in the middle after which it would
    // be repeated.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^EHLO "))).size(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("AUTH CRAM-MD5")));
}

// Uses the port from SetUp, which is not tied to one mechanism, so the choice is the client's.
TEST_F(MailLabTest, TheMainPortLogsInWithCramMd5)
{
    const Outcome outcome = send(QStringLiteral("PO/Job Number:  1\n"));
    ASSERT_TRUE(outcome.success) << outcome.reason.toStdString();
    EXPECT_TRUE(transcriptLines().contains(QStringLiteral("AUTH CRAM-MD5")));
    EXPECT_TRUE(storedMail());
}

TEST_F(MailLabTest, SettingsChangedAfterTheStartChangeNothingOfTheMailUnderWay)
{
    int emitted = 0;
    bool success = false;
    // Not through send(), because the settings have to change between SendMessage() and the first
    // turn of the event loop.
    idsSMTPSocket client(QStringLiteral("Folder"), QStringLiteral("PO/Job Number:  1\n"));
    QObject::connect(&client, &idsSMTPSocket::finished, [&](bool ok, const QString &) {
        ++emitted;
        success = ok;
    });
    client.SendMessage();
    // Each change would show if the client read it late: the password as a failed login, the
    // addresses as other recipients in the envelope.
    Prefs::setValue(prefs(), PrefKeys::smtpUserPassword, QStringLiteral("wrong"));
    Prefs::setValue(prefs(), PrefKeys::Email, QStringLiteral("elsewhere@example.org"));
    setProfile(QStringLiteral("Other"), QStringLiteral("Name"), QStringLiteral("other@example.org"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return emitted > 0; }, 60000));
    EXPECT_TRUE(success);
    const std::optional<Stored> stored = storedMail();
    ASSERT_TRUE(stored);
    // The recipients are those in force when SendMessage() was called.
    EXPECT_EQ(stored->envelope.value("rcpt_tos").toArray(), QJsonArray({kLab, customer}));
}

TEST_F(MailLabTest, AWrongPasswordFailsWithTheServersReplyAndQuits)
{
    // LOGIN sends the password on a line of its own, so the refusal answers that line while the
    // reason still names the command AUTH LOGIN.
    useServer(smtp.value("mechanism_ports").toObject().value("LOGIN").toInt(), QStringLiteral("wrong"));
    const Outcome outcome = send(QStringLiteral("PO/Job Number:  1\n"));
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.reason, idsSMTPSocket::kUnexpectedReply().arg(
                                  "localhost", "AUTH LOGIN", "535 5.7.8 Authentication credentials invalid"));
    const QStringList lines = transcriptLines();
    // Looks up the reason as a whole line; its neighbours show the order: the server's reply, what
    // the client made of it, then a proper QUIT.
    const qsizetype reason = lines.indexOf(outcome.reason);
    ASSERT_GE(reason, 0);
    EXPECT_EQ(lines.value(reason - 1), QString("535 5.7.8 Authentication credentials invalid"));
    EXPECT_EQ(lines.value(reason + 1), QString("QUIT"));
    EXPECT_FALSE(storedMail());
}

// Each misbehaving server of the lab, and how the mail ends with it.
struct Trouble {
    // The lab's key for the port, and also the test's name.
    const char *behaviour;
    bool success;
    // A function, so that the text is built when the test runs and not when the parameters are
    // registered.
    QString (*reason)();
    bool reasonStartsOnly = false; // the system's part follows
    // The message went out and was never answered: the server may have it.
    bool mayHaveArrived = false;
};
// Lets a failure name the behaviour; without it the test library would print the bytes of the
// struct.
void PrintTo(const Trouble &trouble, std::ostream *os) { *os << trouble.behaviour; }

// Runs the same checks against each server in the table below.
class MailTroubleTest : public MailLabTest, public ::testing::WithParamInterface<Trouble> {};

// Five seconds, which the expected time-out reasons repeat as .arg(5): change both together.
constexpr int kShortTimeoutMs = 5000;

// One set of checks for good and bad ends, steered by the parameter: result, reason, the
// MailSent() signal, whether the mail may have arrived, and the time taken.
TEST_P(MailTroubleTest, EndsWithAReasonAndNeverHangs)
{
    useTrouble(GetParam().behaviour);
    const Outcome outcome = send(QStringLiteral("PO/Job Number:  1\n"), kShortTimeoutMs);
    EXPECT_EQ(outcome.success, GetParam().success) << outcome.reason.toStdString();
    // A mail the server took says so before its QUIT.
    EXPECT_EQ(outcome.mailSent, GetParam().success ? 1 : 0);
    // True only for a message that went out whole without an answer; a refusal earlier in the
    // dialogue or an accepted mail leaves it false.
    EXPECT_EQ(outcome.mayHaveArrived, GetParam().mayHaveArrived);
    EXPECT_FALSE(outcome.quitBeforeMailSent);
    const QString reason = GetParam().reason();
    // The end of such a reason is the system's wording and differs between machines.
    if (GetParam().reasonStartsOnly) {
        EXPECT_TRUE(outcome.reason.startsWith(reason)) << outcome.reason.toStdString();
    } else {
        EXPECT_EQ(outcome.reason, reason);
    }
    // A successful mail has no reason, so there is nothing to look for in the transcript.
    if (!outcome.success) {
        EXPECT_TRUE(Transcript::instance()->text().contains(outcome.reason + u'\n'));
    }
    // One reply time-out at most, and the time the dialogue takes.
    EXPECT_LT(outcome.elapsedMs, kShortTimeoutMs + 20000);
}

// The rows run roughly along the dialogue: no greeting, trouble around EHLO and STARTTLS, the
// certificate, the time after the data, and the QUIT. The two rows for after the data have to
// write out the false for reasonStartsOnly to reach the member behind it.
INSTANTIATE_TEST_SUITE_P(
    Lab, MailTroubleTest,
    ::testing::Values(
        Trouble{"silent", false, [] { return idsSMTPSocket::kTimedOut().arg("localhost").arg(5); }},
        Trouble{"close", false, [] { return idsSMTPSocket::kClosed().arg("localhost"); }},
        Trouble{"out_of_turn", false,
                [] { return idsSMTPSocket::kOutOfTurn().arg("localhost", "250 localhost a reply nobody asked for"); }},
        Trouble{"wrong_code", false,
                [] { return idsSMTPSocket::kUnexpectedReply().arg("localhost", "EHLO", "354 Start mail input"); }},
        Trouble{"no_starttls", false, [] { return idsSMTPSocket::kNoStartTls().arg("localhost"); }},
        Trouble{"wrong_name", false, [] { return startOf(idsSMTPSocket::kCertificateRefused()); }, true},
        Trouble{"stall_after_data", false, [] { return idsSMTPSocket::kTimedOut().arg("localhost").arg(5); }, false,
                true},
        Trouble{"close_after_data", false, [] { return idsSMTPSocket::kClosed().arg("localhost"); }, false, true},
        // The message was accepted: a QUIT without answer changes nothing.
        Trouble{"no_quit_reply", true, [] { return QString(); }},
        Trouble{"stall_at_quit", true, [] { return QString(); }},
        // Replies in pieces of a few bytes are replies all the same.
        Trouble{"trickle", true, [] { return QString(); }}),
    [](const ::testing::TestParamInfo<Trouble> &info) { return std::string(info.param.behaviour); });

TEST_F(MailLabTest, NoLoginGoesOutWithoutStartTls)
{
    // This server offers a login but no STARTTLS, the case in which a client could send the
    // password unencrypted.
    useTrouble("no_starttls");
    send(QStringLiteral("PO/Job Number:  1\n"), kShortTimeoutMs);
    // Proves that a login was on offer; without that, the missing AUTH would show nothing.
    EXPECT_TRUE(Transcript::instance()->text().contains(QStringLiteral("250 AUTH PLAIN LOGIN")));
    EXPECT_FALSE(sentAuth());
}

TEST_F(MailLabTest, ACertificateOfAnUntrustedAuthorityIsRefused)
{
    // A copy, so that config stays as loaded; TearDown replaces what is set here.
    InstallConfig systemCas = config;
    systemCas.caBundle.clear(); // the system's CAs do not know the lab's
    InstallConfig::set(systemCas);
    const Outcome outcome = send(QStringLiteral("PO/Job Number:  1\n"), kShortTimeoutMs);
    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(outcome.reason.startsWith(startOf(idsSMTPSocket::kCertificateRefused())))
        << outcome.reason.toStdString();
    // The certificate is judged before the login, so neither user name nor password has gone out.
    EXPECT_FALSE(sentAuth());
}

TEST_F(MailLabTest, AServerThatCannotBeReachedFailsTheMail)
{
    const int port = testsupport::closedPort();
    // Port 0 means that no closed port was found.
    ASSERT_NE(port, 0);
    useServer(port);
    const Outcome outcome = send(QStringLiteral("PO/Job Number:  1\n"), kShortTimeoutMs);
    EXPECT_FALSE(outcome.success);
    // Only the part before the system's own error text is fixed.
    EXPECT_TRUE(outcome.reason.startsWith(startOf(idsSMTPSocket::kConnectionFailed())))
        << outcome.reason.toStdString();
}

// Deletes the client after the message went out and before any answer: its destruction has to end
// the mail as cancelled, with one finished().
TEST_F(MailLabTest, AClientDeletedMidDialogueEndsItOnceAndSaysSo)
{
    useTrouble("stall_after_data");
    // Both outlive the client, whose last finished() comes from its destruction at the end of the
    // block.
    int emitted = 0;
    QString reason;
    {
        idsSMTPSocket client(QStringLiteral("Folder"), QStringLiteral("Run sheet"));
        QObject::connect(&client, &idsSMTPSocket::finished, [&](bool success, const QString &why) {
            ++emitted;
            reason = why;
            EXPECT_FALSE(success);
        });
        client.SendMessage();
        // The message is out; the server will never answer it.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return Transcript::instance()->text().contains(idsSMTPSocket::kSendingEmail()); }, 30000));
    }
    // Would deliver a second finished() if one had been queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(reason, idsSMTPSocket::kCancelled().arg("localhost"));
    // The reason is followed by QUIT and nothing else, so even a cancelled dialogue is closed in
    // the transcript.
    EXPECT_TRUE(Transcript::instance()->text().endsWith(reason + QStringLiteral("\nQUIT\n")));
}

// A receiver that records the mail on another thread holds the QUIT from
// within MailSent: the dialogue stands still, taken and unfinished, until
// the receiver lets it go; then the QUIT goes out and the mail ends, once,
// taken. A client deleted while it holds ends as taken, and says QUIT.
TEST_F(MailLabTest, AHeldQuitWaitsForItsReleaseAndTheMailEndsOnlyThen)
{
    // The two ways in which a held QUIT can end: by releaseQuit(), or by the client's destruction
    // at the end of the inner block.
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "deleted while held");
        Transcript::instance()->clear();
        int emitted = 0;
        bool success = false;
        {
            idsSMTPSocket client(QStringLiteral("Folder"), QStringLiteral("Run sheet"));
            QObject::connect(&client, &idsSMTPSocket::finished, [&](bool ok, const QString &) {
                ++emitted;
                success = ok;
            });
            // The hold must be placed inside the handler: once MailSent() returns without it, the
            // client goes on to its QUIT.
            QObject::connect(&client, &idsSMTPSocket::MailSent, [&client] { client.holdQuit(); });
            client.SendMessage();
            ASSERT_TRUE(QTest::qWaitFor(
                [] { return Transcript::instance()->text().contains(idsSMTPSocket::kSuccess()); }, 60000));
            // What the event loop has for the client meanwhile changes nothing.
            QCoreApplication::processEvents();
            // Success() is already true here although finished() has not come: the server took the
            // mail, and only the end of the dialogue is pending.
            EXPECT_TRUE(client.Success());
            EXPECT_EQ(emitted, 0) << "the mail ended while its QUIT was held";
            EXPECT_FALSE(transcriptLines().contains(QStringLiteral("QUIT")));
            if (released) {
                // The end comes through the event loop, so it is waited for and not expected
                // inside the call.
                client.releaseQuit();
                ASSERT_TRUE(QTest::qWaitFor([&] { return emitted > 0; }, 60000));
                EXPECT_TRUE(transcriptLines().contains(QStringLiteral("QUIT")));
            }
        }
        QCoreApplication::processEvents();
        // The same three results hold for both ways, since the mail was accepted before the QUIT
        // was held.
        EXPECT_EQ(emitted, 1);
        EXPECT_TRUE(success);
        EXPECT_TRUE(transcriptLines().contains(QStringLiteral("QUIT")));
    }
    // Both rounds send to the same customer, so this shows that at least one of the mails was
    // stored.
    EXPECT_TRUE(storedMail());
}

// Settings that cannot make a mail end it before any connection.
struct BadSetting {
    // Becomes the name of the test, so it holds letters only.
    const char *name;
    const char *server;
    // Text, as in the preferences, so that something other than a number can be tried.
    const char *port;
    const char *lab;
    const char *customer;
    // Gives the full expected reason, built when the test runs.
    QString (*reason)();
};
// Names the case in a failure.
void PrintTo(const BadSetting &bad, std::ostream *os) { *os << bad.name; }

// Starts from the working settings of MailLabTest and replaces them with those of its parameter.
class MailSettingsCheckTest : public MailLabTest, public ::testing::WithParamInterface<BadSetting> {};

TEST_P(MailSettingsCheckTest, FailsTheMailWithAClearReasonAndConnectsNowhere)
{
    const BadSetting &bad = GetParam();
    // All four settings are written in each case, though just one of them is wrong, so that the
    // reason can come from that one alone.
    Prefs::setValue(prefs(), PrefKeys::smtpServer, QString::fromUtf8(bad.server));
    Prefs::setValue(prefs(), PrefKeys::smtpPort, QString::fromUtf8(bad.port));
    Prefs::setValue(prefs(), PrefKeys::Email, QString::fromUtf8(bad.lab));
    setProfile(QStringLiteral("Jane"), QStringLiteral("Doe"), QString::fromUtf8(bad.customer));
    const Outcome outcome = send(QStringLiteral("PO/Job Number:  1\n"));
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.reason, bad.reason());
    // The transcript holds the reason and nothing else: not even a QUIT, as no dialogue had begun.
    EXPECT_EQ(Transcript::instance()->text(), outcome.reason + u'\n') << "nothing was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Lab, MailSettingsCheckTest,
    ::testing::Values(
        BadSetting{"NoServer", "", "25", "orders@localhost", "jane@example.org",
                   [] { return idsSMTPSocket::kNoServer(); }},
        BadSetting{"ServerWithALineBreak", "localhost\r\nRSET", "25", "orders@localhost", "jane@example.org",
                   [] { return idsSMTPSocket::kBadServer().arg("localhost??RSET"); }},
        BadSetting{"PortOfLetters", "localhost", "smtp", "orders@localhost", "jane@example.org",
                   [] { return idsSMTPSocket::kBadPort().arg("localhost"); }},
        BadSetting{"PortOutOfRange", "localhost", "70000", "orders@localhost", "jane@example.org",
                   [] { return idsSMTPSocket::kBadPort().arg("localhost"); }},
        BadSetting{"NoLabAddress", "localhost", "25", "", "jane@example.org",
                   [] { return idsSMTPSocket::kBadLabAddress().arg(""); }},
        BadSetting{"TwoLabAddresses", "localhost", "25", "orders@localhost, spy@example.org", "jane@example.org",
                   [] { return idsSMTPSocket::kBadLabAddress().arg("orders@localhost, spy@example.org"); }},
        BadSetting{"CustomerAddressWithACommand", "localhost", "25", "orders@localhost",
                   "jane@example.org\r\nRCPT TO:<spy@example.org>",
                   [] { return idsSMTPSocket::kBadCustomerAddress().arg("jane@example.org??RCPT TO:<spy@example.org>"); }},
        BadSetting{"NoCustomerAddress", "localhost", "25", "orders@localhost", "",
                   [] { return idsSMTPSocket::kBadCustomerAddress().arg(""); }}),
    [](const ::testing::TestParamInfo<BadSetting> &info) { return std::string(info.param.name); });
