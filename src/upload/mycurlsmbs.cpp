#include "upload/mycurlsmbs.h"

#include "app/core/transcript.h"
#include "upload/knownhosts.h"
#include "upload/runclock.h"
#include "upload/sftpsession.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// A transfer that hears nothing of its server for this long, in the time
// the program ran, gives it up.
constexpr std::chrono::seconds kSilenceLimit{60};

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Each segment of a folder path percent-encoded; the slashes between them
// stay as they are.
QString encodePath(const QString &path)
{
    QStringList segments = path.split(u'/');
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(u'/');
}

const char *text(const QString &s, QByteArray &storage)
{
    storage = s.toUtf8();
    return storage.constData();
}

// The path of an SFTP URL, percent-decoded, as libcurl has it: "/~/..." is
// in the login's home.
QString sftpPath(const QString &url)
{
    const qsizetype scheme = url.indexOf(QStringLiteral("://"));
    const qsizetype slash = scheme < 0 ? -1 : url.indexOf(u'/', scheme + 3);
    if (slash < 0)
        return {};
    return QString::fromUtf8(QByteArray::fromPercentEncoding(url.mid(slash).toUtf8()));
}

QString nameInURL(const QString &url) { return sftpPath(url).section(u'/', -1); }

// FTP over TLS 1.3. libcurl 7.88 keeps the session ticket that an FTP
// server gives the login (a TLS 1.3 server sends its tickets after the
// handshake, read with the login's first reply) in its cache, and offers it
// on the next data connection; but a TLS 1.3 client resumes a session once:
// OpenSSL marks the ticket used (SSL_SESSION_is_resumable turns false), and
// libcurl's cache, which holds one ticket per server, offers nothing usable
// to the data connection after. vsftpd and proftpd refuse a data connection
// that does not reuse the login's session, and proftpd gives an upload's
// data connection no ticket of its own. A server may take the login's
// ticket again (proftpd does): so the ticket is kept here, by OpenSSL's
// callbacks on each connection's context (CURLOPT_SSL_CTX_FUNCTION; libcurl
// makes a context for every connection), and every data connection is
// offered a fresh copy of it. Whether the server resumed each data
// connection is noted: one that did not, a server that takes a ticket once
// only, sends the session back to a login per transfer.
class Tls13Tickets {
public:
    // libcurl's context callback: for a connection about to be made.
    static CURLcode watch(CURL *, void *context, void *self)
    {
        auto *ctx = static_cast<SSL_CTX *>(context);
        if (SSL_CTX_set_ex_data(ctx, index(), self) != 1)
            return CURLE_OK; // no reuse; the server's refusal says so
        SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
        SSL_CTX_sess_set_new_cb(ctx, &Tls13Tickets::newSession);
        SSL_CTX_set_info_callback(ctx, &Tls13Tickets::info);
        return CURLE_OK;
    }
    // Whether libcurl hands this program OpenSSL's contexts.
    static bool available()
    {
        const curl_version_info_data *version = curl_version_info(CURLVERSION_NOW);
        return version && version->ssl_version && std::strncmp(version->ssl_version, "OpenSSL/", 8) == 0;
    }

    // The next handshake is a new login's (its AUTH was answered): its
    // tickets replace the kept one, which was the old login's.
    void loginNext() { m_loginNext = true; }
    // A transfer begins.
    void startTransfer() { m_notResumed = false; }
    // A data connection of this transfer did not resume the login's session.
    bool notResumed() const { return m_notResumed; }
    // The kept ticket ends within `seconds`: the lifetime the server gave
    // it, or OpenSSL's for the session, whichever is shorter.
    bool endsWithin(long seconds) const
    {
        if (!m_ticket)
            return false;
        const SSL_SESSION *t = m_ticket.get();
        const long lifetime = std::min(long(SSL_SESSION_get_ticket_lifetime_hint(t)), long(SSL_SESSION_get_timeout(t)));
        return SSL_SESSION_get_time(t) + lifetime - long(std::time(nullptr)) < seconds;
    }

private:
    static int index()
    {
        static const int i = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return i;
    }
    static Tls13Tickets *of(const SSL *ssl)
    {
        return static_cast<Tls13Tickets *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), index()));
    }
    // A ticket from the server (on the login's connection, or read on a
    // data connection): the newest is kept. 1: this took the session.
    static int newSession(SSL *ssl, SSL_SESSION *session)
    {
        Tls13Tickets *self = of(ssl);
        if (!self || SSL_SESSION_get_protocol_version(session) != TLS1_3_VERSION || !SSL_SESSION_is_resumable(session))
            return 0;
        self->m_ticket.reset(session);
        return 1;
    }
    static void info(const SSL *constSsl, int where, int)
    {
        Tls13Tickets *self = of(constSsl);
        if (!self)
            return;
        SSL *ssl = const_cast<SSL *>(constSsl);
        if (where & SSL_CB_HANDSHAKE_START) {
            self->m_login = std::exchange(self->m_loginNext, false);
            if (self->m_login) {
                self->m_ticket.reset();
            } else if (self->m_ticket) {
                // Before the first message: the copy goes into its ClientHello.
                if (SSL_SESSION *copy = SSL_SESSION_dup(self->m_ticket.get())) {
                    SSL_set_session(ssl, copy);
                    SSL_SESSION_free(copy);
                }
            }
        } else if ((where & SSL_CB_HANDSHAKE_DONE) && !self->m_login && !SSL_session_reused(ssl)) {
            self->m_notResumed = true;
        }
    }

    std::unique_ptr<SSL_SESSION, decltype(&SSL_SESSION_free)> m_ticket{nullptr, SSL_SESSION_free};
    bool m_loginNext = false;
    bool m_login = false; // the handshake under way is a login's
    bool m_notResumed = false;
};

// The path of an FTP reply that quotes one ("\"/a \"\"b\"\" c\" is ..."
// gives /a "b" c); empty where none is quoted.
QString quotedPath(const QByteArray &reply)
{
    if (!reply.startsWith('"'))
        return {};
    QByteArray path;
    for (qsizetype i = 1; i < reply.size(); ++i) {
        if (reply[i] != '"') {
            path += reply[i];
        } else if (i + 1 < reply.size() && reply[i + 1] == '"') {
            path += '"';
            ++i;
        } else {
            return QString::fromUtf8(path);
        }
    }
    return {};
}

} // namespace

// The libcurl easy handle and the lists it refers to, freed together.
struct myCURLSMBS::Handle {
    using List = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

    CURL *curl = nullptr;
    // The session's transfers run on it, one at a time; it keeps the
    // connection between them.
    CURLM *multi = nullptr;
    List quote{nullptr, curl_slist_free_all};
    List postQuote{nullptr, curl_slist_free_all};
    char error[CURL_ERROR_SIZE] = {};
    // Every socket libcurl opened for the session and has not closed yet
    // (FTP: the control connection and the data connection of the moment),
    // with the bytes that stood unread on it when the wait loop last looked.
    // (-1: libcurl watches it itself.)
    std::map<curl_socket_t, int> sockets;
    // Waits of the session's transfers that ended on a timer with a reply
    // come meanwhile on a connection that was quiet before.
    int missedReplies = 0;
    // The last sign of the server in the transfer under way (a reply, bytes
    // moved either way), in the time the program ran: a transfer that hears
    // nothing for kSilenceLimit gives its server up (silent), and the time
    // the program was stopped is not the server's silence. libcurl's own
    // clocks for it (low speed, the server's response) would count it.
    RunClock::time_point heard;
    curl_off_t moved = -1; // the bytes moved either way, as last heard
    bool silent = false;
    void hear() { heard = RunClock::now(); }
    // SFTP over libcurl: the host's entries in the known hosts, read one
    // line at a time before each transfer, and what libcurl reads of them
    // (a file in memory, "/proc/self/fd/N"): only the host's entries that
    // name a key, as plain lines, since libcurl's reader stops at the first
    // line it cannot read, and libcurl asks the server for the key type of
    // the first.
    KnownHosts::HostEntries hostEntries;
    int knownHostsFd = -1;
    bool skippedLinesTold = false;
    // FTP over TLS 1.3: the login's session ticket, offered on each data
    // connection.
    Tls13Tickets tls13;
    // Holds every socket libcurl opens for the session, for a stop from
    // another thread; the last one freed, after the cleanup's closes.
    std::shared_ptr<LineCutter> cutter = std::make_shared<LineCutter>();

    Handle() : curl(curl_easy_init()), multi(curl_multi_init())
    {
        if (!multi && curl) {
            curl_easy_cleanup(curl);
            curl = nullptr;
        }
    }
    ~Handle()
    {
        if (knownHostsFd >= 0)
            ::close(knownHostsFd);
        if (multi)
            curl_multi_cleanup(multi); // closes the kept connection
        if (curl)
            curl_easy_cleanup(curl); // before the lists it points to
    }

    CURLcode transfer();
    // Closes the connections the session keeps: the next transfer logs in
    // on a new one.
    void dropConnections()
    {
        if (multi)
            curl_multi_cleanup(multi);
        multi = curl_multi_init();
    }
    void watchIdleSockets(const fd_set &read, const fd_set &write, const fd_set &error, int highest,
                          std::vector<curl_waitfd> &extra, long &waitMs);
    bool replyCameUnheard(const std::vector<curl_waitfd> &watched);

    static curl_socket_t openSocket(void *handle, curlsocktype, curl_sockaddr *address)
    {
        const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        auto *h = static_cast<Handle *>(handle);
        if (s != CURL_SOCKET_BAD) {
            h->sockets[s] = 0;
            h->openedAt[s] = ++h->opened;
            h->cutter->opened(s);
        }
        return s;
    }
    static int closeSocket(void *handle, curl_socket_t s)
    {
        auto *h = static_cast<Handle *>(handle);
        h->sockets.erase(s);
        h->openedAt.erase(s);
        return h->cutter->close(s);
    }
    // An FTP upload whose data connection broke (a server that stops taking
    // the file, out of room, breaks it off and then says why on the control
    // connection): libcurl gives the control connection up without reading
    // that reply. The control connection is listened to as the failure is
    // told, for a moment, without taking what comes: whether the server
    // still spoke there (it is up and ended the transfer itself), and a
    // reply line that came in the clear, kept as its word (under TLS its
    // words stay unread).
    bool closingSpoke = false;
    QString closingReply;
    // The order the open sockets were opened in: an FTP session's control
    // connection is the oldest (its data connections come and go).
    quint64 opened = 0;
    std::map<curl_socket_t, quint64> openedAt;
    void hearControlConnection()
    {
        if (openedAt.size() < 2)
            return; // no data connection beside it
        const curl_socket_t s = std::min_element(openedAt.cbegin(), openedAt.cend(), [](const auto &a, const auto &b) {
                                    return a.second < b.second;
                                })->first;
        constexpr int kReplyWaitMs = 2000;
        constexpr int kLineWaitMs = 10;
        QByteArray got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{s, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                break;
            char buffer[512];
            const ssize_t n = ::recv(s, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
            if (n <= 0)
                break;
            got = QByteArray(buffer, n);
            if (!std::isdigit(uchar(got[0])) || got.contains('\n'))
                break;
            ::poll(nullptr, 0, kLineWaitMs); // the rest of a line
        }
        const QByteArray line = got.left(got.indexOf('\n')).trimmed();
        if (line.size() >= 4 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) && std::isdigit(uchar(line[2])))
            closingReply = QString::fromUtf8(line);
        // A reply, or under TLS a record of data (content type 23), not an
        // alert that ends the session (21).
        constexpr char kTlsApplicationData = 23;
        closingSpoke = !closingReply.isEmpty() || got.startsWith(kTlsApplicationData);
    }

    static List list(const QStringList &items)
    {
        curl_slist *head = nullptr;
        for (const QString &item : items)
            head = curl_slist_append(head, item.toUtf8().constData());
        return List(head, curl_slist_free_all);
    }
};

void LineCutter::cut()
{
    const std::lock_guard locker(m_lock);
    m_cut = true;
    for (const int s : m_sockets)
        ::shutdown(s, SHUT_RDWR);
}

bool LineCutter::isCut() const
{
    const std::lock_guard locker(m_lock);
    return m_cut;
}

void LineCutter::opened(int s)
{
    const std::lock_guard locker(m_lock);
    m_sockets.insert(s);
    if (m_cut)
        ::shutdown(s, SHUT_RDWR);
}

int LineCutter::close(int s)
{
    const std::lock_guard locker(m_lock);
    m_sockets.erase(s);
    return ::close(s);
}

namespace {

int unreadBytes(curl_socket_t s)
{
    int pending = 0;
    return ::ioctl(s, FIONREAD, &pending) == 0 ? pending : 0;
}

// Whether a quiet socket has ended (its peer closed it, it failed, or it is
// no connection at all, such as active FTP's listening socket): one that
// would wake a wait for ever while nobody reads it.
bool atEnd(curl_socket_t s)
{
    char byte;
    const ssize_t n = ::recv(s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool inSets(curl_socket_t s, const fd_set &read, const fd_set &write, const fd_set &error, int highest)
{
    // A socket beyond what a select set holds: libcurl's poll watches it.
    if (s >= FD_SETSIZE)
        return true;
    return s <= highest && (FD_ISSET(s, &read) || FD_ISSET(s, &write) || FD_ISSET(s, &error));
}

} // namespace

// The session's sockets that libcurl leaves out of its wait are watched as
// well. While an FTP data connection is being set up (its TLS handshake
// included), libcurl waits on the data socket alone, although its next
// commands go on meanwhile on the control connection; servers such as
// vsftpd and proftpd take the data connection only at STOR, so without
// this the reply to SIZE would be heard only at libcurl's next timer.
// A socket with bytes that libcurl left unread in its last round, or one
// that has ended, is not watched (it would wake the wait at once, again and
// again); bytes that came since are a reason to run libcurl again at once.
// A quiet socket that the last wait watched and heard nothing on is quiet
// still (what came since wakes the next wait at once): it is not asked
// again, which would cost two system calls for every piece of a file sent.
void myCURLSMBS::Handle::watchIdleSockets(const fd_set &read, const fd_set &write, const fd_set &error, int highest,
                                          std::vector<curl_waitfd> &extra, long &waitMs)
{
    const std::vector<curl_waitfd> watched = std::move(extra);
    extra.clear();
    for (auto &[s, unread] : sockets) {
        if (inSets(s, read, write, error, highest)) {
            unread = -1;
            continue;
        }
        const bool heardNothing = std::any_of(watched.cbegin(), watched.cend(), [s = s](const curl_waitfd &w) {
            return w.fd == s && w.revents == 0;
        });
        if (unread == 0 && heardNothing) {
            extra.push_back({s, CURL_WAIT_POLLIN, 0});
            continue;
        }
        const int pending = unreadBytes(s);
        if (pending == 0 && atEnd(s)) {
            unread = -1; // nothing more will come on it
            continue;
        }
        if (pending == 0)
            extra.push_back({s, CURL_WAIT_POLLIN, 0});
        else if (pending != unread)
            waitMs = 0;
        unread = pending;
    }
}

// After a wait that ended on its timer: whether a reply stands on a socket
// that was quiet before the wait and that neither libcurl nor the wait
// watched. (One the wait watched may have had its reply the moment the
// wait ended.)
bool myCURLSMBS::Handle::replyCameUnheard(const std::vector<curl_waitfd> &watched)
{
    bool unheard = false;
    for (const auto &[s, unread] : sockets) {
        const bool heard = std::any_of(watched.cbegin(), watched.cend(),
                                       [s = s](const curl_waitfd &w) { return w.fd == s; });
        if (unread == 0 && !heard && unreadBytes(s) > 0)
            unheard = true;
    }
    return unheard;
}

// One transfer of the easy handle, driven to its end on the session's
// multi handle. libcurl sometimes leaves a step with no socket to wait on and
// no timer (over FTP, between the server's EPSV reply and the data
// connection): its own curl_easy_perform then sleeps a whole second in its
// poll. Here such a step is run again at once, then after 1, 2, 4 ... ms;
// otherwise the wait ends when a socket of the session has something, at
// libcurl's next timeout, or after a second at the most, so the progress
// callback (and with it a pause) is heard as before.
CURLcode myCURLSMBS::Handle::transfer()
{
    constexpr long kLongestWaitMs = 1000;
    constexpr long kLongestIdleWaitMs = 64;
    CURLMcode mc = curl_multi_add_handle(multi, curl);
    if (mc != CURLM_OK)
        return mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    int idleRounds = 0;
    int running = 1;
    std::vector<curl_waitfd> extra;
    hear();
    moved = -1;
    silent = false;
    while (mc == CURLM_OK) {
        mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK || running == 0)
            break;
        if (RunClock::now() - heard >= kSilenceLimit) {
            silent = true;
            break;
        }
        long timeoutMs = -1;
        curl_multi_timeout(multi, &timeoutMs);
        fd_set readSet, writeSet, errorSet;
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&errorSet);
        int highest = -1;
        curl_multi_fdset(multi, &readSet, &writeSet, &errorSet, &highest);
        long waitMs = kLongestWaitMs;
        if (highest < 0) {
            // Nothing to wait on (or only sockets a select set cannot hold,
            // which the poll below still watches).
            waitMs = idleRounds == 0 ? 0 : std::min(1L << std::min(idleRounds - 1, 16), kLongestIdleWaitMs);
            ++idleRounds;
        } else {
            idleRounds = 0;
        }
        if (timeoutMs >= 0)
            waitMs = std::min(waitMs, timeoutMs);
        watchIdleSockets(readSet, writeSet, errorSet, highest, extra, waitMs);
        if (waitMs > 0) {
            int events = 0;
            mc = curl_multi_poll(multi, extra.data(), unsigned(extra.size()), int(waitMs), &events);
            if (mc == CURLM_OK && events == 0 && replyCameUnheard(extra))
                ++missedReplies;
        }
    }
    CURLcode rc = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
            rc = message->data.result;
    }
    curl_multi_remove_handle(multi, curl); // a transfer given up: its connection closes
    if (silent) {
        std::snprintf(error, sizeof error, "no answer for %lld seconds", static_cast<long long>(kSilenceLimit.count()));
        rc = CURLE_OPERATION_TIMEDOUT;
    }
    return rc;
}

// libcurl's callbacks, with exactly the signatures libcurl calls.
struct CurlCallbacks {
    static size_t write(char *data, size_t size, size_t count, void *userp)
    {
        auto *self = static_cast<myCURLSMBS *>(userp);
        const size_t bytes = size * count;
        if (self->m_sink)
            return self->m_sink->write(data, qint64(bytes)) == qint64(bytes) ? bytes : 0;
        if (self->m_outputLimit > 0 && self->m_output.size() + qsizetype(bytes) > self->m_outputLimit) {
            self->m_outputTooLarge = true;
            return 0;
        }
        self->m_output.append(data, qsizetype(bytes));
        return bytes;
    }

    static size_t read(char *buffer, size_t size, size_t count, void *userp)
    {
        auto *self = static_cast<myCURLSMBS *>(userp);
        if (!self->m_source)
            return 0;
        const qint64 n = self->m_source->read(buffer, qint64(size * count));
        return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
    }

    // libcurl seeks the local file to where the server's copy ends before it
    // continues an upload. A position past the end of the file means the
    // server holds more than there is here: refused, and noted.
    static int seek(void *userp, curl_off_t offset, int origin)
    {
        auto *self = static_cast<myCURLSMBS *>(userp);
        if (!self->m_source)
            return CURL_SEEKFUNC_CANTSEEK;
        qint64 target = -1;
        switch (origin) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = self->m_source->pos() + offset; break;
        case SEEK_END: target = qint64(self->m_sourceSize) + offset; break;
        default: return CURL_SEEKFUNC_FAIL;
        }
        if (target < 0)
            return CURL_SEEKFUNC_FAIL;
        if (quint64(target) > self->m_sourceSize) {
            self->m_seekBeyondEnd = true;
            return CURL_SEEKFUNC_FAIL;
        }
        if (!self->m_source->seek(target))
            return CURL_SEEKFUNC_FAIL;
        self->m_startingPosition = quint64(target);
        self->m_positionKnown = true;
        return CURL_SEEKFUNC_OK;
    }

    static int progress(void *userp, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
    {
        auto *self = static_cast<myCURLSMBS *>(userp);
        if (self->m_stop && self->m_stop())
            return 1;
        if (dlnow + ulnow != self->m_handle->moved) {
            self->m_handle->moved = dlnow + ulnow;
            self->m_handle->hear();
        }
        // Until libcurl has learnt how much of the file the server holds (it
        // seeks the file there) or sends the first bytes, there is no
        // progress to tell.
        if (self->m_source && (ulnow > 0 || self->m_positionKnown)) {
            self->m_sent = quint64(std::max<curl_off_t>(0, ulnow));
            const quint64 onServer = self->m_startingPosition + self->m_sent;
            const quint64 size = self->m_sourceSize;
            self->m_percent = size ? int(std::lround(100.0 * double(onServer) / double(size))) : 100;
            if (self->m_progress)
                self->m_progress(onServer, size);
        }
        return 0;
    }

    // The dialogue goes to the transcript; data never does.
    static int debug(CURL *, curl_infotype type, char *data, size_t size, void *userp)
    {
        if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
            return 0;
        auto *self = static_cast<myCURLSMBS *>(userp);
        const QByteArray line(data, qsizetype(size));
        if (type == CURLINFO_HEADER_IN)
            self->m_handle->hear();
        self->noteTlsReply(int(type), line);
        // A data connection that broke while the control connection stands.
        if (type == CURLINFO_TEXT && !self->isSFTP() && (line.startsWith("Send failure") || line.startsWith("Recv failure")))
            self->m_handle->hearControlConnection();
        // An FTP server's greeting starts a control connection; its "234"
        // to AUTH means TLS protects it from here on (a failed handshake
        // fails the transfer).
        if (type == CURLINFO_HEADER_IN && line.startsWith("220")) {
            self->m_greeted = true;
            self->m_authSent = false;
            self->m_tlsUp = false;
        } else if (type == CURLINFO_HEADER_OUT && line.startsWith("AUTH ")) {
            self->m_authSent = true;
        } else if (type == CURLINFO_HEADER_IN && line.startsWith("234") && self->m_authSent) {
            self->m_tlsUp = true;
            self->m_handle->tls13.loginNext();
        }
        // The login: FTP's 230, libcurl's word for an SFTP login, or a
        // connection kept from an earlier transfer.
        if ((type == CURLINFO_HEADER_IN && line.startsWith("230"))
            || (type == CURLINFO_TEXT
                && (line.startsWith("Authentication complete") || line.startsWith("Re-using existing connection"))))
            self->m_loggedIn = true;
        // The line's round trip: the time from one final reply ("NNN text")
        // of the server to the next, where a command went between them.
        // libcurl sends that command only once it has read the reply before,
        // so this is never less than a round trip, however late a busy
        // machine runs this callback; a command's own send time would be
        // (the reply may be in before it is noted). Two replies to one
        // command (150, then 226) may come at once.
        if (type == CURLINFO_HEADER_OUT) {
            self->m_commandSinceReply = true;
            self->m_lastCommand = self->mask(QString::fromUtf8(line).trimmed());
        }
        if (type == CURLINFO_HEADER_IN && !self->isSFTP() && line.size() >= 4 && line[3] == ' ') {
            const auto now = std::chrono::steady_clock::now();
            if (self->m_lastReply && self->m_commandSinceReply && !line.startsWith("220")) {
                const double ms = std::chrono::duration<double, std::milli>(now - *self->m_lastReply).count();
                if (self->m_shortestRoundTripMs < 0 || ms < self->m_shortestRoundTripMs)
                    self->m_shortestRoundTripMs = ms;
            }
            self->m_lastReply = now;
            self->m_commandSinceReply = false;
            self->m_lastReplyText = QString::fromUtf8(line).trimmed();
        }
        self->noteRestartReply(int(type), line);
        // The login's folder, as the server tells it after the login (its
        // reply to PWD: the path in quotes, a quote in it doubled).
        if (type == CURLINFO_HEADER_IN && line.startsWith("257 \"") && self->m_lastCommand == u"PWD")
            self->m_entryPath = quotedPath(line.mid(4));
        // A folder made: FTP's 257 to an MKD; over SFTP libcurl makes the
        // folders of a file it could not open for want of them.
        if (type == CURLINFO_HEADER_OUT)
            self->m_mkdSent = line.startsWith("MKD ");
        else if (type == CURLINFO_HEADER_IN && self->m_mkdSent && line.startsWith("257"))
            self->m_madeFolder = true;
        else if (type == CURLINFO_TEXT && line.startsWith("Creating directory"))
            self->m_madeFolder = true;
        Transcript::instance()->append(self->mask(QString::fromUtf8(line)));
        return 0;
    }

    // Right before the transfer's commands, once the login is done: a
    // session whose login TLS protects but whose data connections the
    // server would leave in the clear goes no further.
    static int prereq(void *userp, char *, char *, int, int)
    {
        auto *self = static_cast<myCURLSMBS *>(userp);
        if (self->m_tlsUp && self->m_protRefused) {
            self->m_clearDataRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        return CURL_PREREQFUNC_OK;
    }

    // The key the server showed, judged against the host's entries as the
    // uploads judge it (KnownHosts::Judge), whatever libcurl's own reader
    // found: known, fine; a host without any entry, trusted on first use
    // and recorded after the connection; any other key, refused.
    static int hostKey(CURL *, const curl_khkey *, const curl_khkey *found, curl_khmatch, void *userp)
    {
        auto *self = static_cast<myCURLSMBS *>(userp);
        QByteArray key;
        if (found && found->len > 0)
            key = QByteArray(found->key, qsizetype(found->len));
        else if (found && found->key)
            key = QByteArray::fromBase64(found->key);
        switch (KnownHosts::Judge(self->m_handle->hostEntries, key)) {
        case KnownHosts::Verdict::Known:
            return CURLKHSTAT_FINE;
        case KnownHosts::Verdict::New:
            self->m_newHostKey = key;
            return key.isEmpty() ? CURLKHSTAT_REJECT : CURLKHSTAT_FINE;
        case KnownHosts::Verdict::Changed:
            break;
        case KnownHosts::Verdict::Revoked:
            self->m_hostKeyRevoked = true;
            break;
        }
        self->m_hostKeyChanged = true;
        return CURLKHSTAT_REJECT;
    }
};

myCURLSMBS::myCURLSMBS(const TransferSettings &settings)
    : m_settings(settings), m_user(settings.user), m_password(settings.password)
{
    globalInit();
    m_handle = std::make_unique<Handle>();

    // FTP names its port in the URL, in passive and active mode alike; SFTP
    // gives it as an option.
    const ServerAddress server = m_settings.address();
    QString url = m_settings.protocol() + QStringLiteral("://")
                  + (isSFTP() ? server.urlHost() : server.authority(m_settings.port(), 21)) + u'/';
    m_serverURL = url;
    if (!m_settings.topLevelDirectory.isEmpty())
        url += encodePath(m_settings.topLevelDirectory) + u'/';
    m_uploadFolderURL = url;
    m_url = url;

    CURL *c = m_handle->curl;
    if (!c)
        return;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &Handle::openSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, m_handle.get());
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &Handle::closeSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, m_handle.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_handle->error);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp,sftp");
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &CurlCallbacks::debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlCallbacks::write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &CurlCallbacks::read);
    curl_easy_setopt(c, CURLOPT_READDATA, this);
    curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, &CurlCallbacks::seek);
    curl_easy_setopt(c, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlCallbacks::progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // A connection that cannot be made fails instead of hanging; a transfer
    // that stalls is given up by the wait loop (Handle::heard), by the time
    // the program ran. libcurl's own wait for a reply counts a stop of the
    // program too, and looks before it reads: it is kept for a day.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 24L * 3600);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    if (m_settings.maxSendSpeed > 0)
        curl_easy_setopt(c, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(m_settings.maxSendSpeed));
    if (isSFTP()) {
        curl_easy_setopt(c, CURLOPT_PORT, long(m_settings.port()));
        curl_easy_setopt(c, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
        m_handle->knownHostsFd = ::memfd_create("known_hosts", MFD_CLOEXEC);
        if (m_handle->knownHostsFd >= 0) {
            QByteArray file;
            curl_easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS,
                             text(QStringLiteral("/proc/self/fd/%1").arg(m_handle->knownHostsFd), file));
        }
        curl_easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, &CurlCallbacks::hostKey);
        curl_easy_setopt(c, CURLOPT_SSH_KEYDATA, this);
    } else if (m_settings.activeFTP) {
        // "-": listen on the address of the control connection.
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    } else {
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    }
    if (!isSFTP() && m_settings.ftpTls != InstallConfig::FtpTls::Off) {
        // Explicit TLS (AUTH TLS), then protected data connections (PROT P),
        // with the certificate and host name verified as for every other
        // TLS connection of the program.
        using Tls = InstallConfig::FtpTls;
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(m_settings.ftpTls == Tls::Require ? CURLUSESSL_ALL : CURLUSESSL_TRY));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        // TLS 1.2 where the server takes it: the data connections reuse the
        // control connection's session from libcurl's cache, as vsftpd
        // (require_ssl_reuse, its default) and proftpd's mod_tls require.
        // Over TLS 1.3 vsftpd sends each data connection a session ticket
        // after its handshake, which can reach a socket libcurl has closed
        // and reset it, cutting the file's tail. A server that refuses TLS
        // 1.2 gets TLS 1.3 (perform), its login's ticket offered on every
        // data connection (Tls13Tickets): proftpd 1.3.8 takes it, and sends
        // an upload's data connection no ticket.
        curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_settings.caBundle.isEmpty()) {
            QByteArray bundle;
            curl_easy_setopt(c, CURLOPT_CAINFO, text(m_settings.caBundle, bundle));
        }
    }
    holdToTlsWhereSeen();
}

// ---- TLS on first use ------------------------------------------------------------

void myCURLSMBS::holdToTlsWhereSeen()
{
    if (isSFTP() || m_settings.ftpTls == InstallConfig::FtpTls::Off)
        return;
    CURL *c = m_handle->curl;
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &CurlCallbacks::prereq);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, this);
    if (m_settings.ftpTls == InstallConfig::FtpTls::Try
        && KnownHosts::SawTls(m_settings.tlsHostsFile, m_settings.host, m_settings.port())) {
        // libcurl then sends no login without TLS, and nothing over a data
        // connection without it.
        m_heldToTls = true;
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    }
}

// The replies to AUTH and PROT P on the control connection; a greeting
// starts a new one.
void myCURLSMBS::noteTlsReply(int type, const QByteArray &line)
{
    if (isSFTP())
        return;
    if (type == CURLINFO_HEADER_OUT) {
        m_authAwaited = line.startsWith("AUTH ");
        m_protAwaited = line.startsWith("PROT P");
        return;
    }
    if (type != CURLINFO_HEADER_IN || line.size() < 4 || line[3] != ' ')
        return;
    if (line.startsWith("220") && !m_authAwaited && !m_protAwaited) {
        m_authRefused = m_protRefused = m_dataProtected = false;
    } else if (m_authAwaited) {
        m_authRefused = !line.startsWith("234") && !line.startsWith("334");
    } else if (m_protAwaited) {
        m_dataProtected = line.startsWith('2');
        m_protRefused = !m_dataProtected;
    }
    m_authAwaited = m_protAwaited = false;
}

// The reply to APPE, or to REST before a STOR: a server that refuses to
// continue a file (proftpd's AllowStoreRestart off, its Debian default:
// "451 ... Append/Restart not permitted") answers with 4xx or 5xx.
void myCURLSMBS::noteRestartReply(int type, const QByteArray &line)
{
    if (isSFTP())
        return;
    if (type == CURLINFO_HEADER_OUT) {
        if (line.startsWith("APPE ") || (line.startsWith("REST ") && !line.startsWith("REST 0")))
            m_restartAwaited = true;
        return;
    }
    if (type != CURLINFO_HEADER_IN || !m_restartAwaited || line.size() < 4 || line[3] != ' ')
        return;
    m_restartAwaited = false;
    if (line.startsWith('4') || line.startsWith('5')) {
        m_restartRefused = true;
        m_restartRefusal = QString::fromUtf8(line).trimmed();
    }
}

// A server that has protected a whole transfer, login and data, is held to
// TLS from now on.
void myCURLSMBS::recordTls(int rc)
{
    if (rc != CURLE_OK || m_tlsRecorded || !m_tlsUp || !m_dataProtected || m_settings.tlsHostsFile.isEmpty())
        return;
    m_tlsRecorded = KnownHosts::RecordTls(m_settings.tlsHostsFile, m_settings.host, m_settings.port());
}

// Why a session without TLS, or without protected data, was refused.
QString myCURLSMBS::tlsRefusal() const
{
    const bool prot = m_tlsUp && m_protRefused;
    if (m_heldToTls)
        return kTlsWithdrawn().arg(m_settings.shownHost(), prot ? QStringLiteral("PROT P") : QStringLiteral("AUTH TLS"));
    return prot ? kNoProtectedData().arg(m_settings.shownHost()) : kNoTls().arg(m_settings.shownHost());
}

myCURLSMBS::~myCURLSMBS() = default;

void myCURLSMBS::setOptionUsername(const QString &user)
{
    if (user != m_user)
        m_entryPath.clear(); // another login, perhaps another folder
    m_user = user;
}
void myCURLSMBS::setOptionPassword(const QString &password) { m_password = password; }

long myCURLSMBS::OptionPort() const { return isSFTP() ? m_settings.port() : 0; }
QString myCURLSMBS::OptionFTPPort() const
{
    return !isSFTP() && m_settings.activeFTP ? QStringLiteral("-") : QString();
}
bool myCURLSMBS::OptionFTPUseEPSV() const { return !isSFTP() && !m_settings.activeFTP; }
QString myCURLSMBS::OptionSSHKnownhosts() const { return isSFTP() ? m_settings.knownHostsFile : QString(); }

int myCURLSMBS::MissedReplies() const { return m_handle->missedReplies; }

bool myCURLSMBS::IsPlainName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString myCURLSMBS::ChildURL(const QString &folderURL, const QString &name, bool isFolder)
{
    if (!IsPlainName(name) || !folderURL.endsWith(u'/'))
        return {};
    return folderURL + QString::fromLatin1(QUrl::toPercentEncoding(name)) + (isFolder ? QStringLiteral("/") : QString());
}

// The session's passwords and user names, each replaced by "******".
QString myCURLSMBS::mask(QString text) const
{
    for (const QString *secret : {&m_password, &m_settings.password, &m_settings.customPassword, &m_user,
                                  &m_settings.user, &m_settings.customUser}) {
        // (A look first: a replacement sets up a search of its own, and
        // every line libcurl writes comes here.)
        if (!secret->isEmpty() && text.contains(*secret))
            text.replace(*secret, QStringLiteral("******"));
    }
    return text;
}

void myCURLSMBS::prepareTransfer()
{
    CURL *c = m_handle->curl;
    QByteArray storage;
    curl_easy_setopt(c, CURLOPT_URL, text(m_url, storage));
    curl_easy_setopt(c, CURLOPT_USERNAME, text(m_user, storage));
    curl_easy_setopt(c, CURLOPT_PASSWORD, text(m_password, storage));
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 0L);
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS,
                     long(m_createMissingDirs ? CURLFTP_CREATE_DIR_RETRY : CURLFTP_CREATE_DIR_NONE));
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(-1));
    setResumeFrom(0);
    // libcurl keeps "append" switched on after it has continued an upload;
    // every transfer says again what it wants.
    curl_easy_setopt(c, CURLOPT_APPEND, 0L);
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    m_output.clear();
    m_outputTooLarge = false;
    m_source = nullptr;
    m_sink = nullptr;
    m_sourceSize = 0;
    m_seekBeyondEnd = false;
    m_startingPosition = 0;
    m_positionKnown = false;
    m_sent = 0;
    m_held = {};
    m_percent = 0;
}

// Before an SFTP transfer on libcurl: the host's entries, and what libcurl
// reads of them (with recorded: the host's keys; without: none, so that
// libcurl asks for no key type). Whether the host has a key libcurl asks
// for.
bool myCURLSMBS::readHostKeys(bool recorded)
{
    Handle &h = *m_handle;
    h.hostEntries = KnownHosts::Find(m_settings.knownHostsFile, m_settings.host, m_settings.port());
    if (!h.skippedLinesTold) {
        h.skippedLinesTold = true;
        for (int line : std::as_const(h.hostEntries.unreadable))
            Transcript::instance()->append(KnownHosts::kLineSkipped().arg(line).arg(m_settings.knownHostsFile) + u'\n');
    }
    const QByteArray lines = recorded ? KnownHosts::PlainLines(h.hostEntries, m_settings.host, m_settings.port())
                                      : QByteArray();
    // Should the memory file not take them, libcurl asks for no key type;
    // the check stays the same.
    const bool written = h.knownHostsFd >= 0 && ::ftruncate(h.knownHostsFd, 0) == 0
                         && ::pwrite(h.knownHostsFd, lines.constData(), size_t(lines.size()), 0) == lines.size();
    return written && !lines.isEmpty();
}

// Before the session's first connection, on its thread: the program's
// known hosts as the installation has them, where the settings ask for it.
// Every host key the session is shown is checked against the seeded file.
void myCURLSMBS::seedKnownHosts()
{
    if (m_knownHostsSeeded || !m_settings.seedKnownHosts)
        return;
    m_knownHostsSeeded = true;
    KnownHosts::Seed();
}

int myCURLSMBS::perform()
{
    seedKnownHosts();
    const RunClock::Watch watch;
    m_errorText.clear();
    m_failure = {};
    m_lastCommand.clear();
    m_handle->closingSpoke = false;
    m_handle->closingReply.clear();
    m_hostKeyChanged = false;
    m_hostKeyRevoked = false;
    m_newHostKey.clear();
    m_handle->error[0] = '\0';
    m_greeted = false;
    m_loggedIn = false;
    m_mkdSent = false;
    m_madeFolder = false;
    m_lastReplyText.clear();
    m_clearDataRefused = false;
    m_restartAwaited = false;
    m_restartRefused = false;
    m_tls13Failed = false;
    // A login's TLS 1.3 ticket that would end before this transfer's data
    // connection is made: the transfer logs in anew, with new tickets.
    constexpr long kTicketMarginS = 30;
    if (m_tls13Reuse && m_handle->tls13.endsWithin(kTicketMarginS))
        m_handle->dropConnections();
    m_handle->tls13.startTransfer();
    const bool typesAsked = isSFTP() && readHostKeys(true);
    CURLcode rc = m_handle->transfer();
    if (typesAsked && rc == CURLE_FAILED_INIT && !m_loggedIn && !m_hostKeyChanged) {
        // libcurl asks for the recorded key type alone; a server that has
        // none of that type agrees on no host key. Asked again for any type,
        // it shows its key, which the host's entries then refuse.
        readHostKeys(false);
        m_handle->error[0] = '\0';
        rc = m_handle->transfer();
    }
    if (refusedTls12(rc)) {
        // Before the login: nothing has gone yet, and nothing goes in the
        // clear. The session's control and data connections go on TLS 1.3.
        Transcript::instance()->append(kTls13Only().arg(m_settings.shownHost()) + u'\n');
        useTls13();
        rc = CURLcode(transferAnew());
        if (rc != CURLE_OK && rc != CURLE_LOGIN_DENIED && rc != CURLE_ABORTED_BY_CALLBACK
            && rc != CURLE_PEER_FAILED_VERIFICATION && !m_loggedIn)
            m_tls13Failed = true;
    }
    if (reuseRefused(rc)) {
        // The server did not take the login's ticket again, and refused the
        // data connection without it. From here on each transfer goes on a
        // connection of its own, whose first data connection reuses its
        // login's session.
        Transcript::instance()->append(kTls13NoReuse().arg(m_settings.shownHost()) + u'\n');
        m_tls13Reuse = false;
        rc = CURLcode(transferAnew());
    }
    if (m_tls13 && !m_tls13Reuse)
        m_handle->dropConnections();
    if (m_clearDataRefused)
        rc = CURLE_USE_SSL_FAILED;
    reportProtection(rc);
    recordTls(rc);
    if (!m_newHostKey.isEmpty() && !m_hostKeyChanged)
        KnownHosts::Record(m_settings.knownHostsFile, m_settings.host, m_settings.port(), m_newHostKey);
    // Cut off its server by a stop: whatever failed, it ended as a pause.
    if (rc != CURLE_OK && m_handle->cutter->isCut())
        rc = CURLE_ABORTED_BY_CALLBACK;
    if (rc != CURLE_OK)
        noteFailure(rc, watch.stopped());
    return rc;
}

void myCURLSMBS::setLineCutter(std::shared_ptr<LineCutter> cutter)
{
    if (cutter)
        m_handle->cutter = std::move(cutter);
}

// TLS 1.3 for the session's connections, the login's session reused on the
// data connections where this libcurl hands over OpenSSL's contexts.
void myCURLSMBS::useTls13()
{
    m_tls13 = true;
    CURL *c = m_handle->curl;
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_3));
    m_tls13Reuse = Tls13Tickets::available()
                   && curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &Tls13Tickets::watch) == CURLE_OK
                   && curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &m_handle->tls13) == CURLE_OK;
}

// The transfer once more from its beginning, on a new connection: the
// server refused it (its TLS version before the login, or a data connection
// without the reuse of the login's session).
int myCURLSMBS::transferAnew()
{
    m_handle->dropConnections();
    m_handle->error[0] = '\0';
    m_greeted = false;
    m_loggedIn = false;
    m_output.clear();
    m_outputTooLarge = false;
    rewindSource();
    // A server that takes a data connection without the reuse may have
    // taken part of the file before it failed: an upload that continued a
    // size known before asks the server's size anew.
    if (m_resumeFrom > 0)
        setResumeFrom(-1);
    m_handle->tls13.startTransfer();
    return m_handle->transfer();
}

// Where the next upload continues the server's copy (-1: from the size the
// server reports).
void myCURLSMBS::setResumeFrom(qint64 from)
{
    m_resumeFrom = from;
    curl_easy_setopt(m_handle->curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(from));
}

// The upload data from its first byte; libcurl seeks it where the server's
// copy ends when it continues one.
void myCURLSMBS::rewindSource()
{
    m_seekBeyondEnd = false;
    m_startingPosition = 0;
    m_positionKnown = false;
    m_sent = 0;
    if (m_source)
        m_source->seek(0);
}

// Why the last transfer failed (rc), in the customer's words.
void myCURLSMBS::noteFailure(int rc, bool stopped)
{
    using Cause = TransferFailure::Cause;
    const QString host = m_settings.shownHost();
    const QString library = mask(QString::fromUtf8(m_handle->error[0] ? m_handle->error : curl_easy_strerror(CURLcode(rc))));
    // The reply the server gave as its data connection broke, where there
    // was one: its word on the failure.
    if (!m_handle->closingReply.isEmpty())
        m_lastReplyText = m_handle->closingReply;
    const int reply = m_lastReplyText.left(3).toInt();
    Cause cause = TransferFailure::CauseOf(rc, isSFTP(), reply, m_loggedIn, m_lastReplyText);
    if (stopped)
        cause = TransferFailure::AfterStop(cause);
    // A data connection that broke while the server went on speaking on the
    // control connection, in words that stay unread under TLS: the server
    // ended the transfer itself, the line did not (vsftpd, out of room,
    // resets it and says "451 Failure writing to local file.").
    if (cause == Cause::Dropped && m_handle->closingReply.isEmpty() && m_handle->closingSpoke)
        cause = Cause::NotStored;
    QString words = library;
    QString sentence;
    const bool lineBroke = cause == Cause::Dropped || cause == Cause::LostInStop;
    if (m_hostKeyChanged) {
        cause = Cause::HostKey;
        sentence = hostKeyRefusal();
    } else if (m_outputTooLarge) {
        cause = Cause::Garbled;
        words = kAnswerTooLarge().arg(m_outputLimit);
    } else if (m_tls13Failed || (m_tls13 && isTlsFailure(rc))) {
        cause = Cause::TlsVersion;
        sentence = kTls13Unusable().arg(host, library);
    } else if (cause == Cause::HostKey) {
        cause = Cause::Secure; // no key to judge: libcurl's own refusal
    } else if (cause == Cause::Certificate) {
        sentence = kCertificateRefused().arg(host, library);
    } else if (cause == Cause::NoTls) {
        sentence = tlsRefusal();
    } else if (cause == Cause::Login) {
        sentence = kLoginRefused().arg(host, !isSFTP() && !m_lastReplyText.isEmpty() ? mask(m_lastReplyText) : library);
    } else if (!isSFTP() && reply >= 400 && !m_lastCommand.isEmpty() && (!lineBroke || reply == 421 || reply == 426)) {
        // The command the server refused, and its answer; of a connection
        // that broke, only the server's own word on ending it.
        words = m_lastCommand + QStringLiteral(": ") + mask(m_lastReplyText);
    } else if (lineBroke) {
        // libcurl's words for a broken line ("Send failure: Broken pipe",
        // "response reading failed (errno: 11)") say nothing the cause
        // does not, and neither does what a server says as it dies
        // (vsftpd stopped under a session: "500 OOPS: priv_sock_get_int").
        words.clear();
    }
    setFailure(TransferFailure::Of(cause, host, words, sentence));
}

QString myCURLSMBS::hostKeyRefusal() const
{
    return (m_hostKeyRevoked ? kHostKeyRevoked() : kHostKeyChanged()).arg(m_settings.shownHost());
}

void myCURLSMBS::setFailure(const TransferFailure &failure)
{
    m_failure = failure;
    m_errorText = failure.text();
}

// Whether an FTP server refused the TLS 1.2 handshake for want of a newer
// version (OpenSSL's "tlsv1 alert protocol version"), on a session that
// has not tried TLS 1.3 yet.
bool myCURLSMBS::refusedTls12(int rc) const
{
    if (isSFTP() || m_tls13 || rc != CURLE_SSL_CONNECT_ERROR || m_loggedIn || m_settings.ftpTls == InstallConfig::FtpTls::Off)
        return false;
    return QByteArray(m_handle->error).contains("protocol version");
}

// Whether a transfer failed whose data connection did not resume the
// login's TLS 1.3 session, on a session that offers the login's ticket
// again: a server that requires the reuse refuses such a data connection
// (vsftpd's "522 SSL connection failed: session reuse required", proftpd's
// "425 Unable to build data connection"), often before its reply is read.
// (A download that had begun is not taken for one.)
bool myCURLSMBS::reuseRefused(int rc) const
{
    return m_tls13Reuse && rc != CURLE_OK && rc != CURLE_ABORTED_BY_CALLBACK && m_handle->tls13.notResumed()
           && (!m_sink || m_sink->pos() == 0);
}

// A failure of TLS itself, or of a data connection it carried.
bool myCURLSMBS::isTlsFailure(int rc)
{
    return rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PARTIAL_FILE || rc == CURLE_SEND_ERROR
           || rc == CURLE_RECV_ERROR || rc == CURLE_FTP_ACCEPT_FAILED || rc == CURLE_UPLOAD_FAILED;
}

// Once per FTP session (a new control connection), the transcript says
// whether TLS protects it.
void myCURLSMBS::reportProtection(int rc)
{
    if (isSFTP() || !m_greeted || (rc != CURLE_OK && rc != CURLE_REMOTE_ACCESS_DENIED && rc != CURLE_LOGIN_DENIED))
        return;
    const QString line = Protected()                                      ? kProtected()
                         : m_settings.ftpTls == InstallConfig::FtpTls::Off ? kTlsOff()
                                                                           : kNotProtected();
    Transcript::instance()->append(line.arg(m_settings.shownHost()) + u'\n');
}

int myCURLSMBS::Perform()
{
    if (!m_handle->curl)
        return CURLE_FAILED_INIT;
    prepareTransfer();
    CURL *c = m_handle->curl;
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, m_dirListOnly ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, m_connectOnly ? 1L : 0L);
    QByteArray request;
    if (!isSFTP() && !m_customRequest.isEmpty())
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, text(m_customRequest, request));
    m_handle->quote = Handle::list(m_quote);
    m_handle->postQuote = Handle::list(m_postQuote);
    curl_easy_setopt(c, CURLOPT_QUOTE, m_handle->quote.get());
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, m_handle->postQuote.get());
    // Commands before the transfer run before libcurl changes folders: on a
    // connection of its own they start from the login's folder, not from
    // wherever an earlier transfer left the connection.
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, m_quote.isEmpty() ? 0L : 1L);
    const int rc = perform();
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 0L);
    m_listing += m_output;
    return rc;
}

int myCURLSMBS::LogIn()
{
    if (!m_handle->curl)
        return CURLE_FAILED_INIT;
    if (isSFTP())
        return sftpLogIn();
    m_url = m_serverURL;
    prepareTransfer();
    // No body of the login's folder: libcurl logs in, asks where it is
    // (PWD), and keeps the connection for the next transfer.
    curl_easy_setopt(m_handle->curl, CURLOPT_NOBODY, 1L);
    const int rc = perform();
    curl_easy_setopt(m_handle->curl, CURLOPT_NOBODY, 0L);
    return rc;
}

int myCURLSMBS::UploadFile(const QString &url, const QString &localFile, Resume resume, quint64 held,
                           const std::optional<ServerCopies::Copy> &own)
{
    if (!m_handle->curl)
        return CURLE_FAILED_INIT;
    const QString name = QFileInfo(localFile).fileName();
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        prepareTransfer();
        setFailure(TransferFailure::Of(TransferFailure::Cause::LocalFile, m_settings.shownHost(), file.errorString(),
                                       kFileUnreadable().arg(name, file.errorString())));
        return CURLE_READ_ERROR;
    }
    if (isSFTP()) {
        m_url = url;
        prepareTransfer();
        file.close();
        return sftpUpload(url, localFile, nullptr, resume, held, own);
    }
    // A server that continues no file, or a copy only part of which may
    // count: its size decides first whether the file is there whole
    // already, and where the copy is not the caller's it goes whole.
    std::optional<quint64> there;
    if (resume == Resume::FromServer && (m_noRestart || own)) {
        if (const int asked = askWhatCounts(url, own, &there, &resume, &held))
            return asked;
    }
    m_url = url;
    prepareTransfer();
    if (there && *there == quint64(file.size())) {
        m_startingPosition = *there;
        m_held = {*there, *there};
        m_percent = 100;
        if (m_progress)
            m_progress(*there, *there);
        return CURLE_OK;
    }
    CURL *c = m_handle->curl;
    m_source = &file;
    m_sourceSize = quint64(file.size());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_sourceSize));
    // Continue from the size the server reports for the file (0 when it
    // has none), or from the size a listing gave; a fresh file is sent
    // whole without asking.
    // A server that refused to continue a file before gets each file whole.
    curl_off_t from = resume == Resume::Fresh || m_noRestart ? 0
                      : resume == Resume::Known                ? curl_off_t(held)
                                                               : -1;
    setResumeFrom(from);
    int rc = perform();
    const auto sendWhole = [&] {
        from = 0;
        // libcurl may have read the refusal as the reply to another command
        // of the dialogue: the control connection is not used again.
        if (m_restartRefused)
            m_handle->dropConnections();
        rewindSource();
        setResumeFrom(0);
        curl_easy_setopt(c, CURLOPT_APPEND, 0L);
        return perform();
    };
    if (rc == CURLE_FTP_COULDNT_USE_REST && m_seekBeyondEnd) {
        Transcript::instance()->append(kLargerOnServer().arg(name) + u'\n');
        rc = sendWhole();
    } else if (rc != CURLE_OK && m_restartRefused) {
        // Never a file stitched from two sends: the server's part is
        // replaced by the whole file, and this session continues no other.
        const QString refusal = m_restartRefusal;
        m_noRestart = true;
        Transcript::instance()->append(kRestartRefused().arg(m_settings.shownHost(), nameInURL(url), refusal) + u'\n');
        rc = sendWhole();
        if (rc != CURLE_OK && rc != CURLE_ABORTED_BY_CALLBACK && !m_failure.hasOwnSentence()) {
            // The whole file's failure, with the refusal before it.
            TransferFailure failure = m_failure;
            failure.words = kRestartAndReplaceRefused().arg(failure.words, refusal);
            setFailure(failure);
        }
    }
    if (rc == CURLE_OK && file.error() != QFileDevice::NoError) {
        // A read that failed part-way ends the transfer early, and libcurl
        // may see that as the end of the data.
        rc = CURLE_READ_ERROR;
        setFailure(TransferFailure::Of(TransferFailure::Cause::LocalFile, m_settings.shownHost(), file.errorString(),
                                       kFileUnreadable().arg(name, file.errorString())));
    }
    if (rc == CURLE_OK) {
        m_percent = 100;
        if (m_progress)
            m_progress(m_sourceSize, m_sourceSize);
    }
    // The copy holds for sure what it was continued from (where the
    // transfer got as far as that: else what it was to be continued
    // from), and at most every byte libcurl read of the file.
    const quint64 start = m_positionKnown ? m_startingPosition : quint64(std::max<curl_off_t>(0, from));
    m_held = rc == CURLE_OK ? ServerCopies::Copy{m_sourceSize, m_sourceSize}
                            : ServerCopies::Copy{start, std::max(start, quint64(std::max<qint64>(0, file.pos())))};
    m_source = nullptr;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    return rc;
}

// ---- several files ----------------------------------------------------------------

int myCURLSMBS::UploadFiles(const std::function<std::optional<FileUpload>()> &next,
                            const std::function<void(int, quint64, quint64)> &moved,
                            const std::function<bool(const FileUploaded &)> &done)
{
    if (isSFTP())
        return sftpUploads(next, moved, done, nullptr);
    const ProgressHandler kept = m_progress;
    while (!(m_stop && m_stop())) {
        const std::optional<FileUpload> file = next();
        if (!file)
            break;
        m_progress = [&](quint64 onServer, quint64 size) { moved(file->tag, onServer, size); };
        FileUploaded uploaded;
        uploaded.tag = file->tag;
        uploaded.result = UploadFile(file->url, file->localFile, file->resume, file->held, file->own);
        uploaded.startingPosition = m_startingPosition;
        uploaded.sent = m_sent;
        uploaded.loggedIn = m_loggedIn;
        uploaded.held = m_held;
        if (uploaded.result != CURLE_OK) {
            uploaded.errorText = m_errorText;
            uploaded.failure = Failure();
        }
        if (!done(uploaded))
            break;
    }
    m_progress = kept;
    return CURLE_OK;
}

// ---- SFTP uploads on libssh2 ------------------------------------------------------

int myCURLSMBS::sftpUploads(const std::function<std::optional<FileUpload>()> &next,
                            const std::function<void(int, quint64, quint64)> &moved,
                            const std::function<bool(const FileUploaded &)> &done, const QByteArray *data)
{
    const RunClock::Watch watch;
    m_errorText.clear();
    m_failure = {};
    m_hostKeyChanged = false;
    m_hostKeyRevoked = false;
    m_loggedIn = false;
    m_madeFolder = false;
    SFTPSession &session = sftp();
    QHash<int, QString> names;    // of the files under way, for their messages
    QHash<int, QString> onServer; // their names on the server
    const int rc = session.upload(
        [&]() -> std::optional<SFTPSession::Job> {
            const std::optional<FileUpload> file = next();
            if (!file)
                return std::nullopt;
            SFTPSession::Job job;
            job.tag = file->tag;
            job.path = sftpPath(file->url);
            job.localFile = file->localFile;
            if (data)
                job.data = *data;
            job.askSize = file->resume == Resume::FromServer && !data;
            job.held = file->resume == Resume::Known ? file->held : 0;
            job.own = file->own;
            job.createDirs = m_createMissingDirs;
            names.insert(file->tag, file->localFile.isEmpty() ? nameInURL(file->url) : QFileInfo(file->localFile).fileName());
            onServer.insert(file->tag, nameInURL(file->url));
            return job;
        },
        moved,
        [&](const SFTPSession::Result &result) {
            const QString name = names.take(result.tag);
            if (result.largerOnServer)
                Transcript::instance()->append(kLargerOnServer().arg(name) + u'\n');
            const QString there = onServer.take(result.tag);
            if (result.notOwn > 0)
                Transcript::instance()->append(kNotOwnCopy().arg(there).arg(result.notOwn) + u'\n');
            m_loggedIn = session.loggedIn();
            m_madeFolder = m_madeFolder || result.madeFolder;
            m_startingPosition = result.startingPosition;
            m_sent = result.sent;
            m_sourceSize = result.size;
            if (result.rc == CURLE_OK) {
                m_percent = 100;
                m_errorText.clear();
                m_failure = {};
            } else if (result.rc == CURLE_READ_ERROR) {
                setFailure(TransferFailure::Of(TransferFailure::Cause::LocalFile, m_settings.shownHost(), result.errorText,
                                               kFileUnreadable().arg(name, result.errorText)));
            } else {
                noteSftpFailure(session, result.rc, result.errorText, watch.stopped());
            }
            FileUploaded uploaded;
            uploaded.tag = result.tag;
            uploaded.result = result.rc;
            uploaded.startingPosition = result.startingPosition;
            uploaded.sent = result.sent;
            uploaded.loggedIn = m_loggedIn;
            uploaded.held = result.held;
            m_held = result.held;
            if (result.rc != CURLE_OK) {
                uploaded.errorText = m_errorText;
                uploaded.failure = Failure();
            }
            return done(uploaded);
        });
    // Also when it took no file (another session had them all).
    m_loggedIn = session.loggedIn();
    if (rc != CURLE_OK)
        noteSftpFailure(session, rc, session.errorText(), watch.stopped());
    return rc;
}

// Why an SFTP connection, or one of its files, failed (rc, the session's
// words for it), in the customer's words.
void myCURLSMBS::noteSftpFailure(const SFTPSession &session, int rc, const QString &errorText, bool stopped)
{
    using Cause = TransferFailure::Cause;
    m_hostKeyChanged = session.hostKeyChanged();
    m_hostKeyRevoked = session.hostKeyRevoked();
    const QString host = m_settings.shownHost();
    const QString why = mask(errorText.isEmpty() ? QString::fromUtf8(curl_easy_strerror(CURLcode(rc))) : errorText);
    if (m_hostKeyChanged)
        setFailure(TransferFailure::Of(Cause::HostKey, host, QString(), hostKeyRefusal()));
    else if (rc == CURLE_LOGIN_DENIED)
        setFailure(TransferFailure::Of(Cause::Login, host, why, kLoginRefused().arg(host, why)));
    else if (rc != CURLE_ABORTED_BY_CALLBACK || !errorText.isEmpty()) {
        Cause cause = TransferFailure::CauseOf(rc == CURLE_ABORTED_BY_CALLBACK ? CURLE_RECV_ERROR : rc, true, 0,
                                               session.loggedIn());
        if (stopped)
            cause = TransferFailure::AfterStop(cause);
        // The library's words for a broken line add nothing to the cause.
        const bool broken = cause == Cause::Dropped || cause == Cause::LostInStop;
        setFailure(TransferFailure::Of(cause, host, broken ? QString() : why));
    }
}

int myCURLSMBS::sftpLogIn()
{
    const RunClock::Watch watch;
    m_errorText.clear();
    m_failure = {};
    m_hostKeyChanged = false;
    m_hostKeyRevoked = false;
    SFTPSession &session = sftp();
    const int rc = session.connect();
    m_loggedIn = session.loggedIn();
    if (rc != CURLE_OK)
        noteSftpFailure(session, rc, session.errorText(), watch.stopped());
    return rc;
}

int myCURLSMBS::SftpSizes(const QString &folderURL, const QStringList &names, QHash<QString, quint64> *sizes)
{
    const RunClock::Watch watch;
    m_errorText.clear();
    m_failure = {};
    m_hostKeyChanged = false;
    m_hostKeyRevoked = false;
    sizes->clear();
    QStringList paths;
    for (const QString &name : names)
        paths << sftpPath(ChildURL(folderURL, name, false));
    SFTPSession &session = sftp();
    QList<std::optional<quint64>> found;
    const int rc = session.sizes(paths, &found);
    if (rc != CURLE_OK) {
        noteSftpFailure(session, rc, session.errorText(), watch.stopped());
        return rc;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (found[i])
            sizes->insert(names[i], *found[i]);
    }
    return CURLE_OK;
}

SFTPSession &myCURLSMBS::sftp()
{
    if (!m_sftp || m_sftp->login().user != m_user || m_sftp->login().password != m_password) {
        seedKnownHosts();
        SFTPSession::Login login;
        login.host = m_settings.address().host();
        login.port = m_settings.port();
        login.user = m_user;
        login.password = m_password;
        login.knownHostsFile = m_settings.knownHostsFile;
        login.maxSendSpeed = m_settings.maxSendSpeed;
        m_sftp = std::make_unique<SFTPSession>(
            login, [this](const QString &line) { Transcript::instance()->append(mask(line)); },
            [this] { return m_stop && m_stop(); });
        m_sftp->setLineCutter(m_handle->cutter);
        m_sftp->setLoginSteps({[this] {
                                   if (m_keyChecked)
                                       m_keyChecked();
                               },
                               [this] { return !m_mayAuthenticate || m_mayAuthenticate(); },
                               [this] {
                                   if (m_authenticated)
                                       m_authenticated();
                               }});
    }
    return *m_sftp;
}

int myCURLSMBS::sftpUpload(const QString &url, const QString &localFile, const QByteArray *data, Resume resume,
                           quint64 held, const std::optional<ServerCopies::Copy> &own)
{
    FileUpload file;
    file.url = url;
    file.localFile = localFile;
    file.resume = resume;
    file.held = held;
    file.own = own;
    bool given = false;
    int rc = CURLE_OK;
    const int connected = sftpUploads(
        [&]() -> std::optional<FileUpload> {
            if (given)
                return std::nullopt;
            given = true;
            return file;
        },
        [this](int, quint64 onServer, quint64 size) {
            m_percent = size ? int(std::lround(100.0 * double(onServer) / double(size))) : 100;
            if (m_progress)
                m_progress(onServer, size);
        },
        [&rc](const FileUploaded &uploaded) {
            rc = uploaded.result;
            return true;
        },
        data);
    if (connected != CURLE_OK)
        return connected;
    if (rc == CURLE_OK && m_progress)
        m_progress(m_sourceSize, m_sourceSize);
    return rc;
}

int myCURLSMBS::UploadData(const QString &url, const QByteArray &data)
{
    if (!m_handle->curl)
        return CURLE_FAILED_INIT;
    m_url = url;
    prepareTransfer();
    if (isSFTP())
        return sftpUpload(url, QString(), &data, Resume::Fresh);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    CURL *c = m_handle->curl;
    m_source = &buffer;
    m_sourceSize = quint64(data.size());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_sourceSize));
    setResumeFrom(0);
    const int rc = perform();
    if (rc == CURLE_OK) {
        m_percent = 100;
        if (m_progress)
            m_progress(m_sourceSize, m_sourceSize);
    }
    m_source = nullptr;
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    return rc;
}

int myCURLSMBS::FileSize(const QString &url, std::optional<quint64> *size)
{
    size->reset();
    if (!m_handle->curl || isSFTP())
        return CURLE_FAILED_INIT;
    m_url = url;
    prepareTransfer();
    // No body: libcurl asks SIZE and transfers nothing.
    CURL *c = m_handle->curl;
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    int rc = perform();
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND) {
        m_errorText.clear();
        return CURLE_OK;
    }
    curl_off_t length = -1;
    if (rc == CURLE_OK && curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        *size = quint64(length);
    return rc;
}

int myCURLSMBS::askWhatCounts(const QString &url, const std::optional<ServerCopies::Copy> &own,
                              std::optional<quint64> *there, Resume *resume, quint64 *held)
{
    const int asked = FileSize(url, there);
    if (asked != CURLE_OK) {
        // Nothing was sent: the copy is as it was.
        m_held = own.value_or(ServerCopies::Copy{});
        return asked;
    }
    if (!own)
        return CURLE_OK;
    if (*there && !own->holds(**there)) {
        if (**there > 0)
            Transcript::instance()->append(kNotOwnCopy().arg(nameInURL(url)).arg(**there) + u'\n');
        there->reset();
    }
    *resume = Resume::Known;
    *held = there->value_or(0);
    return CURLE_OK;
}

// ---- a folder of its own ----------------------------------------------------------

int myCURLSMBS::MakeFolder(const QString &folderURL, bool *made)
{
    *made = false;
    if (!m_handle->curl)
        return CURLE_FAILED_INIT;
    if (isSFTP()) {
        const RunClock::Watch watch;
        m_url = folderURL;
        prepareTransfer();
        m_errorText.clear();
        m_failure = {};
        m_hostKeyChanged = false;
        m_hostKeyRevoked = false;
        QString path = sftpPath(folderURL);
        if (path.endsWith(u'/'))
            path.chop(1);
        SFTPSession &session = sftp();
        const int rc = session.makeFolder(path, made);
        m_loggedIn = session.loggedIn();
        if (rc != CURLE_OK)
            noteSftpFailure(session, rc, session.errorText(), watch.stopped());
        return rc;
    }
    // Commands before a transfer run wherever the last transfer left the
    // connection: the folder is named by its full path, from the login's
    // folder that the server told at the login.
    if (m_entryPath.isEmpty()) {
        if (const int rc = LogIn())
            return rc;
    }
    const QStringList folders = ftpFolders(folderURL, m_entryPath);
    if (folders.isEmpty())
        return CURLE_URL_MALFORMAT;
    int rc = quoteOnly({QStringLiteral("MKD ") + folders.last()});
    if (rc != CURLE_QUOTE_ERROR) {
        *made = rc == CURLE_OK;
        return rc;
    }
    // Refused: there already, or a folder above it is missing.
    m_url = folderURL;
    prepareTransfer();
    CURL *c = m_handle->curl;
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    rc = perform();
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    if (rc != CURLE_REMOTE_ACCESS_DENIED)
        return rc;
    QStringList commands;
    for (qsizetype i = 0; i + 1 < folders.size(); ++i)
        commands << QStringLiteral("*MKD ") + folders[i];
    commands << QStringLiteral("MKD ") + folders.last();
    rc = quoteOnly(commands);
    *made = rc == CURLE_OK;
    return rc;
}

// The folders of an FTP folder URL below the login's folder (entry), by
// their full paths, outermost first, the folder itself last; none for a
// URL that names no folder. A URL's path is taken from the login's folder,
// unless it begins with "/" ("%2F").
QStringList myCURLSMBS::ftpFolders(const QString &folderURL, const QString &entry) const
{
    if (!folderURL.startsWith(m_serverURL))
        return {};
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(folderURL.mid(m_serverURL.size()).toUtf8()));
    const bool rooted = path.startsWith(u'/') || !entry.isEmpty();
    QString at = path.startsWith(u'/') ? QString() : entry;
    while (at.endsWith(u'/'))
        at.chop(1);
    QStringList folders;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts)) {
        at = at.isEmpty() && !rooted ? part : at + u'/' + part;
        folders << at;
    }
    return folders;
}

// Only commands, before a transfer of nothing (the login's folder, no
// body), on the connection as it stands.
int myCURLSMBS::quoteOnly(const QStringList &commands)
{
    m_url = m_serverURL;
    prepareTransfer();
    CURL *c = m_handle->curl;
    m_handle->quote = Handle::list(commands);
    curl_easy_setopt(c, CURLOPT_QUOTE, m_handle->quote.get());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const int rc = perform();
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    m_handle->quote = Handle::list({});
    return rc;
}

int myCURLSMBS::DownloadFile(const QString &url, const QString &localFile)
{
    if (!m_handle->curl)
        return CURLE_FAILED_INIT;
    QSaveFile file(localFile);
    // Unbuffered, so that a full disk shows in the write itself.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        prepareTransfer();
        setFailure(TransferFailure::Of(TransferFailure::Cause::LocalFile, m_settings.shownHost(), file.errorString(),
                                       kFileNotWritten().arg(QFileInfo(localFile).fileName(), file.errorString())));
        return CURLE_WRITE_ERROR;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_url = url;
    prepareTransfer();
    m_sink = &file;
    int rc = perform();
    m_sink = nullptr;
    if (rc == CURLE_OK && !file.commit()) {
        rc = CURLE_WRITE_ERROR;
        setFailure(TransferFailure::Of(TransferFailure::Cause::LocalFile, m_settings.shownHost(), file.errorString(),
                                       kFileNotWritten().arg(QFileInfo(localFile).fileName(), file.errorString())));
    } else if (rc != CURLE_OK) {
        file.cancelWriting();
    }
    return rc;
}
