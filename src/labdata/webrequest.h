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
// answer, and so does one that runs past its deadline (WebLimits) or whose
// body grows beyond its size cap (aborted as soon as the cap is passed, or
// at once when the announced length is larger). When the secure answer
// fails or is not well-formed XML, the same
// page is asked for once more over plain HTTP, but only when the
// installation allows it (InstallConfig::allowPlainHttp) and the caller does
// not forbid it (the server configuration never comes from a plain answer).
// The plain request goes to the host and port of the address; for the lab's
// own host (InstallConfig::labHost) to InstallConfig::plainHost.
//
// Each request and its answer (status and size, never the page) are written
// to the server transcript.
//
// A request that ends before the server has answered anything (given up,
// timed out or failed) has the thread's connections dropped once no other
// request of the thread is under way, and before the next one starts: a
// server that took a connection and never answered its TLS would otherwise
// have the manager put the next request on that connection, to wait for
// nothing.
//
// Nothing here blocks the GUI thread. WebRequest and FetchPage run on the
// calling thread's event loop; the *OnWorker forms block a worker thread on a
// local event loop and refuse to run on the GUI thread. Each thread that
// makes requests gets its own QNetworkAccessManager; the GUI thread's goes
// (with its open connections) when the event loop ends, before the
// application object does.
#pragma once

#include "app/core/localized.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

// Whether a failed or non-XML secure answer may be retried over plain HTTP.
enum class PlainHttp {
    ByInstallation,  // when InstallConfig::allowPlainHttp is set
    Never,           // never (the server configuration)
};

// How long a request may take and how much it may bring, both attempts
// (secure and plain) together.
struct WebLimits {
    static constexpr qint64 kDefaultMaxBytes = qint64(32) << 20;
    int deadlineMs = 0;                  // 0: no deadline beyond the transfer time-out
    qint64 maxBytes = kDefaultMaxBytes;  // a larger body is no answer
};

struct WebAnswer {
    QByteArray body;         // the page; empty when no answer arrived
    bool answered = false;   // a status-200 answer arrived
    int status = 0;          // the HTTP status of the answer that counts; 0 when none came
    bool plain = false;      // it came from the plain HTTP request
    int requests = 0;        // requests made (1 or 2)
    QString error;           // developer detail of the last failure
    QString server;          // the host (and port) asked last, as the customer may see it
    QString reason;          // why no answer arrived, in the customer's words; empty when answered
    QString text() const { return QString::fromUtf8(body); }
    // "<server>: <reason>" for a message to the customer.
    QString failure() const;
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
    WebRequest(const QString &address, PlainHttp plain, const WebLimits &limits,
               QObject *parent = nullptr);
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

    // Why no answer came, as WebAnswer::reason says it.
    K_TEXT(WebRequest, kCertificateRefused, "the server's certificate was refused (%1)")
    K_TEXT(WebRequest, kDeadlinePassed, "the server did not answer within %1 seconds")
    K_TEXT(WebRequest, kStalled, "the server sent nothing for %1 seconds")
    K_TEXT(WebRequest, kConnectionRefused, "the server refused the connection")
    K_TEXT(WebRequest, kHostNotFound, "the server's name was not found")
    K_TEXT(WebRequest, kConnectionClosed, "the server closed the connection")
    K_TEXT(WebRequest, kStatus, "the server answered with status %1 instead of the page")
    K_TEXT(WebRequest, kTooLarge, "the answer is larger than %1 MB")
    K_TEXT(WebRequest, kNoHost, "the address names no server")

signals:
    void finished(const WebAnswer &answer);

private:
    void send(const QUrl &url);
    void checkLength();
    void takeBytes(QNetworkReply *reply);
    void replyFinished();
    void deadlinePassed();
    QString reasonFor(QNetworkReply *reply, int status) const;
    void finish();

    PageAddress m_address;
    PlainHttp m_plainHttp;
    WebLimits m_limits;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_deadline = nullptr;
    QByteArray m_body;
    QStringList m_sslErrors;
    bool m_onPlain = false;
    bool m_done = false;
    bool m_deadlinePassed = false;
    bool m_tooLarge = false;
    bool m_aborted = false;
    WebAnswer m_answer;
    WebAnswer m_secureAnswer;
};

namespace GlobalMethods {

// Fetches the page on the calling thread's event loop and calls done once,
// in context's thread, with the answer (not at all when context is destroyed
// first, which also aborts the request).
void FetchPage(const QString &address, PlainHttp plain, QObject *context,
               std::function<void(const WebAnswer &answer)> done, const WebLimits &limits = {});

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

// How long the IP-address page may take in all, and how much it may bring;
// past either the address is "", as when the page fails.
inline constexpr int kIPAddressDeadlineMs = 10000;
inline constexpr qint64 kIPAddressMaxBytes = qint64(1) << 20;

// The caller's public IP address as the lab's page reports it, "" when there
// is none; never fails. No request is made when the page address is empty.
// GUI thread, asynchronous: done is called once, later, in context's thread,
// within kIPAddressDeadlineMs.
void GetIPAddress(QObject *context, std::function<void(const QString &address)> done);
// Worker threads: given the page address (IPAddressPageURL(), read on the
// GUI thread when the worker was started), blocks until the answer is in.
QString GetIPAddressOnWorker(const QString &pageAddress);

} // namespace GlobalMethods
