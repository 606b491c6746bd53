// SFTPSession: the uploads of a transfer session (myCURLSMBS) to an SFTP
// server, on libssh2 itself rather than through libcurl, so that several
// files are under way at once on one connection: the next files are asked
// for their size and opened while the data of the earlier ones is still on
// its way, and a file is closed right behind its last write. On a distant
// line each file then costs far less than the three or four round trips of
// one file after the other (size, open, write, close).
//
// What it keeps of myCURLSMBS's uploads:
// - the host key is checked against the program's known hosts as OpenSSH
//   checks it (KnownHosts): the key types the host has entries for are
//   asked first; a key it has an entry for is taken, a host with no entry
//   at all is trusted on first use and recorded, and any other key (of
//   the recorded type or another) refuses the connection, HostKeyChanged(),
//   as does a key marked revoked, HostKeyRevoked();
// - the login by password, or keyboard-interactive answered with it;
// - a file continues what the server holds of it, by the server's exact
//   size, unless the job says it is fresh; one the server holds whole is
//   not sent, one it holds larger is sent again whole, and so is one whose
//   copy the job does not vouch for as its own (Job::own); a file whose
//   folders are missing makes them and is opened again;
// - progress counts only what the server has acknowledged, so a pause
//   (the stop check, heard at least ten times a second) waits for the
//   answers to what was sent and the server holds exactly what was
//   reported;
// - writes are under way several at once, so after one fails the later
//   ones may still land, past a gap: a file that fails is cut back on the
//   server to where every write was acknowledged in order; its result
//   tells what its copy holds of it for sure, and at most (Result::held),
//   which a next run vouches for (Job::own);
// - a write the server could not carry out is asked about: where the
//   server tells the folder's free space (OpenSSH), a full disk is told as
//   one (70, CURLE_REMOTE_DISK_FULL);
// - results are libcurl's codes (0, 42 paused, 67 login refused, ...).
//
// A LineCutter given to it (setLineCutter) holds its connection's socket:
// a cut from another thread shuts it down, and whatever the session waits
// for on it fails at once; the socket is closed on the session's thread.
//
// One thread at a time, like the session that owns it.
#pragma once

#include "upload/servercopies.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LineCutter;

class SFTPSession {
public:
    struct Login {
        QString host;
        int port = 22;
        QString user;
        QString password;
        QString knownHostsFile;
        qint64 maxSendSpeed = 0; // bytes a second; 0: no limit
    };
    // One file to send.
    struct Job {
        int tag = 0;
        // The path as libcurl has it in the URL, percent-decoded: absolute,
        // or from the login's home when it begins with "/~/".
        QString path;
        QString localFile; // the file to send, or, when empty,
        QByteArray data;   // these bytes
        bool askSize = true;   // continue the server's copy (else replace it, or
        quint64 held = 0;      // continue from held bytes the caller knows it holds)
        // With askSize: what of the server's copy is the caller's own (what
        // it sent there): only a copy of a size it holds counts, as whole
        // or as a start to continue from; any other is replaced whole. None:
        // whatever the server holds counts.
        std::optional<ServerCopies::Copy> own;
        bool createDirs = true; // make missing folders of the path
    };
    struct Result {
        int tag = 0;
        int rc = 0; // libcurl's result code
        quint64 size = 0;
        quint64 startingPosition = 0; // bytes the server held before
        quint64 sent = 0;             // bytes the server acknowledged now
        QString errorText;            // why it failed; empty on success and pause
        bool madeFolder = false;      // a folder of its path was made for it
        bool largerOnServer = false;  // the server held more: sent again whole
        quint64 notOwn = 0;           // the bytes of a copy the server held that is not the job's own: sent again whole
        // What the file's copy on the server holds of its bytes as the
        // file ends: the first `proven` for sure (every write up to there
        // was acknowledged), at most the first `sent` (writes still under
        // way when the connection was lost may have landed). After a write
        // that failed past a gap, the copy is cut back to `proven`, and
        // nothing past it counts (where the cut failed, what lies past it
        // may be no byte of the file).
        ServerCopies::Copy held;
    };
    using Log = std::function<void(const QString &line)>;

    SFTPSession(const Login &login, Log log, std::function<bool()> stop);
    ~SFTPSession();
    SFTPSession(const SFTPSession &) = delete;
    SFTPSession &operator=(const SFTPSession &) = delete;

    // Connects and logs in, when it is not connected: 0, or the result
    // code of a connection that could not be made. upload() and sizes()
    // connect first themselves; this readies a further connection while
    // another sends.
    int connect();

    // Steps of a connect(), on its thread: keyChecked once the server's
    // host key is found good, mayAuthenticate before the login is sent
    // (false ends the connect() as a stop does), authenticated once the
    // server has taken the login, before the SFTP subsystem is started
    // (three round trips more). Unset: no step waits.
    struct LoginSteps {
        std::function<void()> keyChecked;
        std::function<bool()> mayAuthenticate;
        std::function<void()> authenticated;
    };
    void setLoginSteps(LoginSteps steps);
    // Before the first connection: the cutter that stops it, shared with
    // whoever stops the session.
    void setLineCutter(std::shared_ptr<LineCutter> cutter);

    // Sends the files next() hands out, several at once, until it hands out
    // none (std::nullopt), the stop check answers true or done() answers
    // false; connects and logs in first when it is not connected. moved()
    // tells a file's bytes on the server as they are acknowledged, done()
    // each file's result, in the order they end. Returns 0, or the result
    // code of a connection that could not be made (then no file was taken);
    // a connection lost on the way fails the files under way.
    int upload(const std::function<std::optional<Job>()> &next,
               const std::function<void(int tag, quint64 onServer, quint64 size)> &moved,
               const std::function<bool(const Result &)> &done);

    // The server's size of each file at `paths` (as in Job::path), asked
    // all at once on the connection: one round trip for them all, where a
    // folder's listing takes one for every hundred names, and a connection
    // of its own. Connects and logs in first when it is not connected. A
    // file the server does not hold has no size. Returns 0, or the result
    // code (42 for a pause, then *sizes is incomplete).
    int sizes(const QStringList &paths, QList<std::optional<quint64>> *sizes);

    // Makes the folder at `path` (as in Job::path), the folders above it
    // too where they are missing; *made tells whether this call made it
    // (false: a folder, or a file, of that name was there already).
    // Connects and logs in first when it is not connected. Returns 0, or
    // the result code (errorText() says why).
    int makeFolder(const QString &path, bool *made);

    // Whether the last upload() ran on a logged-in connection.
    bool loggedIn() const;
    // The last connection was refused for a host key other than the recorded one.
    bool hostKeyChanged() const;
    // ... and the key it showed is one the known hosts mark as revoked.
    bool hostKeyRevoked() const;
    // Why the last connection failed; empty when it did not.
    QString errorText() const;
    // The line the session was logged in with.
    const Login &login() const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_c;
};
