// Requests to the lab's web server: the server configuration, the price
// list and the IP-address page.
//
// A page address is the caller's text: an optional scheme and "://" (ignored:
// the scheme never chooses between secure and plain), the host with an
// optional ":port", then the path ("/" when none follows the host).
//
// Every request goes over HTTPS first, with certificate and host-name
// verification against the installation's CA bundle (InstallConfig::caBundle)
// or, when it names none, the system's CAs. An answer counts only with HTTP
// status 200; a request that makes no progress for 10 seconds ends as no
// answer. When the secure answer fails or is not well-formed XML, the same
// page is asked for once more over plain HTTP, but only when the
// installation allows it (InstallConfig::allowPlainHttp) and the caller does
// not forbid it (the server configuration never comes from a plain answer).
// The plain request goes to the host and port of the address; for the lab's
// own host (InstallConfig::labHost) to InstallConfig::plainHost.
//
// Each request and its answer (status and size, never the page) are written
// to the server transcript.
//
// Nothing here blocks the GUI thread. WebRequest and FetchPage run on the
// calling thread's event loop; the *OnWorker forms block a worker thread on a
// local event loop and refuse to run on the GUI thread. Each thread that
// makes requests gets its own QNetworkAccessManager.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Whether a failed or non-XML secure answer may be retried over plain HTTP.
enum class PlainHttp {
    ByInstallation,  // when InstallConfig::allowPlainHttp is set
    Never,           // never (the server configuration)
};

struct WebAnswer {
    QByteArray body;         // the page; empty when no answer arrived
    bool answered = false;   // a status-200 answer arrived
    bool plain = false;      // it came from the plain HTTP request
    int requests = 0;        // requests made (1 or 2)
    QString error;           // developer detail of the last failure
    QString text() const { return QString::fromUtf8(body); }
};

// The secure and the plain address of a page address.
struct PageAddress {
    QUrl secure;
    QUrl plain;
    static PageAddress fromText(const QString &address);
};

// One fetch of a page, secure first and plain as above. Create it on a
// thread that runs an event loop, connect finished, then call start();
// finished is emitted exactly once (also after abort()).
class WebRequest : public QObject {
    Q_OBJECT
public:
    WebRequest(const QString &address, PlainHttp plain, QObject *parent = nullptr);
    ~WebRequest() override;

    void start();
    void abort();
    bool isRunning() const { return m_reply != nullptr; }

    // Whether bytes form one well-formed XML document.
    static bool isWellFormedXml(const QByteArray &bytes);

    // Drops the calling thread's open connections, so that the next request
    // negotiates TLS afresh (after the installation's trust has changed).
    static void clearConnectionCache();

    // For other requests to the lab's servers (the new-version download):
    // the calling thread's network manager, and a GET request for url made
    // the way every request here is made (the installation's TLS trust for
    // https, the transfer time-out, no downgrading redirect, no cache).
    static QNetworkAccessManager *networkManager();
    static QNetworkRequest newRequest(const QUrl &url);

    // Tests only: the time-out without progress (default 10 000 ms).
    static void setTransferTimeoutForTesting(int milliseconds);
    static int transferTimeout();

signals:
    void finished(const WebAnswer &answer);

private:
    void send(const QUrl &url);
    void replyFinished();
    void finish();

    PageAddress m_address;
    PlainHttp m_plainHttp;
    QNetworkReply *m_reply = nullptr;
    bool m_onPlain = false;
    bool m_done = false;
    WebAnswer m_answer;
    WebAnswer m_secureAnswer;
};

namespace GlobalMethods {

// Fetches the page on the calling thread's event loop and calls done once,
// in context's thread, with the answer (not at all when context is destroyed
// first, which also aborts the request).
void FetchPage(const QString &address, PlainHttp plain, QObject *context,
               std::function<void(const WebAnswer &answer)> done);

// The page's text (UTF-8 as received), "" when no answer arrived; plain
// HTTP as the installation allows. Asynchronous, as FetchPage.
void DoHTTPsocket(const QString &url, QObject *context,
                  std::function<void(const QString &text)> done);

// Worker threads only: the same, blocking this thread until the answer is
// in (a local event loop). On the GUI thread they do nothing and return an
// empty answer.
WebAnswer FetchPageOnWorker(const QString &address, PlainHttp plain);
QString DoHTTPsocketOnWorker(const QString &url);

// The IP address that the lab's page reports: the one line between
// "<body>\n" and "\n</body>" of the first body, trimmed; "" when the page
// has no such line.
QString IPAddressFromPage(const QString &page);

// The deciphered address of the lab's IP-address page (the preference
// "IPaddressURL"; a missing key is created empty). GUI thread.
QString IPAddressPageURL();

// The caller's public IP address as the lab's page reports it, "" when there
// is none; never fails. No request is made when the page address is empty.
// GUI thread, asynchronous: done is called once, later, in context's thread.
void GetIPAddress(QObject *context, std::function<void(const QString &address)> done);
// Worker threads: given the page address (IPAddressPageURL(), read on the
// GUI thread when the worker was started), blocks until the answer is in.
QString GetIPAddressOnWorker(const QString &pageAddress);

} // namespace GlobalMethods
