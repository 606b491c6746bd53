#include "labdata/webrequest.h"

#include "app/core/installconfig.h"
#include "app/core/prefkeys.h"
#include "app/core/transcript.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <QXmlStreamReader>

#include <atomic>
#include <utility>

Q_LOGGING_CATEGORY(lcWeb, "lumbrel.labdata.web")

namespace {

std::atomic<int> transferTimeoutMs{10000};

bool onGuiThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QThreadStorage<QNetworkAccessManager *> &managers()
{
    static QThreadStorage<QNetworkAccessManager *> perThread;
    return perThread;
}

// Replies of requests that went before their answer: aborted and left for
// deletion. One may still hold the manager's connection thread, which waits
// for this thread to take a signal the reply was sent when its TLS was up
// (a blocking one); deleting the reply releases it. Per thread, as the
// replies are.
thread_local QList<QPointer<QNetworkReply>> t_abandoned;

// Deletes the abandoned replies that are still there, before the manager
// drops its connection thread: otherwise it waits 5 s for that thread, gives
// up and leaves it running past the application object.
void dropAbandonedReplies()
{
    const QList<QPointer<QNetworkReply>> replies = std::exchange(t_abandoned, {});
    for (const QPointer<QNetworkReply> &reply : replies)
        delete reply.data();
}

// A reply that ended before any answer came (given up, timed out, or
// failed) can leave the connection it waited on in the manager, still
// waiting for the server: one that took the connection and never answered
// its TLS. The manager would put the next request to that server on it,
// to wait in its turn for nothing. Such a connection is dropped with all
// the thread's connections (the only way the manager offers) as soon as no
// other request of this thread is under way.
thread_local bool t_dropWhenIdle = false;

void dropConnectionsIfIdle()
{
    if (!t_dropWhenIdle || !managers().hasLocalData() || !managers().localData())
        return;
    const QList<QNetworkReply *> replies = managers().localData()->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning() && !t_abandoned.contains(reply))
            return; // the drop waits for the end of that request
    }
    t_dropWhenIdle = false;
    WebRequest::clearConnectionCache();
}

// Looks for the chance of a drop asked for once the reply's own signals
// are over; ask: the reply ended unanswered.
void dropConnectionsWhenIdle(QNetworkReply *reply, bool ask)
{
    t_dropWhenIdle = t_dropWhenIdle || ask;
    if (t_dropWhenIdle)
        QMetaObject::invokeMethod(reply->manager(), &dropConnectionsIfIdle, Qt::QueuedConnection);
}

// Whether the reply ended before the server had answered anything.
bool endedUnanswered(QNetworkReply *reply)
{
    return reply->error() != QNetworkReply::NoError
           && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

QString serverOf(const QUrl &url)
{
    return url.port() < 0 ? url.host() : url.host() + u':' + QString::number(url.port());
}

} // namespace

// One manager per thread that makes requests; each is deleted when its
// thread ends. The GUI thread's goes when the event loop ends: closing its
// TLS connections needs the application object, which is gone by the time
// the thread's storage is cleaned up.
QNetworkAccessManager *WebRequest::networkManager()
{
    if (!managers().hasLocalData() || !managers().localData()) {
        managers().setLocalData(new QNetworkAccessManager);
        if (onGuiThread()) {
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             managers().localData(), [] {
                                 dropAbandonedReplies();
                                 managers().setLocalData(nullptr);
                             },
                             Qt::SingleShotConnection);
        }
    }
    return managers().localData();
}

QNetworkRequest WebRequest::newRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    if (url.scheme() == QLatin1String("https")) {
        QString problem;
        request.setSslConfiguration(InstallConfig::tlsConfiguration(&problem));
        if (!problem.isEmpty())
            qCWarning(lcWeb) << problem;
    }
    return request;
}

PageAddress PageAddress::fromText(const QString &address)
{
    QString rest = address.trimmed();
    const qsizetype scheme = rest.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    const qsizetype slash = rest.indexOf(u'/');
    const QString host = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);

    PageAddress page;
    if (host.isEmpty())
        return page;  // both invalid: no request can be made
    page.secure = QUrl(QStringLiteral("https://") + host + path, QUrl::TolerantMode);

    // The lab's own host has its plain server where the installation says;
    // any other host is asked on the port of the address (80 without one).
    const InstallConfig &config = InstallConfig::current();
    QString plainHost = host;
    if (!config.labHost.isEmpty() && host.compare(config.labHost, Qt::CaseInsensitive) == 0
        && !config.plainHost.isEmpty())
        plainHost = config.plainHost;
    page.plain = QUrl(QStringLiteral("http://") + plainHost + path, QUrl::TolerantMode);
    return page;
}

QString WebAnswer::failure() const
{
    return server.isEmpty() ? reason : server + QStringLiteral(": ") + reason;
}

WebRequest::WebRequest(const QString &address, PlainHttp plain, QObject *parent)
    : WebRequest(address, plain, WebLimits{}, parent)
{
}

WebRequest::WebRequest(const QString &address, PlainHttp plain, const WebLimits &limits, QObject *parent)
    : QObject(parent), m_address(PageAddress::fromText(address)), m_plainHttp(plain), m_limits(limits)
{
}

WebRequest::~WebRequest()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        dropConnectionsWhenIdle(m_reply, endedUnanswered(m_reply));
        m_reply->deleteLater();
        t_abandoned.removeAll(nullptr);
        t_abandoned.append(m_reply);
    }
}

void WebRequest::clearConnectionCache()
{
    dropAbandonedReplies();
    networkManager()->clearConnectionCache();
}

void WebRequest::setTransferTimeoutForTesting(int milliseconds) { transferTimeoutMs = milliseconds; }
int WebRequest::transferTimeout() { return transferTimeoutMs; }

bool WebRequest::isWellFormedXml(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            root = true;
    }
    return root && !xml.hasError();
}

void WebRequest::start()
{
    if (m_reply || m_done || m_answer.requests > 0)
        return;
    if (!m_address.secure.isValid()) {
        m_answer.error = QStringLiteral("no host in the page address");
        m_answer.reason = kNoHost();
        QMetaObject::invokeMethod(this, &WebRequest::finish, Qt::QueuedConnection);
        return;
    }
    // Not on a connection that an earlier request left waiting for nothing.
    dropConnectionsIfIdle();
    if (m_limits.deadlineMs > 0) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, &WebRequest::deadlinePassed);
        m_deadline->start(m_limits.deadlineMs);
    }
    send(m_address.secure);
}

void WebRequest::abort()
{
    if (m_reply) {
        m_aborted = true;
        m_reply->abort();  // replyFinished follows, as no answer
    }
}

void WebRequest::deadlinePassed()
{
    m_deadlinePassed = true;
    if (m_reply)
        m_reply->abort();  // replyFinished follows, as no answer
}

void WebRequest::send(const QUrl &url)
{
    ++m_answer.requests;
    // The server transcript shows every request and its answer (never the
    // page itself, nor a user name or query that an address might carry).
    Transcript::instance()->append(
        QStringLiteral("> GET %1\n").arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    m_answer.server = serverOf(url);
    m_body.clear();
    m_sslErrors.clear();
    m_reply = networkManager()->get(newRequest(url));
    // The body is taken as it arrives, so that a cap can stop it early.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &WebRequest::checkLength);
    connect(m_reply, &QIODevice::readyRead, this, [this] { takeBytes(m_reply); });
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        for (const QSslError &e : errors)
            m_sslErrors << e.errorString();
    });
    connect(m_reply, &QNetworkReply::finished, this, &WebRequest::replyFinished);
}

void WebRequest::checkLength()
{
    const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    if (length.isValid() && length.toLongLong() > m_limits.maxBytes) {
        m_tooLarge = true;
        m_reply->abort();  // replyFinished follows, as no answer
    }
}

void WebRequest::takeBytes(QNetworkReply *reply)
{
    if (!reply || m_tooLarge)
        return;
    m_body += reply->read(m_limits.maxBytes + 1 - m_body.size());
    if (m_body.size() > m_limits.maxBytes) {
        m_tooLarge = true;
        m_body.clear();
        if (reply->isRunning())
            reply->abort();  // replyFinished follows, as no answer
    }
}

QString WebRequest::reasonFor(QNetworkReply *reply, int status) const
{
    if (m_tooLarge)
        return kTooLarge().arg(m_limits.maxBytes / (1 << 20));
    if (m_deadlinePassed)
        return kDeadlinePassed().arg(m_limits.deadlineMs / 1000);
    const QNetworkReply::NetworkError error = reply->error();
    if (!m_sslErrors.isEmpty() || error == QNetworkReply::SslHandshakeFailedError)
        return kCertificateRefused().arg(m_sslErrors.isEmpty() ? reply->errorString() : m_sslErrors.join(QStringLiteral("; ")));
    if (status > 0 && status != 200)
        return kStatus().arg(status);
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return kConnectionRefused();
    case QNetworkReply::HostNotFoundError:
        return kHostNotFound();
    case QNetworkReply::RemoteHostClosedError:
        return kConnectionClosed();
    case QNetworkReply::TimeoutError:
        return kStalled().arg(transferTimeoutMs / 1000);
    case QNetworkReply::OperationCanceledError:
        // Not by abort() nor by the deadline: the transfer time-out.
        if (!m_aborted)
            return kStalled().arg(transferTimeoutMs / 1000);
        break;
    default:
        break;
    }
    return reply->errorString();
}

void WebRequest::replyFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    dropConnectionsWhenIdle(reply, endedUnanswered(reply));

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!m_tooLarge && reply->error() == QNetworkReply::NoError)
        takeBytes(reply);
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200 && !m_tooLarge;
    const QByteArray body = ok ? m_body : QByteArray();
    m_body.clear();
    const QString where = reply->url().toDisplayString(QUrl::RemoveUserInfo);
    Transcript::instance()->append(
        ok ? QStringLiteral("< HTTP %1, %2 bytes\n").arg(status).arg(body.size())
           : QStringLiteral("< no answer (%1)\n")
                 .arg(status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString()));
    QString reason;
    if (!ok) {
        reason = reasonFor(reply, status);
        m_answer.error = QStringLiteral("%1: HTTP status %2, %3").arg(where).arg(status).arg(reason);
        qCDebug(lcWeb) << "no answer from" << m_answer.error;
    }
    m_tooLarge = false;

    if (m_onPlain) {
        if (ok) {
            m_answer.body = body;
            m_answer.answered = true;
            m_answer.plain = true;
            m_answer.status = status;
            m_answer.reason.clear();
        } else if (m_secureAnswer.answered) {
            // The plain server failed: the secure answer is still an answer.
            m_answer.body = m_secureAnswer.body;
            m_answer.answered = true;
            m_answer.server = m_secureAnswer.server;
            m_answer.status = m_secureAnswer.status;
            m_answer.reason.clear();
        } else {
            // Neither answered: the secure request's reason is the one that
            // counts (the plain one is only a fall-back).
            m_answer.server = m_secureAnswer.server;
            m_answer.status = m_secureAnswer.status;
            m_answer.reason = m_secureAnswer.reason;
        }
        finish();
        return;
    }

    m_answer.body = body;
    m_answer.answered = ok;
    m_answer.status = status;
    m_answer.reason = reason;
    if (ok && isWellFormedXml(body)) {
        finish();
        return;
    }
    const bool plainAllowed = m_plainHttp == PlainHttp::ByInstallation
                              && InstallConfig::current().allowPlainHttp
                              && m_address.plain.isValid() && !m_deadlinePassed && !m_aborted;
    if (!plainAllowed) {
        finish();  // a non-XML secure answer is passed on; callers judge it
        return;
    }
    m_secureAnswer = m_answer;
    m_answer.body.clear();
    m_answer.answered = false;
    m_onPlain = true;
    send(m_address.plain);
}

void WebRequest::finish()
{
    if (m_done)
        return;
    m_done = true;
    if (m_deadline)
        m_deadline->stop();
    emit finished(m_answer);
}

namespace GlobalMethods {

void FetchPage(const QString &address, PlainHttp plain, QObject *context,
               std::function<void(const WebAnswer &answer)> done, const WebLimits &limits)
{
    // The request belongs to the context: destroying the context aborts it.
    auto *request = new WebRequest(address, plain, limits, context);
    QObject::connect(request, &WebRequest::finished, context,
                     [request, done = std::move(done)](const WebAnswer &answer) {
                         request->deleteLater();
                         done(answer);
                     });
    request->start();
}

void DoHTTPsocket(const QString &url, QObject *context,
                  std::function<void(const QString &text)> done)
{
    FetchPage(url, PlainHttp::ByInstallation, context,
              [done = std::move(done)](const WebAnswer &answer) { done(answer.text()); });
}

WebAnswer FetchPageOnWorker(const QString &address, PlainHttp plain)
{
    if (onGuiThread()) {
        qCWarning(lcWeb) << "a blocking web request was refused on the GUI thread";
        WebAnswer none;
        none.error = QStringLiteral("blocking request on the GUI thread");
        return none;
    }
    WebAnswer result;
    QEventLoop loop;
    WebRequest request(address, plain);
    QObject::connect(&request, &WebRequest::finished, &loop, [&](const WebAnswer &answer) {
        result = answer;
        loop.quit();
    });
    request.start();
    loop.exec();
    return result;
}

QString DoHTTPsocketOnWorker(const QString &url)
{
    return FetchPageOnWorker(url, PlainHttp::ByInstallation).text();
}

QString IPAddressFromPage(const QString &page)
{
    static const QRegularExpression body(QStringLiteral("<body>\n(.*)\n</body>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = body.match(page);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QString IPAddressPageURL()
{
    return Prefs::value(PrefKeys::IPaddressURL);
}

void GetIPAddress(QObject *context, std::function<void(const QString &address)> done)
{
    const QString page = IPAddressPageURL();
    if (page.isEmpty()) {
        QMetaObject::invokeMethod(context, [done = std::move(done)] { done(QString()); },
                                  Qt::QueuedConnection);
        return;
    }
    WebLimits limits;
    limits.deadlineMs = kIPAddressDeadlineMs;
    limits.maxBytes = kIPAddressMaxBytes;
    FetchPage(page, PlainHttp::ByInstallation, context,
              [done = std::move(done)](const WebAnswer &answer) { done(IPAddressFromPage(answer.text())); }, limits);
}

QString GetIPAddressOnWorker(const QString &pageAddress)
{
    if (pageAddress.isEmpty())
        return QString();
    return IPAddressFromPage(DoHTTPsocketOnWorker(pageAddress));
}

} // namespace GlobalMethods
