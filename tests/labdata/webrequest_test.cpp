// Requests to the lab's web server, over the local lab's real HTTPS and HTTP
// servers.
#include "labdata/webrequest.h"

#include "app/core/prefkeys.h"

#include "labfixture.h"
#include "loopbackservers.h"
#include "queued.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

using namespace labtest;

namespace {

WebAnswer fetch(const QString &address, PlainHttp plain = PlainHttp::ByInstallation,
                const WebLimits &limits = {})
{
    QObject context;
    std::optional<WebAnswer> answer;
    GlobalMethods::FetchPage(address, plain, &context,
                             [&](const WebAnswer &a) { answer = a; }, limits);
    const bool arrived = QTest::qWaitFor([&] { return answer.has_value(); }, 30000);
    EXPECT_TRUE(arrived) << "no answer for " << address.toStdString();
    return answer.value_or(WebAnswer{});
}

QByteArray labFile(const QString &path) { return testsupport::readFile(docroot() + path); }

const QString kPrices = QStringLiteral("/Lumbrel/Prices/LumbrelPrices.xml");

} // namespace

class WebRequestTest : public LabTest {};

TEST(PageAddressTest, SchemeHostPortAndPath)
{
    InstallConfig config;
    config.labHost = QStringLiteral("lab.example:8443");
    config.plainHost = QStringLiteral("lab.example:8080");
    InstallConfig::set(config);
    struct Case {
        const char *address, *secure, *plain;
    } cases[] = {
        // The scheme never decides; the host alone asks for "/".
        {"www.example.com/a/b.xml", "https://www.example.com/a/b.xml", "http://www.example.com/a/b.xml"},
        {"http://www.example.com/a", "https://www.example.com/a", "http://www.example.com/a"},
        {"https://www.example.com/a", "https://www.example.com/a", "http://www.example.com/a"},
        {"www.example.com", "https://www.example.com/", "http://www.example.com/"},
        // A port in the address is used by both requests.
        {"www.example.com:8080/x", "https://www.example.com:8080/x", "http://www.example.com:8080/x"},
        // The lab's own host has its plain server where the installation says.
        {"lab.example:8443/Lumbrel/VersionCheck.plist", "https://lab.example:8443/Lumbrel/VersionCheck.plist",
         "http://lab.example:8080/Lumbrel/VersionCheck.plist"},
        {"LAB.example:8443/p", "https://LAB.example:8443/p", "http://lab.example:8080/p"},
        // Percent-encoded text stays encoded.
        {"h.example/Prices/Studio%207/L.xml", "https://h.example/Prices/Studio%207/L.xml",
         "http://h.example/Prices/Studio%207/L.xml"},
    };
    for (const Case &c : cases) {
        const PageAddress page = PageAddress::fromText(QString::fromUtf8(c.address));
        EXPECT_EQ(page.secure.toString(QUrl::FullyEncoded).toLower(), QString::fromUtf8(c.secure).toLower()) << c.address;
        EXPECT_EQ(page.plain.toString(QUrl::FullyEncoded).toLower(), QString::fromUtf8(c.plain).toLower()) << c.address;
    }
    EXPECT_FALSE(PageAddress::fromText(QString()).secure.isValid());
    EXPECT_FALSE(PageAddress::fromText(QStringLiteral("https:///path")).secure.isValid());
    InstallConfig::set(InstallConfig{});
}

TEST(IPAddressPageTest, OneLineBetweenBodyTags)
{
    struct Case {
        const char *page, *address;
    } cases[] = {
        {"<html><body>\n203.0.113.9\n</body></html>", "203.0.113.9"},
        {"<body>\n   203.0.113.9 \t\n</body>", "203.0.113.9"},
        {"<body>203.0.113.9\n</body>", ""},                    // on the line of <body>
        {"<body>\n203.0.113.9\nsecond line\n</body>", ""},     // two lines
        {"<body>\r\n203.0.113.9\r\n</body>", ""},              // CR LF line ends
        {"<body>\n198.51.100.1\n</body><body>\n203.0.113.9\n</body>", "198.51.100.1"},
        {"no body at all", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GlobalMethods::IPAddressFromPage(QString::fromUtf8(c.page)), QString::fromUtf8(c.address))
            << c.page;
}

TEST_F(WebRequestTest, WellFormedXmlOverTlsTakesOneRequest)
{
    for (const QString &scheme : {QString(), QStringLiteral("http://"), QStringLiteral("https://")}) {
        const WebAnswer answer = fetch(scheme + labHost() + kPrices);
        EXPECT_TRUE(answer.answered) << answer.error.toStdString();
        EXPECT_FALSE(answer.plain);
        EXPECT_EQ(answer.requests, 1);
        EXPECT_EQ(answer.body, labFile(kPrices));
    }
}

TEST_F(WebRequestTest, AnswerOtherThanStatus200IsNoAnswer)
{
    const WebAnswer answer = fetch(labHost() + "/Lumbrel/NoSuchList.xml");
    EXPECT_FALSE(answer.answered);
    EXPECT_TRUE(answer.body.isEmpty());  // not the server's HTML error page
    EXPECT_EQ(answer.requests, 1);
    EXPECT_TRUE(answer.error.contains("404")) << answer.error.toStdString();
}

TEST_F(WebRequestTest, NonXmlSecureAnswerStaysSecureUnlessPlainIsAllowed)
{
    // The host alone asks for "/", the lab's HTML index page.
    const QByteArray index = labFile("/index.html");
    WebAnswer answer = fetch(labHost());
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.requests, 1);
    EXPECT_FALSE(answer.plain);
    EXPECT_EQ(answer.body, index);

    config.allowPlainHttp = true;
    apply();
    answer = fetch(labHost());
    EXPECT_EQ(answer.requests, 2);
    EXPECT_TRUE(answer.plain);
    EXPECT_EQ(answer.body, index);  // the plain answer, although not XML either

    // The server configuration never comes from a plain answer.
    answer = fetch(labHost(), PlainHttp::Never);
    EXPECT_EQ(answer.requests, 1);
    EXPECT_FALSE(answer.plain);
}

TEST_F(WebRequestTest, FailedSecureRequestFallsBackOnlyWhenAllowed)
{
    // Nothing listens where the secure server should be; the plain one runs.
    config.labHost = deadHost();
    config.plainHost = QStringLiteral("localhost:%1").arg(lab()->json.value("http_port").toInt());
    apply();
    WebAnswer answer = fetch(config.labHost + kPrices);
    EXPECT_FALSE(answer.answered);
    EXPECT_EQ(answer.requests, 1);

    config.allowPlainHttp = true;
    apply();
    answer = fetch(config.labHost + kPrices);
    EXPECT_TRUE(answer.answered);
    EXPECT_TRUE(answer.plain);
    EXPECT_EQ(answer.requests, 2);
    EXPECT_EQ(answer.body, labFile(kPrices));

    // With both servers unreachable the result is "".
    config.plainHost = deadHost();
    apply();
    answer = fetch(config.labHost + kPrices);
    EXPECT_FALSE(answer.answered);
    EXPECT_EQ(answer.requests, 2);
    EXPECT_TRUE(answer.body.isEmpty());
}

TEST_F(WebRequestTest, CertificateAndHostNameAreVerified)
{
    // Without the lab's CA bundle the system's CAs do not trust the lab.
    config.caBundle.clear();
    apply();
    WebAnswer answer = fetch(labHost() + kPrices);
    EXPECT_FALSE(answer.answered);
    EXPECT_TRUE(answer.body.isEmpty());
    // The reason says so (it was once told as a missing file).
    EXPECT_EQ(answer.server, labHost());
    EXPECT_TRUE(answer.reason.startsWith(WebRequest::kCertificateRefused().section(u'(', 0, 0))) << answer.reason.toStdString();

    // A name of this machine that is not in the lab's certificate.
    config = labConfig();
    apply();
    const QString name = QHostInfo::localHostName();
    const QHostInfo info = QHostInfo::fromName(name);
    if (name.isEmpty() || name == QLatin1String("localhost") || info.addresses().isEmpty()
        || !info.addresses().contains(QHostAddress(QHostAddress::LocalHost)))
        GTEST_SKIP() << "no other name of 127.0.0.1 to try";
    const QString port = labHost().section(u':', 1);
    answer = fetch(name + u':' + port + kPrices);
    EXPECT_FALSE(answer.answered) << "the lab's certificate was accepted for " << name.toStdString();
}

TEST_F(WebRequestTest, ServerThatNeverAnswersTimesOut)
{
    // A server that accepts the connection and then stays silent.
    testsupport::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    WebRequest::setTransferTimeoutForTesting(400);
    QElapsedTimer clock;
    clock.start();
    const WebAnswer answer = fetch(QStringLiteral("localhost:%1/x.xml").arg(silent.port()));
    WebRequest::setTransferTimeoutForTesting(10000);
    EXPECT_FALSE(answer.answered);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(silent.accepted().isEmpty());
}

// A server that sends its headers and then a byte every now and then kept
// a request (and the splash screen) up for minutes; one that never answers
// cost the whole transfer time-out for each attempt.
TEST_F(WebRequestTest, TricklingOrSilentServerEndsAtTheDeadline)
{
    config.allowPlainHttp = true;  // the deadline covers the plain attempt too
    apply();
    WebLimits limits;
    limits.deadlineMs = 1500;
    for (const char *query : {"every=0.3", "delay=600"}) {
        SCOPED_TRACE(query);
        QElapsedTimer clock;
        clock.start();
        const WebAnswer answer = fetch(labHost() + "/_lab/stream?" + query, PlainHttp::ByInstallation, limits);
        EXPECT_FALSE(answer.answered);
        EXPECT_EQ(answer.requests, 1);
        EXPECT_GE(clock.elapsed(), 1400);
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(answer.reason, WebRequest::kDeadlinePassed().arg(1));
        EXPECT_EQ(answer.failure(), labHost() + ": the server did not answer within 1 seconds");
    }
}

// A 100 MB answer in place of a property list took some 500 MB of memory.
TEST_F(WebRequestTest, OversizedAnswerIsAbortedAtTheCap)
{
    WebLimits limits;
    limits.maxBytes = 1 << 20;
    const QString stream = labHost() + "/_lab/stream?bytes=%1";
    // Announced larger: stopped at the headers. Not announced: stopped
    // once the body passes the cap.
    for (const QString &address : {stream.arg(100 << 20), stream.arg(100 << 20) + "&length=no"}) {
        SCOPED_TRACE(address.toStdString());
        QElapsedTimer clock;
        clock.start();
        const WebAnswer answer = fetch(address, PlainHttp::Never, limits);
        EXPECT_FALSE(answer.answered);
        EXPECT_TRUE(answer.body.isEmpty());
        EXPECT_EQ(answer.reason, WebRequest::kTooLarge().arg(1));
        EXPECT_LT(clock.elapsed(), 10000);
    }
    // At the cap it is an answer.
    const WebAnswer whole = fetch(stream.arg(1 << 20), PlainHttp::Never, limits);
    EXPECT_TRUE(whole.answered) << whole.error.toStdString();
    EXPECT_EQ(whole.body.size(), 1 << 20);
}

TEST_F(WebRequestTest, WorkerFormBlocksOnlyAWorker)
{
    // On a worker thread the blocking form answers.
    const QString host = labHost();
    QString page, ip, none = QStringLiteral("unset");
    std::unique_ptr<QThread> worker(QThread::create([&] {
        page = GlobalMethods::DoHTTPsocketOnWorker(host + kPrices);
        ip = GlobalMethods::GetIPAddressOnWorker(host + "/Lumbrel/ip.html");
        none = GlobalMethods::GetIPAddressOnWorker(QString());
    }));
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 30000));
    EXPECT_EQ(page.toUtf8(), labFile(kPrices));
    EXPECT_EQ(ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(none, QString());

    // On the GUI thread it refuses at once instead of freezing the window.
    const WebAnswer refused = GlobalMethods::FetchPageOnWorker(labHost() + kPrices, PlainHttp::Never);
    EXPECT_EQ(refused.requests, 0);
    EXPECT_FALSE(refused.answered);
}

TEST_F(WebRequestTest, DestroyingTheContextAbortsTheRequest)
{
    testsupport::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    bool called = false;
    {
        QObject context;
        GlobalMethods::DoHTTPsocket(QStringLiteral("localhost:%1/x").arg(silent.port()), &context,
                                    [&](const QString &) { called = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.accepted().isEmpty(); }, 30000))
            << "the request never reached the server";
    }
    // The request's connection goes with it: the server sees it closed.
    QTcpSocket *line = silent.accepted().constFirst();
    EXPECT_TRUE(QTest::qWaitFor([line] { return line->state() == QAbstractSocket::UnconnectedState; }, 30000))
        << "the connection of the request let go of stayed open";
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_FALSE(called);
}

namespace {

// A web server of the test's own, over TLS with the lab's certificate: it
// takes its first connection and never answers it, not even its TLS, and
// answers every request on a later connection with a small page.
class FirstConnectionUnanswered : public QTcpServer {
public:
    static inline const QByteArray kPage = "<a/>";

    FirstConnectionUnanswered()
    {
        m_tls = QSslConfiguration::defaultConfiguration();
        m_tls.setLocalCertificate(QSslCertificate(testsupport::readFile(lab()->stateDir + "/tls/server.crt")));
        m_tls.setPrivateKey(QSslKey(testsupport::readFile(lab()->stateDir + "/tls/server.key"), QSsl::Ec));
        listen(QHostAddress::LocalHost);
    }
    QString address() const { return QStringLiteral("localhost:%1/page.xml").arg(serverPort()); }
    // The first connection, once it came.
    QTcpSocket *unanswered() const { return m_unanswered; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (!m_unanswered) {
            m_unanswered = new QTcpSocket(this);
            m_unanswered->setSocketDescriptor(descriptor);
            return;
        }
        auto *socket = new QSslSocket(this);
        socket->setSslConfiguration(m_tls);
        socket->setSocketDescriptor(descriptor);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QIODevice::readyRead, this, [socket, request] {
            *request += socket->readAll();
            if (request->contains("\r\n\r\n")) {
                request->clear();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                              + QByteArray::number(kPage.size()) + "\r\n\r\n" + kPage);
            }
        });
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_tls;
    QPointer<QTcpSocket> m_unanswered;
};

} // namespace

// A server that took a connection and never answered its TLS held every
// later request to it: the manager kept that connection after its request
// had ended, however it ended, and put the next request on it, to wait for
// nothing in its turn; the connection stayed open for minutes.
TEST_F(WebRequestTest, AConnectionTheServerNeverAnsweredHoldsNoLaterRequest)
{
    enum class End { ContextGone, TimedOut, Aborted };
    const struct {
        const char *what;
        End end;
    } cases[] = {
        {"its context destroyed", End::ContextGone},
        {"its transfer time-out", End::TimedOut},
        {"aborted", End::Aborted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FirstConnectionUnanswered server;
        ASSERT_TRUE(server.isListening());
        const auto reached = [&server] { return QTest::qWaitFor([&server] { return server.unanswered(); }, 30000); };
        if (c.end == End::ContextGone) {
            QObject context;
            GlobalMethods::FetchPage(server.address(), PlainHttp::Never, &context,
                                     [](const WebAnswer &) { ADD_FAILURE() << "answered after its context went"; });
            ASSERT_TRUE(reached());
        } else if (c.end == End::TimedOut) {
            WebRequest::setTransferTimeoutForTesting(400);
            const WebAnswer first = fetch(server.address(), PlainHttp::Never);
            WebRequest::setTransferTimeoutForTesting(10000);
            EXPECT_FALSE(first.answered);
            ASSERT_NE(server.unanswered(), nullptr);
        } else {
            WebRequest request(server.address(), PlainHttp::Never);
            QSignalSpy ended(&request, &WebRequest::finished);
            request.start();
            ASSERT_TRUE(reached());
            request.abort();
            ASSERT_TRUE(!ended.isEmpty() || ended.wait(30000));
        }
        // The next request gets a connection of its own, and is answered.
        const WebAnswer next = fetch(server.address(), PlainHttp::Never);
        EXPECT_TRUE(next.answered) << next.failure().toStdString();
        EXPECT_EQ(next.body, FirstConnectionUnanswered::kPage);
        // The connection nobody waits for any more is closed.
        QTcpSocket *line = server.unanswered();
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([line] { return line->state() == QAbstractSocket::UnconnectedState; }, 30000))
            << "the unanswered connection stayed open";
    }
}

// A request let go of while the server holds its answer (the splash screen
// closed during its version check): its reply, aborted and left for
// deletion, kept the manager's connection thread waiting on this thread, so
// that dropping the connections waited 5 s and left that thread running
// past the application object (a crash at exit). Dropping them now deletes
// the reply first.
TEST_F(WebRequestTest, ARequestLetGoOfHoldsNothingWhenTheConnectionsAreDropped)
{
    QNetworkAccessManager *manager = WebRequest::networkManager();
    auto *request = new WebRequest(labHost() + QStringLiteral("/stall/answer.html"), PlainHttp::Never);
    request->start();
    QPointer<QNetworkReply> reply;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
        reply = replies.isEmpty() ? nullptr : replies.constFirst();
        return reply && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }, 30000)) << "the stalling page never began";
    delete request;
    ASSERT_FALSE(reply.isNull()) << "deleted at once";
    WebRequest::clearConnectionCache();
    EXPECT_TRUE(reply.isNull()) << "the reply let go of outlived the connections";
}

class IPAddressTest : public LabDataTest {};

TEST_F(IPAddressTest, AddressFromThePageThePreferencesName)
{
    auto ask = [] {
        std::optional<QString> address;
        QObject context;
        GlobalMethods::GetIPAddress(&context, [&](const QString &a) { address = a; });
        EXPECT_FALSE(address.has_value());  // always answered later, never inside the call
        EXPECT_TRUE(QTest::qWaitFor([&] { return address.has_value(); }, 30000));
        return address.value_or("no answer");
    };
    // No page address: no request, and the key is created empty.
    EXPECT_EQ(ask(), QString());
    EXPECT_TRUE(prefs()->Exists("IPaddressURL"));
    EXPECT_EQ(Prefs::storedText(PrefKeys::IPaddressURL), QString());

    Prefs::setValue(PrefKeys::IPaddressURL, labHost() + "/Lumbrel/ip.html");
    EXPECT_EQ(GlobalMethods::IPAddressPageURL(), labHost() + "/Lumbrel/ip.html");
    EXPECT_EQ(ask(), QStringLiteral("127.0.0.1"));

    // A page without the address line, and no answer at all, give "".
    Prefs::setValue(PrefKeys::IPaddressURL, labHost() + "/index.html");
    EXPECT_EQ(ask(), QString());
    Prefs::setValue(PrefKeys::IPaddressURL, deadHost() + "/Lumbrel/ip.html");
    EXPECT_EQ(ask(), QString());
}
