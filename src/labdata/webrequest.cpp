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
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadStorage>
#include <QXmlStreamReader>

#include <atomic>

Q_LOGGING_CATEGORY(lcWeb, "lumbrel.labdata.web")

namespace {

std::atomic<int> transferTimeoutMs{10000};

bool onGuiThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// One manager per thread that makes requests; each is deleted when its
// thread ends (the GUI thread's when the application object goes).
QNetworkAccessManager *WebRequest::networkManager()
{
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager);
    return managers.localData();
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

WebRequest::WebRequest(const QString &address, PlainHttp plain, QObject *parent)
    : QObject(parent), m_address(PageAddress::fromText(address)), m_plainHttp(plain)
{
}

WebRequest::~WebRequest()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void WebRequest::clearConnectionCache() { networkManager()->clearConnectionCache(); }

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
    if (m_reply || m_done)
        return;
    if (!m_address.secure.isValid()) {
        m_answer.error = QStringLiteral("no host in the page address");
        QMetaObject::invokeMethod(this, &WebRequest::finish, Qt::QueuedConnection);
        return;
    }
    send(m_address.secure);
}

void WebRequest::abort()
{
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
    m_reply = networkManager()->get(newRequest(url));
    connect(m_reply, &QNetworkReply::finished, this, &WebRequest::replyFinished);
}

void WebRequest::replyFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    const QString where = reply->url().toDisplayString(QUrl::RemoveUserInfo);
    Transcript::instance()->append(
        ok ? QStringLiteral("< HTTP %1, %2 bytes\n").arg(status).arg(body.size())
           : QStringLiteral("< no answer (%1)\n")
                 .arg(status ? QStringLiteral("HTTP %1").arg(status) : reply->errorString()));
    if (!ok) {
        m_answer.error = QStringLiteral("%1: HTTP status %2").arg(where).arg(status);
        if (reply->error() != QNetworkReply::NoError)
            m_answer.error += QStringLiteral(", ") + reply->errorString();
        qCDebug(lcWeb) << "no answer from" << m_answer.error;
    }

    if (m_onPlain) {
        if (ok) {
            m_answer.body = body;
            m_answer.answered = true;
            m_answer.plain = true;
        } else if (m_secureAnswer.answered) {
            // The plain server failed: the secure answer is still an answer.
            m_answer.body = m_secureAnswer.body;
            m_answer.answered = true;
        }
        finish();
        return;
    }

    m_answer.body = body;
    m_answer.answered = ok;
    if (ok && isWellFormedXml(body)) {
        finish();
        return;
    }
    const bool plainAllowed = m_plainHttp == PlainHttp::ByInstallation
                              && InstallConfig::current().allowPlainHttp
                              && m_address.plain.isValid();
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
    emit finished(m_answer);
}

namespace GlobalMethods {

void FetchPage(const QString &address, PlainHttp plain, QObject *context,
               std::function<void(const WebAnswer &answer)> done)
{
    // The request belongs to the context: destroying the context aborts it.
    auto *request = new WebRequest(address, plain, context);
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
    DoHTTPsocket(page, context,
                 [done = std::move(done)](const QString &text) { done(IPAddressFromPage(text)); });
}

QString GetIPAddressOnWorker(const QString &pageAddress)
{
    if (pageAddress.isEmpty())
        return QString();
    return IPAddressFromPage(DoHTTPsocketOnWorker(pageAddress));
}

} // namespace GlobalMethods
