#include "upload/sftpsession.h"

#include "upload/knownhosts.h"
#include "upload/mycurlsmbs.h"
#include "upload/runclock.h"
#include "upload/sendwindow.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <libssh2.h>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's result codes, which the session's callers know.
constexpr int kOk = 0;
constexpr int kCouldntResolve = 6;     // CURLE_COULDNT_RESOLVE_HOST
constexpr int kCouldntConnect = 7;     // CURLE_COULDNT_CONNECT
constexpr int kWeirdReply = 8;         // CURLE_WEIRD_SERVER_REPLY
constexpr int kAccessDenied = 9;       // CURLE_REMOTE_ACCESS_DENIED
constexpr int kNotStored = 25;         // CURLE_UPLOAD_FAILED
constexpr int kReadError = 26;         // CURLE_READ_ERROR
constexpr int kTimedOut = 28;          // CURLE_OPERATION_TIMEDOUT
constexpr int kAborted = 42;           // CURLE_ABORTED_BY_CALLBACK
constexpr int kSendError = 55;         // CURLE_SEND_ERROR
constexpr int kRecvError = 56;         // CURLE_RECV_ERROR
constexpr int kPeerFailedVerification = 60; // CURLE_PEER_FAILED_VERIFICATION
constexpr int kLoginDenied = 67;       // CURLE_LOGIN_DENIED
constexpr int kDiskFull = 70;          // CURLE_REMOTE_DISK_FULL
constexpr int kFileExists = 73;        // CURLE_REMOTE_FILE_EXISTS
constexpr int kFileNotFound = 78;      // CURLE_REMOTE_FILE_NOT_FOUND
constexpr int kSsh = 79;               // CURLE_SSH

constexpr auto kConnectTimeout = std::chrono::seconds(30);
constexpr auto kAnswerTimeout = std::chrono::seconds(60);
// How long a pause waits for the answers to what was sent already.
constexpr auto kDrainTimeout = std::chrono::seconds(5);
constexpr int kLongestWaitMs = 100;

// Files open at once on one connection (where the server tells no fewer):
// enough for twice the largest SendWindow in files of 256 KiB, and those
// whose close is still to be answered; the bytes under way are the
// connection's SendWindow.
constexpr quint64 kMostFiles = 48;
// The data of one write: 32 KiB, which every server takes, or as much as
// the server says it takes (OpenSSH's "limits@openssh.com"), up to 255 KiB.
constexpr quint64 kLeastWriteChunk = 32 * 1024;
constexpr quint64 kLargestWriteChunk = 255 * 1024;
// The longest packet taken from the server (OpenSSH's own limit).
constexpr quint32 kLongestPacket = 256 * 1024;

// SFTP version 3 (draft-ietf-secsh-filexfer-02).
enum : quint8 {
    FXP_INIT = 1, FXP_VERSION = 2, FXP_OPEN = 3, FXP_CLOSE = 4, FXP_WRITE = 6, FXP_MKDIR = 14,
    FXP_SETSTAT = 9, FXP_REALPATH = 16, FXP_STAT = 17, FXP_EXTENDED = 200, FXP_EXTENDED_REPLY = 201,
    FXP_STATUS = 101, FXP_HANDLE = 102, FXP_NAME = 104, FXP_ATTRS = 105,
};
enum : quint32 { FXF_WRITE = 0x02, FXF_CREAT = 0x08, FXF_TRUNC = 0x10 };
enum : quint32 { ATTR_SIZE = 0x1, ATTR_UIDGID = 0x2, ATTR_PERMISSIONS = 0x4, ATTR_ACMODTIME = 0x8, ATTR_EXTENDED = 0x80000000u };
enum : quint32 { FX_OK = 0, FX_NO_SUCH_FILE = 2, FX_FAILURE = 4 };

// The permissions libcurl gives new files and folders.
constexpr quint32 kFilePermissions = 0644;
constexpr quint32 kFolderPermissions = 0755;

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

// libcurl's result code for an SFTP status.
int codeOfStatus(quint32 status)
{
    switch (status) {
    case 2: case 10: return kFileNotFound;       // no such file, no such path
    case 3: case 12: case 17: return kAccessDenied; // permission denied, write protect, lock conflict
    case 14: case 15: return kDiskFull;          // no space, quota exceeded
    case 11: return kFileExists;
    default: return kSsh;
    }
}

QString nameOfStatus(quint32 status)
{
    switch (status) {
    case 1: return QStringLiteral("end of file");
    case 2: return QStringLiteral("no such file or directory");
    case 3: return QStringLiteral("permission denied");
    case 4: return QStringLiteral("operation failed");
    case 5: return QStringLiteral("malformed command");
    case 6: return QStringLiteral("no connection");
    case 7: return QStringLiteral("connection lost");
    case 8: return QStringLiteral("operation not supported");
    case 14: return QStringLiteral("no space left on the server");
    case 15: return QStringLiteral("quota exceeded");
    default: return QStringLiteral("SFTP status %1").arg(status);
    }
}

// Text from the server, fit for the transcript: printable, and short.
QString printable(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes.left(200));
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return text.trimmed();
}

// The server's words for a status: its message, or the status's name, and
// the status's number.
QString statusWords(quint32 status, const QByteArray &message)
{
    const QString said = printable(message);
    return QStringLiteral("%1, SFTP status %2").arg(said.isEmpty() ? nameOfStatus(status) : said).arg(status);
}

// ---- SFTP packets ------------------------------------------------------------------

void putU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}
void putU64(QByteArray &out, quint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    out.append(b, 8);
}
void putString(QByteArray &out, const QByteArray &s)
{
    putU32(out, quint32(s.size()));
    out.append(s);
}

// A packet being read: every read is checked against its end.
class Reader {
public:
    explicit Reader(QByteArrayView data) : m_data(data) {}
    bool u32(quint32 *v)
    {
        if (m_data.size() - m_at < 4)
            return false;
        *v = qFromBigEndian<quint32>(m_data.data() + m_at);
        m_at += 4;
        return true;
    }
    bool u64(quint64 *v)
    {
        if (m_data.size() - m_at < 8)
            return false;
        *v = qFromBigEndian<quint64>(m_data.data() + m_at);
        m_at += 8;
        return true;
    }
    bool string(QByteArray *s)
    {
        quint32 n = 0;
        if (!u32(&n) || quint64(m_data.size() - m_at) < n)
            return false;
        *s = m_data.sliced(m_at, n).toByteArray();
        m_at += n;
        return true;
    }
    // The file's size from an attributes block, when it has one.
    bool sizeOfAttrs(std::optional<quint64> *size)
    {
        quint32 flags = 0;
        if (!u32(&flags))
            return false;
        if (flags & ATTR_SIZE) {
            quint64 s = 0;
            if (!u64(&s))
                return false;
            *size = s;
        }
        return true;
    }

private:
    QByteArrayView m_data;
    qsizetype m_at = 0;
};

// The parent folders of a path, outermost first: "/a/b/c" gives "/a", "/a/b".
QStringList foldersOf(const QString &path)
{
    QStringList folders;
    for (qsizetype at = path.indexOf(u'/', 1); at > 0; at = path.indexOf(u'/', at + 1))
        folders << path.left(at);
    return folders;
}

ssize_t sendNoSignal(libssh2_socket_t socket, const void *buffer, size_t length, int flags, void **)
{
    const ssize_t n = ::send(socket, buffer, length, flags | MSG_NOSIGNAL);
    return n < 0 ? -errno : n;
}
ssize_t receive(libssh2_socket_t socket, void *buffer, size_t length, int flags, void **)
{
    const ssize_t n = ::recv(socket, buffer, length, flags);
    return n < 0 ? -errno : n;
}

} // namespace

// ---- the connection ---------------------------------------------------------------

struct SFTPSession::Connection {
    Login login;
    Log log;
    std::function<bool()> stop;
    LoginSteps steps;
    std::shared_ptr<LineCutter> cutter; // holds the socket, where given

    int socket = -1;
    LIBSSH2_SESSION *ssh = nullptr;
    LIBSSH2_CHANNEL *channel = nullptr;
    bool ready = false; // logged in, the SFTP subsystem answered
    bool loggedIn = false;
    bool hostKeyChanged = false;
    bool hostKeyRevoked = false; // and the key it showed is marked revoked
    QString error;
    QByteArray home; // the login's folder, for "/~/" paths
    quint64 writeChunk = kLeastWriteChunk;
    quint64 mostFiles = kMostFiles;
    bool statvfs = false; // the server tells a folder's free space ("statvfs@openssh.com")
    SendWindow window; // of this connection's line

    QByteArray out; // requests not yet taken by the channel
    qsizetype outAt = 0;
    QByteArray in; // what the server sent, not yet a whole packet
    quint32 nextId = 1;
    // The server's last answer, in the time the program ran: a stop of the
    // program is not the server's silence.
    RunClock::time_point lastAnswer;

    ~Connection() { disconnect(); }

    bool stopped() const { return stop && stop(); }
    void say(const QString &line) { if (log) log(line + u'\n'); }

    // ---- waiting ------------------------------------------------------------
    // Waits for the socket to be ready for what libssh2 waits for (reading
    // always; writing when it has something to send), at most ms.
    void wait(int ms)
    {
        if (socket < 0)
            return;
        pollfd p{socket, POLLIN, 0};
        if (ssh && (libssh2_session_block_directions(ssh) & LIBSSH2_SESSION_BLOCK_OUTBOUND))
            p.events |= POLLOUT;
        ::poll(&p, 1, std::max(0, ms));
    }

    // Runs a libssh2 step until it no longer answers "again", waiting for
    // the socket in between; a pause or the connect time limit ends it.
    template <typename Step>
    int blocking(Step step, Clock::time_point deadline, int *rc)
    {
        for (;;) {
            *rc = step();
            if (*rc != LIBSSH2_ERROR_EAGAIN)
                return kOk;
            if (stopped())
                return kAborted;
            if (Clock::now() >= deadline)
                return kTimedOut;
            wait(kLongestWaitMs);
        }
    }

    QString sshError() const
    {
        char *message = nullptr;
        if (ssh)
            libssh2_session_last_error(ssh, &message, nullptr, 0);
        return message && *message ? QString::fromUtf8(message) : QStringLiteral("connection failed");
    }

    // ---- connecting -----------------------------------------------------------
    // A socket of the connection's, held by the cutter from its opening to
    // its close.
    int openedSocket(int s)
    {
        if (s >= 0 && cutter)
            cutter->opened(s);
        return s;
    }
    void closeSocket(int s)
    {
        if (cutter)
            cutter->close(s);
        else
            ::close(s);
    }

    // Cut off by a stop (LineCutter): whatever failed, it ended as a pause.
    bool cut() const { return cutter && cutter->isCut(); }

    int fail(int rc, const QString &why)
    {
        if (cut())
            rc = kAborted;
        error = rc == kAborted ? QString() : why;
        disconnect();
        return rc;
    }

    int openSocket(Clock::time_point deadline)
    {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_family = AF_UNSPEC;
        addrinfo *found = nullptr;
        const QByteArray host = login.host.toUtf8();
        const QByteArray port = QByteArray::number(login.port);
        if (getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found)
            return fail(kCouldntResolve, QStringLiteral("Could not resolve host: %1").arg(login.host));
        int rc = kCouldntConnect;
        for (addrinfo *a = found; a && socket < 0; a = a->ai_next) {
            const int s = openedSocket(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
            if (s < 0)
                continue;
            if (::connect(s, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
                pollfd p{s, POLLOUT, 0};
                int error = ETIMEDOUT;
                while (!stopped() && Clock::now() < deadline) {
                    if (::poll(&p, 1, kLongestWaitMs) > 0) {
                        socklen_t len = sizeof(error);
                        getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len);
                        break;
                    }
                }
                if (stopped())
                    rc = kAborted;
                if (error == 0) {
                    socket = s;
                    break;
                }
            }
            closeSocket(s);
        }
        freeaddrinfo(found);
        if (socket < 0)
            return fail(rc, rc == kAborted ? QString() : QStringLiteral("Failed to connect to %1 port %2").arg(login.host).arg(login.port));
        const int on = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
        say(QStringLiteral("Connected to %1 port %2").arg(login.host).arg(login.port));
        return kOk;
    }

    // The host's entries in the known hosts, read one line at a time; a
    // line that cannot be read is named and skipped.
    KnownHosts::HostEntries hostEntries()
    {
        KnownHosts::HostEntries entries = KnownHosts::Find(login.knownHostsFile, login.host, login.port);
        for (int line : std::as_const(entries.unreadable))
            say(KnownHosts::kLineSkipped().arg(line).arg(login.knownHostsFile));
        return entries;
    }

    // A key the host has an entry for: fine. A host without any entry:
    // trusted, and recorded. Any other key, of the recorded type or another:
    // refused.
    int checkHostKey(const KnownHosts::HostEntries &entries)
    {
        size_t length = 0;
        int type = 0;
        const char *key = libssh2_session_hostkey(ssh, &length, &type);
        if (!key)
            return fail(kPeerFailedVerification, QStringLiteral("The server sent no host key."));
        const QByteArray blob(key, qsizetype(length));
        switch (KnownHosts::Judge(entries, blob)) {
        case KnownHosts::Verdict::Known:
            say(QStringLiteral("The host key matches the recorded one"));
            return kOk;
        case KnownHosts::Verdict::New:
            say(QStringLiteral("The host key is recorded on first use"));
            KnownHosts::Record(login.knownHostsFile, login.host, login.port, blob);
            return kOk;
        case KnownHosts::Verdict::Changed:
            break;
        case KnownHosts::Verdict::Revoked:
            hostKeyChanged = hostKeyRevoked = true;
            return fail(kPeerFailedVerification, QStringLiteral("The host key is marked as revoked."));
        }
        hostKeyChanged = true;
        return fail(kPeerFailedVerification, QStringLiteral("The host key differs from the recorded one."));
    }

    static void answerPrompts(const char *, int, const char *, int, int prompts, const LIBSSH2_USERAUTH_KBDINT_PROMPT *,
                              LIBSSH2_USERAUTH_KBDINT_RESPONSE *responses, void **abstract)
    {
        auto *self = static_cast<Connection *>(*abstract);
        const QByteArray password = self->login.password.toUtf8();
        for (int i = 0; i < prompts; ++i) {
            responses[i].text = static_cast<char *>(std::malloc(size_t(password.size()) + 1));
            if (!responses[i].text) {
                responses[i].length = 0;
                continue;
            }
            std::memcpy(responses[i].text, password.constData(), size_t(password.size()) + 1);
            responses[i].length = unsigned(password.size());
        }
    }

    // By password, asked at once, and by keyboard-interactive (the password
    // as the answer to every prompt) where the server takes no password:
    // asking first which methods it takes would cost every login a round
    // trip, and nearly every server takes a password.
    int authenticate(Clock::time_point deadline)
    {
        const QByteArray user = login.user.toUtf8();
        const QByteArray password = login.password.toUtf8();
        int rc = 0;
        say(QStringLiteral("SSH authentication by password"));
        int step = blocking([&] {
            return libssh2_userauth_password_ex(ssh, user.constData(), unsigned(user.size()), password.constData(),
                                                unsigned(password.size()), nullptr);
        }, deadline, &rc);
        if (step != kOk)
            return fail(step, QString());
        if (rc != 0 && rc != LIBSSH2_ERROR_AUTHENTICATION_FAILED && rc != LIBSSH2_ERROR_PASSWORD_EXPIRED)
            return fail(kLoginDenied, QStringLiteral("Login denied: ") + sshError());
        if (rc != 0) {
            say(QStringLiteral("SSH authentication by keyboard interactive"));
            step = blocking([&] {
                return libssh2_userauth_keyboard_interactive_ex(ssh, user.constData(), unsigned(user.size()),
                                                                &Connection::answerPrompts);
            }, deadline, &rc);
            if (step != kOk)
                return fail(step, QString());
        }
        if (rc != 0 || !libssh2_userauth_authenticated(ssh))
            return fail(kLoginDenied, QStringLiteral("Login denied"));
        loggedIn = true;
        say(QStringLiteral("Authentication complete"));
        return kOk;
    }

    int connect()
    {
        if (ready)
            return kOk;
        disconnect();
        globalInit();
        error.clear();
        hostKeyChanged = hostKeyRevoked = false;
        loggedIn = false;
        const Clock::time_point deadline = Clock::now() + kConnectTimeout;
        if (const int rc = openSocket(deadline))
            return rc;
        ssh = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
        if (!ssh)
            return fail(kSsh, QStringLiteral("Failure establishing ssh session"));
        libssh2_session_callback_set(ssh, LIBSSH2_CALLBACK_SEND, reinterpret_cast<void *>(&sendNoSignal));
        libssh2_session_callback_set(ssh, LIBSSH2_CALLBACK_RECV, reinterpret_cast<void *>(&receive));
        libssh2_session_set_blocking(ssh, 0);
        // The key types the host has entries for are asked first, as
        // OpenSSH asks: a server that has the recorded key shows it.
        const KnownHosts::HostEntries entries = hostEntries();
        libssh2_session_method_pref(ssh, LIBSSH2_METHOD_HOSTKEY, KnownHosts::Methods(entries).constData());
        int rc = 0;
        int step = blocking([&] { return libssh2_session_handshake(ssh, libssh2_socket_t(socket)); }, deadline, &rc);
        if (step != kOk)
            return fail(step, QString());
        if (rc != 0)
            return fail(kSsh, QStringLiteral("Failure establishing ssh session: ") + sshError());
        const char *cipher = libssh2_session_methods(ssh, LIBSSH2_METHOD_CRYPT_CS);
        const char *mac = libssh2_session_methods(ssh, LIBSSH2_METHOD_MAC_CS);
        say(QStringLiteral("SSH session: %1, %2").arg(QString::fromUtf8(cipher ? cipher : "-"),
                                                       QString::fromUtf8(mac ? mac : "-")));
        if (const int checked = checkHostKey(entries))
            return checked;
        if (steps.keyChecked)
            steps.keyChecked();
        if (steps.mayAuthenticate && !steps.mayAuthenticate())
            return fail(kAborted, QString());
        if (const int authenticated = authenticate(deadline))
            return authenticated;
        if (steps.authenticated)
            steps.authenticated();
        step = blocking([&] {
            channel = libssh2_channel_open_session(ssh);
            return channel ? 0 : libssh2_session_last_errno(ssh);
        }, deadline, &rc);
        if (step != kOk)
            return fail(step, QString());
        if (!channel)
            return fail(kSsh, QStringLiteral("Unable to startup SFTP: ") + sshError());
        step = blocking([&] { return libssh2_channel_process_startup(channel, "subsystem", 9, "sftp", 4); }, deadline, &rc);
        if (step != kOk)
            return fail(step, QString());
        if (rc != 0)
            return fail(kSsh, QStringLiteral("Unable to startup SFTP: ") + sshError());
        return startSftp(deadline);
    }

    // The version exchange, the login's folder and the server's limits, all
    // asked at once: the server takes its requests in order, so the two
    // questions behind the version are answered once it is agreed (a
    // server that knows no "limits@openssh.com" says so, and the least
    // write goes), a round trip each that no login waits for.
    int startSftp(Clock::time_point deadline)
    {
        out.clear();
        outAt = 0;
        in.clear();
        QByteArray init;
        init.append(char(FXP_INIT));
        putU32(init, 3);
        queue(init);
        QByteArray realpath;
        realpath.append(char(FXP_REALPATH));
        putU32(realpath, nextId++);
        putString(realpath, ".");
        queue(realpath);
        QByteArray limits;
        limits.append(char(FXP_EXTENDED));
        putU32(limits, nextId++);
        putString(limits, "limits@openssh.com");
        queue(limits);
        // What the server takes at once (the channel's window, which
        // OpenSSH opens with the subsystem, another server perhaps with
        // its version) is under way from the first write.
        const qint64 opened = qint64(libssh2_channel_window_write_ex(channel, nullptr));
        const qint64 asked = queued();
        const Clock::time_point initSent = Clock::now();
        QByteArray packet;
        if (const int rc = awaitPacket(&packet, deadline))
            return rc;
        if (packet.isEmpty() || quint8(packet[0]) != FXP_VERSION)
            return fail(kWeirdReply, QStringLiteral("no SFTP version"));
        window = SendWindow(std::max(opened, qint64(libssh2_channel_window_write_ex(channel, nullptr)) + asked));
        window.answered(Clock::now() - initSent);
        writeChunk = kLeastWriteChunk;
        mostFiles = kMostFiles;
        statvfs = false;
        {
            Reader r(QByteArrayView(packet).sliced(1));
            quint32 version = 0;
            QByteArray name, data;
            r.u32(&version);
            while (r.string(&name) && r.string(&data))
                statvfs = statvfs || name == "statvfs@openssh.com";
        }
        QByteArray name;
        for (int answers = 2; answers > 0; --answers) {
            if (const int rc = awaitPacket(&packet, deadline))
                return rc;
            Reader r(QByteArrayView(packet).sliced(1));
            quint32 id = 0, count = 0;
            quint64 packetLength = 0, readLength = 0, writeLength = 0, handles = 0;
            const quint8 type = packet.isEmpty() ? 0 : quint8(packet[0]);
            if (type == FXP_NAME && r.u32(&id) && r.u32(&count) && count >= 1) {
                r.string(&name);
            } else if (type == FXP_EXTENDED_REPLY && r.u32(&id) && r.u64(&packetLength) && r.u64(&readLength)
                       && r.u64(&writeLength) && r.u64(&handles)) {
                if (writeLength > 0)
                    writeChunk = std::clamp(writeLength, kLeastWriteChunk, kLargestWriteChunk);
                if (handles > 0)
                    mostFiles = std::clamp<quint64>(handles / 2, 1, kMostFiles);
            }
        }
        if (!name.startsWith('/'))
            return fail(kWeirdReply, QStringLiteral("no name for the login's folder"));
        say(QStringLiteral("SFTP: writes of %1 KiB, %2 files at once, %3 KiB under way at first")
                .arg(writeChunk / 1024)
                .arg(mostFiles)
                .arg(window.bytes() / 1024));
        home = name;
        ready = true;
        lastAnswer = RunClock::now();
        return kOk;
    }

    // One whole packet from the server, while nothing else is under way.
    int awaitPacket(QByteArray *packet, Clock::time_point deadline)
    {
        for (;;) {
            if (const int rc = pump())
                return fail(rc, error);
            if (takePacket(packet))
                return error.isEmpty() ? kOk : fail(kSsh, error);
            if (stopped())
                return fail(kAborted, QString());
            if (Clock::now() >= deadline)
                return fail(kTimedOut, QStringLiteral("no answer"));
            wait(kLongestWaitMs);
        }
    }

    void disconnect()
    {
        ready = false;
        if (ssh) {
            if (channel)
                libssh2_channel_close(channel); // once; it does not wait
            libssh2_session_disconnect(ssh, "Upload done");
        }
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
        if (channel)
            libssh2_channel_free(channel);
        channel = nullptr;
        if (ssh)
            libssh2_session_free(ssh);
        ssh = nullptr;
        if (socket >= 0)
            closeSocket(socket);
        socket = -1;
        out.clear();
        outAt = 0;
        in.clear();
    }

    // ---- the channel ------------------------------------------------------------
    void queue(const QByteArray &body)
    {
        putU32(out, quint32(body.size()));
        out.append(body);
    }
    qsizetype queued() const { return out.size() - outAt; }

    // Hands queued requests to the channel and takes what the server sent;
    // whether anything moved is in *moved. A broken connection: its code.
    int pump(bool *moved = nullptr)
    {
        while (outAt < out.size()) {
            const ssize_t n = libssh2_channel_write(channel, out.constData() + outAt, size_t(out.size() - outAt));
            if (n == LIBSSH2_ERROR_EAGAIN)
                break;
            if (n < 0) {
                error = sshError();
                return kSendError;
            }
            outAt += n;
            if (moved && n > 0)
                *moved = true;
        }
        if (outAt == out.size()) {
            out.clear();
            outAt = 0;
        } else if (outAt > 1024 * 1024) {
            out.remove(0, outAt);
            outAt = 0;
        }
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = libssh2_channel_read(channel, buffer, sizeof buffer);
            if (n == LIBSSH2_ERROR_EAGAIN)
                break;
            if (n < 0) {
                error = sshError();
                return kRecvError;
            }
            if (n == 0) {
                if (libssh2_channel_eof(channel)) {
                    error = QStringLiteral("closed by the server");
                    return kRecvError;
                }
                break;
            }
            in.append(buffer, n);
            lastAnswer = RunClock::now();
            if (moved)
                *moved = true;
        }
        return kOk;
    }

    // The next whole packet the server sent (its type first), if any; a
    // packet too long to be one sets error.
    bool takePacket(QByteArray *packet)
    {
        if (in.size() < 4)
            return false;
        const quint32 length = qFromBigEndian<quint32>(in.constData());
        if (length == 0 || length > kLongestPacket) {
            error = QStringLiteral("a malformed packet");
            in.clear();
            return true;
        }
        if (quint64(in.size()) < 4 + quint64(length))
            return false;
        *packet = in.mid(4, qsizetype(length));
        in.remove(0, qsizetype(length) + 4);
        return true;
    }

    QByteArray serverPath(const QString &path) const
    {
        const QByteArray p = path.toUtf8();
        if (p.startsWith("/~/"))
            return home + p.mid(2);
        return p;
    }

    // One upload(), in its stages (below).
    class Upload;
    int upload(const std::function<std::optional<Job>()> &next,
               const std::function<void(int, quint64, quint64)> &moved, const std::function<bool(const Result &)> &done);
    int sizes(const QStringList &paths, QList<std::optional<quint64>> *sizes);
    int makeFolder(const QString &path, bool *made);

    // One request and its answer, while nothing else is under way: the
    // answer's status (FX_OK for an answer that is no status), its words,
    // and its type in *type.
    int ask(quint8 request, const QByteArray &rest, quint8 *type, quint32 *status, QString *why,
            Clock::time_point deadline)
    {
        const quint32 id = nextId++;
        QByteArray body;
        body.append(char(request));
        putU32(body, id);
        body.append(rest);
        queue(body);
        QByteArray packet;
        for (;;) {
            if (const int rc = awaitPacket(&packet, deadline))
                return rc;
            Reader r(QByteArrayView(packet).sliced(1));
            quint32 answered = 0;
            if (!r.u32(&answered) || answered != id)
                continue;
            *type = quint8(packet[0]);
            *status = FX_OK;
            QByteArray message;
            if (*type == FXP_STATUS && !(r.u32(status) && r.string(&message)))
                *status = FX_FAILURE;
            *why = statusWords(*status, message);
            return kOk;
        }
    }
    int askMkdir(const QByteArray &folder, quint32 *status, QString *why, Clock::time_point deadline)
    {
        say(QStringLiteral("Creating directory '%1'").arg(QString::fromUtf8(folder)));
        QByteArray rest;
        putString(rest, folder);
        putU32(rest, ATTR_PERMISSIONS);
        putU32(rest, kFolderPermissions);
        quint8 type = 0;
        return ask(FXP_MKDIR, rest, &type, status, why, deadline);
    }
};

// ---- files under way ---------------------------------------------------------------

namespace {

struct Transfer {
    enum class Step { Size, Open, Write, Closing };
    SFTPSession::Job job;
    SFTPSession::Result result;
    std::unique_ptr<QIODevice> source;
    QByteArray path; // on the server
    Step step = Step::Size;
    QByteArray handle;
    quint64 offset = 0;       // the next byte to send
    quint64 acknowledged = 0; // bytes the server took, from startingPosition
    // The file's bytes up to inOrder are on the server: every write below
    // it was acknowledged. Writes acknowledged past a gap wait in ahead
    // (offset: end) until the gap is filled.
    quint64 inOrder = 0;
    std::map<quint64, quint64> ahead;
    int answersAwaited = 0;
    bool truncate = true;
    bool foldersTried = false;
    bool closeSent = false;
    bool stopping = false; // paused, or failed: no more data
    // A write of it failed: those sent past its end (offset beyond
    // failedEnd) may land past the gap.
    bool writeFailed = false;
    quint64 failedEnd = 0;
    bool spaceAsked = false;  // a failed write: the folder's free space asked
    bool cutTried = false;    // its copy cut back to inOrder
    bool pastGap() const { return writeFailed && offset > failedEnd; }
};

struct Pending {
    Transfer *transfer;
    quint8 request;
    quint32 bytes;  // of a write
    quint64 offset; // of a write
    Clock::time_point sent;
};

} // namespace

// ---- one upload, stage by stage ------------------------------------------------------

// One upload() on the connection: the files under way and the requests
// that await their answers. Each pass of its loop runs these stages:
//
//   heedStop      a pause: no further file and no further data; what is
//                 open is closed, and the answers are waited for a while
//   takeFiles     new files, while there is room
//   sendData      file data, oldest file first, within the window and the rate
//   hear          the requests handed to the channel, the answers taken
//   endFiles      the files that ended, in order, reported
//   timedOut      the pause's wait or the server's silence is over
//   waitForMore   a wait for the socket, where nothing moved
//
// until no file is under way and none is to be taken; where the connection
// was lost on the way, giveUp fails the files still under way.
class SFTPSession::Connection::Upload {
public:
    Upload(Connection &connection, const std::function<std::optional<Job>()> &next,
           const std::function<void(int, quint64, quint64)> &moved, const std::function<bool(const Result &)> &done)
        : c(connection), m_next(next), m_moved(moved), m_done(done), m_rateStart(Clock::now())
    {
    }
    int run();

private:
    // What an answer says, past its request's id.
    struct Answer {
        quint8 type = 0;
        quint32 status = FX_OK; // FX_OK unless a status says otherwise
        QString why;            // the server's words for the status
        Reader &rest;           // what follows: a handle, attributes, ...
    };

    // ---- the stages of a pass ----
    void heedStop();
    void takeFiles();
    bool sendData();
    int hear(bool *movedAny);
    void endFiles();
    int timedOut();
    void waitForMore(bool rateBound);
    void giveUp(int lost);
    void reportWindow() const;

    // ---- requests ----
    void request(Transfer &t, quint8 type, const QByteArray &rest, quint32 bytes = 0, quint64 offset = 0);
    void begin(Job job);
    void sendOpen(Transfer &t);
    void startWriting(Transfer &t);
    bool sendWrite(Transfer &t);
    void sendClose(Transfer &t);
    void askSpace(Transfer &t);
    void cutBack(Transfer &t);
    void failed(Transfer &t, int rc, const QString &why);
    void notStored(Transfer &t, const Answer &a);
    // The data still to send of the files taken.
    quint64 toSend() const;
    // Whether the data sent since the upload began has reached the rate.
    bool rateReached() const;

    // ---- answers ----
    void answer(const QByteArray &packet);
    void tookStat(Transfer &t, const Answer &a);
    void tookOpen(Transfer &t, const Answer &a);
    void tookMkdir(Transfer &t, const Answer &a);
    void tookWrite(Transfer &t, const Answer &a, const Pending &p, Clock::time_point now);
    void tookClose(Transfer &t, const Answer &a);
    void tookSpace(Transfer &t, const Answer &a);
    void tookCut(Transfer &t, const Answer &a);
    static bool ended(const Transfer &t);
    // What the file's copy holds of its bytes as it ends.
    static ServerCopies::Copy heldBy(const Transfer &t);

    Connection &c;
    const std::function<std::optional<Job>()> &m_next;
    const std::function<void(int, quint64, quint64)> &m_moved;
    const std::function<bool(const Result &)> &m_done;

    std::deque<std::unique_ptr<Transfer>> m_transfers;
    std::unordered_map<quint32, Pending> m_pending;
    qint64 m_unacknowledged = 0;
    bool m_taking = true;
    std::optional<Clock::time_point> m_drainUntil;
    // The send rate: bytes of file data sent since the upload began.
    Clock::time_point m_rateStart;
    qint64 m_rateBytes = 0;
};

int SFTPSession::Connection::upload(const std::function<std::optional<Job>()> &next,
                                    const std::function<void(int, quint64, quint64)> &moved,
                                    const std::function<bool(const Result &)> &done)
{
    if (const int rc = connect())
        return rc;
    lastAnswer = RunClock::now();
    return Upload(*this, next, moved, done).run();
}

int SFTPSession::Connection::Upload::run()
{
    int lost = kOk; // why the connection is given up
    for (;;) {
        const bool stop = c.stopped();
        if (stop)
            heedStop();
        takeFiles();
        const bool rateBound = sendData();
        bool movedAny = false;
        if ((lost = hear(&movedAny)) != kOk)
            break;
        endFiles();
        if (m_transfers.empty() && (!m_taking || stop))
            break;
        if ((lost = timedOut()) != kOk)
            break;
        if (!movedAny)
            waitForMore(rateBound);
    }
    reportWindow();
    if (lost != kOk)
        giveUp(lost);
    return kOk;
}

// ---- the stages of a pass ------------------------------------------------------------

void SFTPSession::Connection::Upload::heedStop()
{
    if (m_drainUntil)
        return;
    m_drainUntil = Clock::now() + kDrainTimeout;
    m_taking = false;
    for (auto &t : m_transfers) {
        t->stopping = true;
        if (!t->handle.isEmpty() && !t->closeSent && t->step == Transfer::Step::Write)
            sendClose(*t);
    }
}

// New files, while there is room: the data still to send of the files
// taken is less than twice what the connection keeps under way. A file's
// data goes only once its open is answered, and the server answers it
// behind all that is under way before it, a window's worth and a round
// trip later: by then the files taken before it have that much to send
// still, so the line never waits for a file to open. (Holding no more than
// one window's worth, a connection that sent little kept its window small
// and so opened its files too late to send more: one of four stayed at a
// fifth of the others' pace.) No more is taken, so that no file waits here
// that another session could send sooner.
void SFTPSession::Connection::Upload::takeFiles()
{
    while (m_taking && m_transfers.size() < c.mostFiles && c.queued() < 256 * 1024
           && toSend() < 2 * quint64(c.window.bytes())) {
        std::optional<Job> job = m_next ? m_next() : std::nullopt;
        if (!job) {
            m_taking = false;
            break;
        }
        begin(std::move(*job));
    }
}

// File data, oldest file first, within the window and the rate; whether
// the rate held it back.
bool SFTPSession::Connection::Upload::sendData()
{
    bool rateBound = false;
    for (auto &t : m_transfers) {
        if (t->step != Transfer::Step::Write || t->stopping)
            continue;
        while (t->offset < t->result.size && m_unacknowledged < c.window.bytes() && c.queued() < 512 * 1024) {
            if (rateReached()) {
                rateBound = true;
                break;
            }
            if (!sendWrite(*t))
                break;
        }
        if (t->offset >= t->result.size && !t->closeSent && t->result.rc == kOk)
            sendClose(*t); // right behind the last write
        if (rateBound || m_unacknowledged >= c.window.bytes() || c.queued() >= 512 * 1024)
            break;
    }
    return rateBound;
}

// Hands the requests to the channel and takes the server's answers; a
// broken connection or a malformed packet: its code.
int SFTPSession::Connection::Upload::hear(bool *movedAny)
{
    const int rc = c.pump(movedAny);
    if (rc != kOk)
        return rc;
    QByteArray packet;
    while (c.takePacket(&packet)) {
        if (!c.error.isEmpty())
            return kWeirdReply;
        if (!packet.isEmpty())
            answer(packet);
    }
    return kOk;
}

// The files that ended, in order: each reported once. One that failed past
// a gap is cut back first.
void SFTPSession::Connection::Upload::endFiles()
{
    for (auto it = m_transfers.begin(); it != m_transfers.end();) {
        Transfer &t = **it;
        if (!ended(t)) {
            ++it;
            continue;
        }
        if (t.pastGap() && !t.cutTried) {
            cutBack(t);
            ++it;
            continue;
        }
        if (t.result.rc == kOk && t.stopping)
            t.result.rc = kAborted;
        if (t.result.rc == kReadError && t.result.errorText.isEmpty())
            t.result.errorText = t.source->errorString();
        t.result.held = heldBy(t);
        const Result result = t.result;
        it = m_transfers.erase(it);
        if (m_done && !m_done(result))
            m_taking = false;
    }
}

// The pause's wait for the answers is over (kAborted), or the server has
// not answered for too long (kTimedOut); else kOk.
int SFTPSession::Connection::Upload::timedOut()
{
    const Clock::time_point now = Clock::now();
    if (m_drainUntil && now >= *m_drainUntil)
        return kAborted;
    if (!m_pending.empty() && RunClock::now() - c.lastAnswer >= kAnswerTimeout) {
        c.error = QStringLiteral("no answer for %1 seconds")
                      .arg(std::chrono::duration_cast<std::chrono::seconds>(kAnswerTimeout).count());
        return kTimedOut;
    }
    return kOk;
}

// Nothing moved: a wait for the socket, no longer than the rate needs.
void SFTPSession::Connection::Upload::waitForMore(bool rateBound)
{
    int ms = kLongestWaitMs;
    if (rateBound && c.login.maxSendSpeed > 0) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - m_rateStart).count();
        const double ahead = double(m_rateBytes) / double(c.login.maxSendSpeed) - elapsed;
        ms = std::clamp(int(ahead * 1000) + 1, 1, kLongestWaitMs);
    }
    c.wait(ms);
}

// The connection is given up: whatever was under way ends with it.
void SFTPSession::Connection::Upload::giveUp(int lost)
{
    const QString why = c.error;
    c.disconnect();
    for (auto &t : m_transfers) {
        if (t->result.rc == kOk) {
            t->result.rc = lost == kAborted || c.cut() || (t->stopping && lost != kTimedOut) ? kAborted : lost;
            if (t->result.rc != kAborted)
                t->result.errorText = why;
        }
        // The writes under way may have landed, or not; after a failed
        // write, those past it may have landed past the gap.
        t->result.held = heldBy(*t);
        if (m_done)
            m_done(t->result);
    }
}

void SFTPSession::Connection::Upload::reportWindow() const
{
    if (m_rateBytes <= 0)
        return;
    const auto roundTrip = c.window.shortestRoundTrip();
    c.say(QStringLiteral("SFTP: up to %1 KiB under way, shortest round trip %2 ms")
              .arg(c.window.largest() / 1024)
              .arg(roundTrip ? std::chrono::duration<double, std::milli>(*roundTrip).count() : -1.0, 0, 'f', 2));
}

// ---- requests ------------------------------------------------------------------------

void SFTPSession::Connection::Upload::request(Transfer &t, quint8 type, const QByteArray &rest, quint32 bytes,
                                              quint64 offset)
{
    const quint32 id = c.nextId++;
    putU32(c.out, quint32(rest.size() + 5));
    c.out.append(char(type));
    putU32(c.out, id);
    c.out.append(rest);
    m_pending.emplace(id, Pending{&t, type, bytes, offset, Clock::now()});
    ++t.answersAwaited;
}

// A file taken: its size asked, or, where the job knows what the server
// holds, opened at once.
void SFTPSession::Connection::Upload::begin(Job job)
{
    auto t = std::make_unique<Transfer>();
    t->result.tag = job.tag;
    t->path = c.serverPath(job.path);
    if (job.localFile.isEmpty()) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(job.data);
        buffer->open(QIODevice::ReadOnly);
        t->source = std::move(buffer);
    } else {
        auto file = std::make_unique<QFile>(job.localFile);
        if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            t->result.rc = kReadError;
        t->source = std::move(file);
    }
    t->result.size = quint64(std::max<qint64>(0, t->source->size()));
    t->job = std::move(job);
    if (t->result.rc == kOk) {
        if (t->job.askSize) {
            QByteArray rest;
            putString(rest, t->path);
            request(*t, FXP_STAT, rest);
        } else {
            if (t->job.held > 0 && t->job.held < t->result.size) {
                t->result.startingPosition = t->job.held;
                t->truncate = false;
            }
            sendOpen(*t);
        }
    }
    m_transfers.push_back(std::move(t));
}

void SFTPSession::Connection::Upload::sendOpen(Transfer &t)
{
    t.step = Transfer::Step::Open;
    QByteArray rest;
    putString(rest, t.path);
    putU32(rest, FXF_WRITE | FXF_CREAT | (t.truncate ? quint32(FXF_TRUNC) : 0u));
    putU32(rest, ATTR_PERMISSIONS);
    putU32(rest, kFilePermissions);
    request(t, FXP_OPEN, rest);
}

// The file's data, from where the server's copy ends.
void SFTPSession::Connection::Upload::startWriting(Transfer &t)
{
    t.step = Transfer::Step::Write;
    if (!t.source->seek(qint64(t.result.startingPosition))) {
        failed(t, kReadError, QString());
        return;
    }
    t.offset = t.result.startingPosition;
    t.inOrder = t.offset;
    if (t.offset >= t.result.size)
        sendClose(t);
}

// The file's next write; false where its data could not be read.
bool SFTPSession::Connection::Upload::sendWrite(Transfer &t)
{
    const qint64 n = qint64(std::min<quint64>(c.writeChunk, t.result.size - t.offset));
    QByteArray rest;
    rest.reserve(n + t.handle.size() + 16);
    putString(rest, t.handle);
    putU64(rest, t.offset);
    putU32(rest, quint32(n));
    const qsizetype at = rest.size();
    rest.resize(at + n);
    if (t.source->read(rest.data() + at, n) != n) {
        failed(t, kReadError, QString());
        return false;
    }
    request(t, FXP_WRITE, rest, quint32(n), t.offset);
    t.offset += quint64(n);
    m_unacknowledged += n;
    m_rateBytes += n;
    return true;
}

void SFTPSession::Connection::Upload::sendClose(Transfer &t)
{
    t.step = Transfer::Step::Closing;
    t.closeSent = true;
    QByteArray rest;
    putString(rest, t.handle);
    request(t, FXP_CLOSE, rest);
}

// A write that failed with the server's generic failure: whether its disk
// is full is asked of the file's folder, where the server tells it.
void SFTPSession::Connection::Upload::askSpace(Transfer &t)
{
    if (!c.statvfs || t.spaceAsked)
        return;
    t.spaceAsked = true;
    QByteArray rest;
    putString(rest, "statvfs@openssh.com");
    const qsizetype slash = t.path.lastIndexOf('/');
    putString(rest, slash > 0 ? t.path.left(slash) : QByteArray("/"));
    request(t, FXP_EXTENDED, rest);
}

// A file that failed after writes past a gap were sent: those may have
// landed, so its copy on the server is cut back to where every write was
// taken (a next run continues from there, not from a size that holds a
// gap).
void SFTPSession::Connection::Upload::cutBack(Transfer &t)
{
    t.cutTried = true;
    c.say(QStringLiteral("Cutting %1 back to %2 bytes, where every write was taken")
              .arg(QString::fromUtf8(t.path))
              .arg(t.inOrder));
    QByteArray rest;
    putString(rest, t.path);
    putU32(rest, ATTR_SIZE);
    putU64(rest, t.inOrder);
    request(t, FXP_SETSTAT, rest);
}

// The file fails (the first failure is the one it reports): no more data,
// and an open file is closed.
void SFTPSession::Connection::Upload::failed(Transfer &t, int rc, const QString &why)
{
    if (t.result.rc == kOk) {
        t.result.rc = rc;
        t.result.errorText = why;
    }
    t.stopping = true;
    if (!t.handle.isEmpty() && !t.closeSent)
        sendClose(t);
}

// A failure of the server's own (an open, a write or a close that it could
// not carry out, SFTP's generic failure): the file is not stored, and
// perhaps the disk is full.
void SFTPSession::Connection::Upload::notStored(Transfer &t, const Answer &a)
{
    failed(t, a.status == FX_FAILURE ? kNotStored : codeOfStatus(a.status), a.why);
    if (a.status == FX_FAILURE)
        askSpace(t);
}

quint64 SFTPSession::Connection::Upload::toSend() const
{
    quint64 bytes = 0;
    for (const auto &t : m_transfers) {
        if (!t->stopping)
            bytes += t->result.size - std::min(t->result.size, std::max(t->offset, t->result.startingPosition));
    }
    return bytes;
}

bool SFTPSession::Connection::Upload::rateReached() const
{
    if (c.login.maxSendSpeed <= 0)
        return false;
    const double elapsed = std::chrono::duration<double>(Clock::now() - m_rateStart).count();
    return double(m_rateBytes) > double(c.login.maxSendSpeed) * elapsed;
}

// ---- answers -------------------------------------------------------------------------

void SFTPSession::Connection::Upload::answer(const QByteArray &packet)
{
    Reader r(QByteArrayView(packet).sliced(1));
    quint32 id = 0;
    if (!r.u32(&id))
        return;
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return; // an answer to a request of a file given up
    const Pending p = found->second;
    m_pending.erase(found);
    const Clock::time_point now = Clock::now();
    c.window.answered(now - p.sent);
    Transfer &t = *p.transfer;
    --t.answersAwaited;
    Answer a{quint8(packet[0]), FX_OK, QString(), r};
    QByteArray message;
    if (a.type == FXP_STATUS) {
        if (!r.u32(&a.status))
            a.status = 4;
        else
            r.string(&message);
    }
    a.why = statusWords(a.status, message);
    switch (p.request) {
    case FXP_STAT: tookStat(t, a); break;
    case FXP_OPEN: tookOpen(t, a); break;
    case FXP_MKDIR: tookMkdir(t, a); break;
    case FXP_WRITE: tookWrite(t, a, p, now); break;
    case FXP_CLOSE: tookClose(t, a); break;
    case FXP_EXTENDED: tookSpace(t, a); break;
    case FXP_SETSTAT: tookCut(t, a); break;
    default: break;
    }
}

// The server's size of the file: whole there already, continued, or sent
// again whole where the server holds more.
void SFTPSession::Connection::Upload::tookStat(Transfer &t, const Answer &a)
{
    std::optional<quint64> size;
    if (a.type == FXP_ATTRS && a.rest.sizeOfAttrs(&size) && size) {
        // Only a copy the job vouches for counts.
        const bool own = !t.job.own || t.job.own->holds(*size);
        if (own && *size == t.result.size) {
            // Whole on the server already.
            t.result.startingPosition = *size;
            t.step = Transfer::Step::Closing;
            return;
        }
        if (*size > t.result.size) {
            t.result.largerOnServer = true;
        } else if (!own) {
            t.result.notOwn = *size;
        } else {
            t.result.startingPosition = *size;
            t.truncate = false;
        }
    } else if (a.type != FXP_ATTRS && a.status != FX_NO_SUCH_FILE) {
        failed(t, codeOfStatus(a.status), a.why);
        return;
    }
    if (!t.stopping)
        sendOpen(t);
}

void SFTPSession::Connection::Upload::tookOpen(Transfer &t, const Answer &a)
{
    if (a.type == FXP_HANDLE && a.rest.string(&t.handle) && !t.handle.isEmpty()) {
        if (t.stopping)
            sendClose(t);
        else
            startWriting(t);
    } else if (a.type == FXP_STATUS && a.status == FX_NO_SUCH_FILE && t.job.createDirs && !t.foldersTried
               && !t.stopping) {
        // Its folders, all at once, and the file again right behind them:
        // the server takes them in order, so the open finds the folders
        // made (one that was there already fails, and matters not).
        t.foldersTried = true;
        for (const QString &folder : foldersOf(QString::fromUtf8(t.path))) {
            c.say(QStringLiteral("Creating directory '%1'").arg(folder));
            QByteArray rest;
            putString(rest, folder.toUtf8());
            putU32(rest, ATTR_PERMISSIONS);
            putU32(rest, kFolderPermissions);
            request(t, FXP_MKDIR, rest);
        }
        sendOpen(t);
    } else {
        notStored(t, a);
    }
}

void SFTPSession::Connection::Upload::tookMkdir(Transfer &t, const Answer &a)
{
    if (a.type == FXP_STATUS && a.status == FX_OK)
        t.result.madeFolder = true;
}

// A write the server took: the bytes up to where every write was taken
// move on. One it refused fails the file; those sent past it may land
// past a gap.
void SFTPSession::Connection::Upload::tookWrite(Transfer &t, const Answer &a, const Pending &p,
                                                Clock::time_point now)
{
    m_unacknowledged -= p.bytes;
    if (a.type == FXP_STATUS && a.status == FX_OK) {
        c.window.acknowledged(p.bytes, now);
        t.acknowledged += p.bytes;
        t.result.sent = t.acknowledged;
        t.ahead[p.offset] = p.offset + p.bytes;
        for (auto at = t.ahead.begin(); at != t.ahead.end() && at->first <= t.inOrder; at = t.ahead.erase(at))
            t.inOrder = std::max(t.inOrder, at->second);
        if (m_moved)
            m_moved(t.result.tag, t.result.startingPosition + t.acknowledged, t.result.size);
        return;
    }
    if (!t.writeFailed || p.offset + p.bytes < t.failedEnd)
        t.failedEnd = p.offset + p.bytes;
    t.writeFailed = true;
    if (t.result.rc == kOk)
        c.say(QStringLiteral("The write of %1 bytes at %2 into %3 failed: %4")
                  .arg(p.bytes)
                  .arg(p.offset)
                  .arg(QString::fromUtf8(t.path), a.why));
    notStored(t, a);
}

void SFTPSession::Connection::Upload::tookClose(Transfer &t, const Answer &a)
{
    if (!(a.type == FXP_STATUS && a.status == FX_OK))
        notStored(t, a);
}

// The free space of the file's folder ("statvfs@openssh.com").
void SFTPSession::Connection::Upload::tookSpace(Transfer &t, const Answer &a)
{
    quint64 blockSize = 0, fragmentSize = 0, blocks = 0, free = 0, available = 0;
    if (a.type == FXP_EXTENDED_REPLY && a.rest.u64(&blockSize) && a.rest.u64(&fragmentSize) && a.rest.u64(&blocks)
        && a.rest.u64(&free) && a.rest.u64(&available)) {
        const quint64 bytes = available * (fragmentSize ? fragmentSize : blockSize);
        c.say(QStringLiteral("The server's disk has %1 bytes free").arg(bytes));
        if (bytes < c.writeChunk && t.result.rc == kNotStored)
            t.result.rc = kDiskFull;
    }
}

void SFTPSession::Connection::Upload::tookCut(Transfer &, const Answer &a)
{
    if (!(a.type == FXP_STATUS && a.status == FX_OK))
        c.say(QStringLiteral("The cut was refused: %1").arg(a.why));
}

ServerCopies::Copy SFTPSession::Connection::Upload::heldBy(const Transfer &t)
{
    if (t.result.rc == kOk)
        return {t.result.size, t.result.size};
    // Never opened: the copy is as it was.
    if (t.step == Transfer::Step::Size && t.job.own)
        return *t.job.own;
    const quint64 proven = std::max(t.inOrder, t.result.startingPosition);
    return {proven, t.pastGap() ? proven : std::max(t.offset, t.result.startingPosition)};
}

bool SFTPSession::Connection::Upload::ended(const Transfer &t)
{
    return t.answersAwaited == 0
           && (t.step == Transfer::Step::Closing || t.result.rc != kOk || (t.stopping && t.handle.isEmpty()));
}

// ---- sizes on the server -----------------------------------------------------------------

int SFTPSession::Connection::sizes(const QStringList &paths, QList<std::optional<quint64>> *sizes)
{
    *sizes = QList<std::optional<quint64>>(paths.size());
    if (const int rc = connect())
        return rc;
    // Requests under way at most: an order of a thousand images is asked in
    // one round trip, and the answers (some 60 bytes each) fit the
    // channel's window many times over.
    constexpr size_t kMostAsked = 2048;
    std::unordered_map<quint32, qsizetype> asked; // request id: index in paths
    qsizetype nextPath = 0;
    lastAnswer = RunClock::now();
    const auto broken = [this](int rc) {
        const QString why = error;
        disconnect();
        error = why;
        return rc;
    };
    while (nextPath < paths.size() || !asked.empty()) {
        while (nextPath < paths.size() && asked.size() < kMostAsked) {
            QByteArray body;
            body.append(char(FXP_STAT));
            const quint32 id = nextId++;
            putU32(body, id);
            putString(body, serverPath(paths[nextPath]));
            queue(body);
            asked.emplace(id, nextPath++);
        }
        bool movedAny = false;
        if (const int rc = pump(&movedAny))
            return broken(rc);
        QByteArray packet;
        while (takePacket(&packet)) {
            if (!error.isEmpty())
                return broken(kWeirdReply);
            Reader r(QByteArrayView(packet).sliced(1));
            quint32 id = 0;
            if (packet.isEmpty() || !r.u32(&id))
                continue;
            const auto found = asked.find(id);
            if (found == asked.end())
                continue;
            const qsizetype at = found->second;
            asked.erase(found);
            const quint8 type = quint8(packet[0]);
            std::optional<quint64> size;
            if (type == FXP_ATTRS && r.sizeOfAttrs(&size)) {
                (*sizes)[at] = size;
                continue;
            }
            quint32 status = 4;
            QByteArray message;
            if (type == FXP_STATUS && r.u32(&status))
                r.string(&message);
            if (type == FXP_STATUS && codeOfStatus(status) == kFileNotFound)
                continue; // no such file, or no such folder
            // The connection goes on, but the answer is no size: the
            // caller cannot tell the file is whole.
            error = QStringLiteral("the size of %1: %2").arg(paths[at], statusWords(status, message));
            return broken(codeOfStatus(status));
        }
        if (stopped())
            return broken(kAborted); // answers still under way: a fresh connection next time
        if (!asked.empty() && RunClock::now() - lastAnswer >= kAnswerTimeout) {
            error = QStringLiteral("no answer for %1 seconds")
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(kAnswerTimeout).count());
            return broken(kTimedOut);
        }
        if (!movedAny)
            wait(kLongestWaitMs);
    }
    return kOk;
}

// ---- a folder of its own ----------------------------------------------------------------

int SFTPSession::Connection::makeFolder(const QString &path, bool *made)
{
    *made = false;
    if (const int rc = connect())
        return rc;
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
    const QByteArray folder = serverPath(path);
    quint32 status = FX_OK;
    QString why;
    if (const int rc = askMkdir(folder, &status, &why, deadline))
        return rc;
    if (status == FX_OK) {
        *made = true;
        return kOk;
    }
    // Refused: there already, or a folder above it is missing.
    QByteArray rest;
    putString(rest, folder);
    quint8 type = 0;
    QString statWhy;
    quint32 statStatus = FX_OK;
    if (const int rc = ask(FXP_STAT, rest, &type, &statStatus, &statWhy, deadline))
        return rc;
    if (type == FXP_ATTRS)
        return kOk;
    if (statStatus == FX_NO_SUCH_FILE) {
        // The folders above it, outermost first (those there already
        // refuse), then the folder again.
        for (const QString &above : foldersOf(QString::fromUtf8(folder))) {
            if (const int rc = askMkdir(above.toUtf8(), &status, &why, deadline))
                return rc;
        }
        if (const int rc = askMkdir(folder, &status, &why, deadline))
            return rc;
        if (status == FX_OK) {
            *made = true;
            return kOk;
        }
    }
    // A connection whose error is set is given up (the next call connects
    // anew), as after any failure.
    return fail(status == FX_FAILURE ? kNotStored : codeOfStatus(status),
                QStringLiteral("the folder %1 could not be made: %2").arg(QString::fromUtf8(folder), why));
}

// ---- SFTPSession ------------------------------------------------------------------------

SFTPSession::SFTPSession(const Login &login, Log log, std::function<bool()> stop)
    : m_c(std::make_unique<Connection>())
{
    m_c->login = login;
    m_c->log = std::move(log);
    m_c->stop = std::move(stop);
}

SFTPSession::~SFTPSession() = default;

int SFTPSession::upload(const std::function<std::optional<Job>()> &next,
                        const std::function<void(int, quint64, quint64)> &moved,
                        const std::function<bool(const Result &)> &done)
{
    return m_c->upload(next, moved, done);
}

int SFTPSession::connect()
{
    return m_c->connect();
}

void SFTPSession::setLineCutter(std::shared_ptr<LineCutter> cutter) { m_c->cutter = std::move(cutter); }

void SFTPSession::setLoginSteps(LoginSteps steps)
{
    m_c->steps = std::move(steps);
}

int SFTPSession::sizes(const QStringList &paths, QList<std::optional<quint64>> *sizes)
{
    return m_c->sizes(paths, sizes);
}

int SFTPSession::makeFolder(const QString &path, bool *made)
{
    return m_c->makeFolder(path, made);
}

bool SFTPSession::loggedIn() const { return m_c->loggedIn; }
bool SFTPSession::hostKeyChanged() const { return m_c->hostKeyChanged; }
bool SFTPSession::hostKeyRevoked() const { return m_c->hostKeyRevoked; }
QString SFTPSession::errorText() const { return m_c->error; }
const SFTPSession::Login &SFTPSession::login() const { return m_c->login; }
