// myCURLSMBS: the program's session with the lab's file server, over one
// libcurl easy handle (FTP and SFTP).
//
// A session presets itself from the lab's settings (TransferSettings): the
// URL of the lab's upload folder, the login, the port, passive or active
// FTP, the SFTP host-key check against the program's known hosts. Its user
// may change the URL and the login and then run any number of transfers on
// it; libcurl keeps the connection between them.
//
//     myCURLSMBS session(settings);                       // worker thread
//     const QString folder = myCURLSMBS::ChildURL(session.UploadFolderURL(), "Order-1", true);
//     session.UploadFile(myCURLSMBS::ChildURL(folder, "photo 1.jpg", false), "/home/.../a.jpg");
//
//     session.setOptionDirListOnly(true);                 // a listing
//     session.setOptionURL(folder);
//     if (session.Perform() == 0) use(session.OutputData());
//
// Every transfer writes its protocol dialogue to the server transcript
// (Transcript), with the session's password and user name replaced by
// "******"; data (file contents, listings) never goes there.
//
// An upload continues what the server already holds of the file: the
// session asks the server for the file's size (FTP SIZE, SFTP stat) and
// sends only the rest; a file the server holds whole is not sent again, and
// one the server holds larger than the local file is sent again whole.
// Where the caller says what of the copy it sent there itself (the order's
// record, ServerCopies), no other copy counts: it is replaced whole.
//
// SFTP uploads run on libssh2 itself (SFTPSession, on a connection of their
// own), so that UploadFiles keeps several files under way at once; the
// other SFTP transfers (listings, commands, downloads) and all of FTP run on
// libcurl.
//
// Paths: ChildURL percent-encodes a folder or file name as one path
// segment and refuses "", ".", ".." and names holding "/" or a control
// character. FTP paths are relative to the login's folder, SFTP paths are
// absolute unless they begin with "/~/" (the login's home), as libcurl has
// them.
//
// One thread at a time: a session lives on the thread that runs its
// transfers.
#pragma once

#include "app/core/localized.h"
#include "upload/servercopies.h"
#include "upload/transferfailure.h"
#include "upload/transfersettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class QFile;
class QIODevice;
class SFTPSession;

// A stop that reaches the line at once: cut() (any thread) shuts down, for
// reading and writing, every connection that libcurl holds open for the
// sessions given this cutter, and every one they open after it. So each
// wait of theirs on the server ends there and then, also libcurl's goodbye
// (FTP's QUIT) as a session is closed, which a line that no longer carries
// anything to the server would hold up for ever. A cut connection is only
// shut down, never closed, here: its session's thread closes it.
class LineCutter {
public:
    void cut();
    bool isCut() const;

private:
    friend class myCURLSMBS;
    friend class SFTPSession;
    // Called on the sessions' threads (by libcurl, or SFTPSession's own
    // connection) as a connection is opened and closed; a connection is
    // closed under the lock, so that cut() never reaches another's socket
    // of the same number.
    void opened(int socket);
    int close(int socket);

    mutable std::mutex m_lock;
    std::set<int> m_sockets;
    bool m_cut = false;
};

class myCURLSMBS {
public:
    explicit myCURLSMBS(const TransferSettings &settings);
    ~myCURLSMBS();
    myCURLSMBS(const myCURLSMBS &) = delete;
    myCURLSMBS &operator=(const myCURLSMBS &) = delete;

    // ---- options: preset by the constructor, changed before a transfer ----
    // The URL of the next Perform (percent-encoded).
    QString OptionURL() const { return m_url; }
    void setOptionURL(const QString &url) { m_url = url; }
    QString OptionUsername() const { return m_user; }
    void setOptionUsername(const QString &user);
    QString OptionPassword() const { return m_password; }
    void setOptionPassword(const QString &password);
    // SFTP: the port (2222 when the lab names none); FTP: 0, as the port
    // goes into the URL.
    long OptionPort() const;
    // Active FTP: "-" (libcurl listens on the address of the control
    // connection); empty for passive FTP and SFTP.
    QString OptionFTPPort() const;
    // Passive FTP tries EPSV first.
    bool OptionFTPUseEPSV() const;
    // The known-hosts file of the SFTP host-key check; empty for FTP.
    QString OptionSSHKnownhosts() const;
    // A listing gives names only (FTP NLST), one per line.
    bool OptionDirListOnly() const { return m_dirListOnly; }
    void setOptionDirListOnly(bool namesOnly) { m_dirListOnly = namesOnly; }
    // A transfer into a folder that the server lacks makes the folder
    // first (on by default). Off, a listing of a missing folder fails
    // instead of making it.
    bool OptionCreateMissingDirs() const { return m_createMissingDirs; }
    void setOptionCreateMissingDirs(bool create) { m_createMissingDirs = create; }
    // The FTP command that lists a folder in the next Perform ("MLSD");
    // empty: LIST, or NLST with OptionDirListOnly.
    QString OptionCustomRequest() const { return m_customRequest; }
    void setOptionCustomRequest(const QString &command) { m_customRequest = command; }
    // The next Perform only connects and logs in (a login test).
    bool OptionConnectOnly() const { return m_connectOnly; }
    void setOptionConnectOnly(bool connectOnly) { m_connectOnly = connectOnly; }
    // Commands sent before, and after, the next Perform's transfer: FTP
    // commands ("DELE name", "RMD name", "MKD name"), or libcurl's SFTP
    // commands ("rm name", "rmdir name", "mkdir name"). Paths in them are
    // the server's, not URL-encoded. Commands before the transfer run on a
    // new connection, from the login's folder.
    void SetOptionQuote(const QStringList &commands) { m_quote = commands; }
    void SetOptionPostQuote(const QStringList &commands) { m_postQuote = commands; }

    const TransferSettings &settings() const { return m_settings; }
    bool isSFTP() const { return m_settings.isSFTP(); }

    // ---- URLs -------------------------------------------------------------------
    // The lab's upload folder as preset: protocol "://" host [":" port] "/"
    // [top-level folder "/"], an IPv6 host in brackets (ServerAddress).
    // Ends with "/".
    QString UploadFolderURL() const { return m_uploadFolderURL; }
    // The URL of the folder (ending "/") or file of that name in a folder
    // URL; empty when the name cannot be one path segment (IsPlainName).
    static QString ChildURL(const QString &folderURL, const QString &name, bool isFolder);
    // Whether a name can be one path segment: not empty, not "." or "..",
    // no "/" and no control character.
    static bool IsPlainName(const QString &name);

    // ---- transfers: each returns libcurl's result code --------------------------
    // 0 success, 67 (CURLE_LOGIN_DENIED) the login was refused, 42
    // (CURLE_ABORTED_BY_CALLBACK) paused, anything else a failure.
    //
    // A transfer with the options as they stand: the listing of
    // OptionURL's folder (the URL ends with "/"), the quote commands, or a
    // connect-only login test. What the server sent is OutputData() and is
    // appended to myListing().
    int Perform();
    // Connects and logs in (over FTP with TLS as any transfer would; over
    // SFTP with the host key checked and the SFTP subsystem started), and
    // sends nothing else; the next transfer goes on the same connection.
    // For a further session made ready while another sends.
    int LogIn();
    // Uploads the local file to the file URL, continuing the server's copy
    // (see above); missing folders of the URL are created. The bytes the
    // server held before are myStartingPosition(), the bytes sent
    // BytesSent(). A local file that cannot be read fails with
    // CURLE_READ_ERROR (26) before anything is sent.
    //
    // Resume::Fresh sends the file whole, replacing any copy, without
    // asking the server for its size first (one round trip less): for a
    // file whose copy there, if any, is not the caller's to continue.
    // Resume::Known continues from `held` bytes, what the server holds of
    // the file by a listing of its folder just before, without asking (0:
    // the file is sent whole, replacing any copy; less than the file's size).
    // With Resume::FromServer, `own` (where given) is what of the server's
    // copy the caller has sent there itself (ServerCopies): only a copy of
    // a size it holds counts, as whole or as a start to continue from; any
    // other copy is replaced by the whole file, and the transcript says so.
    // Held() then tells what the copy holds of the file.
    enum class Resume { FromServer, Fresh, Known };
    int UploadFile(const QString &url, const QString &localFile, Resume resume = Resume::FromServer,
                   quint64 held = 0, const std::optional<ServerCopies::Copy> &own = std::nullopt);
    // Uploads the files that next() hands out, each as UploadFile would,
    // until it hands out none, the abort check answers true, or done()
    // answers false; moved() tells a file's bytes on the server, done() each
    // file's result, in the order they end. Over SFTP several files are
    // under way at once on the session's connection (their size asked,
    // opened, written and closed while the others' data is on its way);
    // over FTP one after the other. Returns 0, or the result code of an SFTP
    // connection that could not be made before any file was taken
    // (ErrorText, HostKeyChanged and LoggedIn say more).
    struct FileUpload {
        int tag = 0;
        QString url;
        QString localFile;
        Resume resume = Resume::FromServer;
        quint64 held = 0; // with Resume::Known
        std::optional<ServerCopies::Copy> own = std::nullopt; // with Resume::FromServer
    };
    struct FileUploaded {
        int tag = 0;
        int result = 0;
        quint64 startingPosition = 0;
        quint64 sent = 0;
        QString errorText; // empty on success
        TransferFailure failure; // why it failed
        bool loggedIn = false; // the transfer got past the login (see LoggedIn)
        ServerCopies::Copy held; // what the file's copy holds of it now (Held)
    };
    int UploadFiles(const std::function<std::optional<FileUpload>()> &next,
                    const std::function<void(int tag, quint64 onServer, quint64 fileSize)> &moved,
                    const std::function<bool(const FileUploaded &)> &done);
    // Uploads the bytes to the file URL whole, replacing what the server
    // holds of it (for a small file made in memory); missing folders of the
    // URL are created.
    int UploadData(const QString &url, const QByteArray &data);
    // Over SFTP: the server's size of each of the files `names` in the
    // folder URL, asked all at once on the connection the uploads use (a
    // name the server does not hold has none). Returns 0, or the result
    // code (42 for a pause; ErrorText says why).
    int SftpSizes(const QString &folderURL, const QStringList &names, QHash<QString, quint64> *sizes);
    // Over FTP: the server's size of the file URL (SIZE), in *size; none
    // when the server holds no such file. Returns 0, or the result code.
    int FileSize(const QString &url, std::optional<quint64> *size);
    // Makes the folder (a folder URL) on the server, and the folders above
    // it where they are missing; *made tells whether this session made it
    // (false: a folder or a file of that name was there already, which no
    // upload of this session then writes into unless its caller says so).
    // Over FTP an MKD by the folder's full path, on the connection as it
    // stands (logged in first where it is not); over SFTP a mkdir on the
    // uploads' connection. Only where the server refuses it is more asked:
    // whether the folder is there, and then its parents made. Returns 0,
    // or the result code (the reason is ErrorText()).
    int MakeFolder(const QString &folderURL, bool *made);
    // Downloads the file URL into the local file, which is replaced whole
    // only when the whole file has arrived.
    int DownloadFile(const QString &url, const QString &localFile);

    // What the server sent during the last Perform.
    QByteArray OutputData() const { return m_output; }
    // The most a Perform keeps of what the server sends (bytes; 0: no
    // limit; kOutputLimit unless set). A server that sends more ends the
    // transfer with CURLE_WRITE_ERROR (23) and OutputTooLarge(), and
    // ErrorText() says so. Downloads into a file are not limited.
    static constexpr qsizetype kOutputLimit = 16 * 1024 * 1024;
    void setOutputLimit(qsizetype bytes) { m_outputLimit = bytes; }
    qsizetype OutputLimit() const { return m_outputLimit; }
    bool OutputTooLarge() const { return m_outputTooLarge; }
    // Everything the server sent during the session's Performs, in order;
    // never emptied.
    QByteArray myListing() const { return m_listing; }
    // Why the last transfer failed, in the customer's words: a sentence
    // that names the server and the cause (Failure().text()); empty after
    // success and after a pause.
    QString ErrorText() const { return m_errorText; }
    // The same as its parts: the cause, the server's or libcurl's words,
    // and the sentence for one file (TransferFailure).
    const TransferFailure &Failure() const { return m_failure; }
    // The last SFTP connection was refused because the server's host key
    // differs from the recorded one.
    bool HostKeyChanged() const { return m_hostKeyChanged; }
    // ... and the key it showed is one the known hosts mark "@revoked".
    bool HostKeyRevoked() const { return m_hostKeyRevoked; }
    // Whether TLS protects the FTP session of the last transfer that opened
    // one: its control connection and its data connections.
    bool Protected() const { return m_tlsUp && !m_protRefused; }
    // Whether this session holds the server to TLS because it has protected
    // a session before (KnownHosts::SawTls), although the installation
    // only tries TLS.
    bool HeldToTls() const { return m_heldToTls; }
    // Whether the last transfer got past the login: the server accepted
    // it, or the transfer ran on a connection that had logged in before.
    // A transfer that fails without is a session the server did not take.
    bool LoggedIn() const { return m_loggedIn; }
    // Whether the last upload found a folder of its URL missing and made
    // it: the folder then holds nothing but what this session put there.
    bool MadeFolder() const { return m_madeFolder; }
    // The shortest time between two replies of an FTP server to this
    // session (ms; -1 before any, and over SFTP): the line's round trip at
    // the least, plus the server's own time; a busy machine can only make
    // it longer.
    double ShortestRoundTripMs() const { return m_shortestRoundTripMs; }
    // Waits of this session's transfers that ended on a timer with a reply
    // standing on a connection that was quiet before the wait and that the
    // wait did not watch: a reply the session heard late (for the tests).
    int MissedReplies() const;

    // ---- progress and pause -----------------------------------------------------
    // While stop() answers true, a running transfer stops at libcurl's next
    // progress report (at least once a second) with result 42. Called on
    // the session's thread.
    void setAbortCheck(std::function<bool()> stop) { m_stop = std::move(stop); }
    // Before the first transfer: the cutter that stops this session's
    // connections (LineCutter), shared with whoever stops it; each session
    // has one of its own unless given one. Once it is cut, a transfer that
    // fails ends as a pause does (42), and the session says nothing more to
    // the server.
    void setLineCutter(std::shared_ptr<LineCutter> cutter);
    // Over SFTP, on the session's thread: keyChecked() once a login has
    // found the server's host key good, mayAuthenticate() before it sends
    // the login (false: the login ends as a stop ends it), authenticated()
    // once the server has taken it, before SFTP is started.
    void setLoginSteps(std::function<void()> keyChecked, std::function<bool()> mayAuthenticate,
                       std::function<void()> authenticated = {})
    {
        m_keyChecked = std::move(keyChecked);
        m_mayAuthenticate = std::move(mayAuthenticate);
        m_authenticated = std::move(authenticated);
    }
    // Called during an upload, on the session's thread, at every progress
    // report of libcurl: the bytes of the file that the server holds now
    // (myStartingPosition() + bytes sent) and the file's size.
    using ProgressHandler = std::function<void(quint64 onServer, quint64 fileSize)>;
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }
    // Where the last upload continued the server's copy (0: from the start).
    quint64 myStartingPosition() const { return m_startingPosition; }
    // The last upload's progress in percent of the file, rounded.
    int myPercent() const { return m_percent; }
    // The bytes the last upload sent.
    quint64 BytesSent() const { return m_sent; }
    // What the last upload's file's copy on the server holds of the file's
    // bytes as the upload ended: the first `proven` for sure (the server
    // acknowledged them, or held them before and they counted), at most
    // the first `sent` (every byte handed over may have landed).
    ServerCopies::Copy Held() const { return m_held; }

    K_TEXT(myCURLSMBS, kHostKeyChanged,
           "The SFTP server %1 showed a host key that differs from the one recorded for it, so the connection was refused. If the lab has changed its server, ask the lab to confirm it; otherwise your connection may not be safe.")
    K_TEXT(myCURLSMBS, kHostKeyRevoked,
           "The SFTP server %1 showed a host key that is marked as revoked among the known hosts, so the connection was refused: that key is no longer to be trusted. Ask the lab for its server's current key.")
    // %1 the file's name, %2 the system's reason
    K_TEXT(myCURLSMBS, kFileUnreadable, "The file \"%1\" could not be read: %2.")
    K_TEXT(myCURLSMBS, kFileNotWritten, "The file \"%1\" could not be written: %2.")
    // %1 the server, %2 why
    K_TEXT(myCURLSMBS, kCertificateRefused,
           "The FTP server %1 offers an encrypted connection, but its certificate was refused (%2), so nothing was sent.")
    K_TEXT(myCURLSMBS, kNoTls,
           "The FTP server %1 offers no encrypted connection (AUTH TLS), and this installation requires one, so the login was not sent.")
    K_TEXT(myCURLSMBS, kNoProtectedData,
           "The FTP server %1 took the login encrypted but refused to protect the data connections (PROT P), so no file was sent.")
    // %1 the server, %2 what it refused: "AUTH TLS" or "PROT P"
    K_TEXT(myCURLSMBS, kTlsWithdrawn,
           "The FTP server %1 no longer offers an encrypted connection: it refused %2, though it has protected every session with this computer before. Nothing was sent, and the order stays ready to be resumed. Please contact the lab before you try again: someone may be interfering with your connection.")
    // %1 the server, %2 its reply (over SFTP, libcurl's word for it)
    K_TEXT(myCURLSMBS, kLoginRefused, "The server %1 refused the login. Its answer: %2")
    K_TEXT(myCURLSMBS, kProtected, "The connection to %1 is protected by TLS.")
    K_TEXT(myCURLSMBS, kNotProtected, "The connection to %1 is not protected: the server offers no TLS.")
    K_TEXT(myCURLSMBS, kTlsOff, "The connection to %1 is not protected: TLS is turned off for FTP.")
    // %1 the file's name
    // %1 the limit in bytes
    K_TEXT(myCURLSMBS, kAnswerTooLarge, "the server sent more than %1 bytes where a short list was expected")
    K_TEXT(myCURLSMBS, kLargerOnServer, "The server holds more of \"%1\" than there is here; it is sent again whole.")
    // %1 the file's name on the server, %2 the bytes there; for the transcript
    K_TEXT(myCURLSMBS, kNotOwnCopy,
           "The server holds %2 bytes of \"%1\" that this order did not send there; it is sent again whole in their place.")
    // %1 the server, %2 the file's name, %3 its reply; for the transcript
    K_TEXT(myCURLSMBS, kRestartRefused,
           "The FTP server %1 does not let an upload continue a file where it stopped (it answered \"%3\"), so \"%2\" is sent again whole, and so is every further file of this session that the server holds a part of.")
    // The words of a file's failure sent again whole: %1 the words of that
    // failure, %2 the server's reply to the resume
    K_TEXT(myCURLSMBS, kRestartAndReplaceRefused,
           "%1; before, the server did not let the upload continue the file where it stopped: \"%2\"")
    // %1 the server; for the transcript
    K_TEXT(myCURLSMBS, kTls13Only,
           "The FTP server %1 refused TLS 1.2; this session tries TLS 1.3 for its control and data connections.")
    // %1 the server; for the transcript
    K_TEXT(myCURLSMBS, kTls13NoReuse,
           "The FTP server %1 did not let a data connection reuse the TLS 1.3 session of the login again, so from here on each file goes on a connection and login of its own.")
    // %1 the server, %2 the library's words
    K_TEXT(myCURLSMBS, kTls13Unusable,
           "The FTP server %1 accepts only a TLS version (1.3) that this program cannot use for its FTP data connections with that server, so nothing was sent (%2). The lab can allow TLS 1.2 on its FTP server, or offer SFTP.")
    // Whether the server refused to continue a file (APPE, REST) in this
    // session: every later file goes whole (STOR).
    bool RestartRefused() const { return m_noRestart; }

private:
    struct Handle;
    int perform();
    SFTPSession &sftp();
    int sftpLogIn();
    // One file (or the bytes of data) over SFTP.
    int sftpUpload(const QString &url, const QString &localFile, const QByteArray *data, Resume resume,
                   quint64 held = 0, const std::optional<ServerCopies::Copy> &own = std::nullopt);
    // UploadFiles over SFTP; data, when given, is what each file holds.
    int sftpUploads(const std::function<std::optional<FileUpload>()> &next,
                    const std::function<void(int, quint64, quint64)> &moved,
                    const std::function<bool(const FileUploaded &)> &done, const QByteArray *data);
    // ErrorText and HostKeyChanged after an SFTP connection's failure rc.
    // Why the last transfer failed; stopped: the program was stopped (or the
    // computer asleep) while it ran.
    void noteSftpFailure(const SFTPSession &session, int rc, const QString &errorText, bool stopped);
    void noteFailure(int rc, bool stopped);
    void setFailure(const TransferFailure &failure);
    // The sentence for a refused host key: revoked or changed.
    QString hostKeyRefusal() const;
    void reportProtection(int rc);
    // TLS on first use (mycurlsmbs.cpp): a server seen with TLS before is
    // held to it; one that protects a session is recorded; a refusal says
    // what the server refused.
    void holdToTlsWhereSeen();
    void noteTlsReply(int type, const QByteArray &line);
    void noteRestartReply(int type, const QByteArray &line);
    bool refusedTls12(int rc) const;
    bool reuseRefused(int rc) const;
    void useTls13();
    int transferAnew();
    void rewindSource();
    void setResumeFrom(qint64 from);
    static bool isTlsFailure(int rc);
    void recordTls(int rc);
    QString tlsRefusal() const;
    void prepareTransfer();
    // The server's size of the file at the URL, in *there; where the caller
    // says what of the copy is its own (own), only a size that counts (else
    // none, and the transcript says so), continued from there (*resume
    // Known from *held). Sends nothing. Returns 0, or the result code.
    int askWhatCounts(const QString &url, const std::optional<ServerCopies::Copy> &own,
                      std::optional<quint64> *there, Resume *resume, quint64 *held);
    QStringList ftpFolders(const QString &folderURL, const QString &entry) const;
    int quoteOnly(const QStringList &commands);
    bool readHostKeys(bool recorded);
    void seedKnownHosts();
    QString mask(QString text) const;

    // libcurl's callbacks (mycurlsmbs.cpp).
    friend struct CurlCallbacks;

    TransferSettings m_settings;
    bool m_knownHostsSeeded = false; // seedKnownHosts() has run
    std::unique_ptr<Handle> m_handle;
    std::unique_ptr<SFTPSession> m_sftp; // SFTP uploads, connected at the first
    QString m_url;
    QString m_uploadFolderURL;
    QString m_serverURL; // the login's folder: protocol, host and port
    QString m_user;
    QString m_password;
    QString m_entryPath; // FTP: the login's folder, as the server told it
    bool m_dirListOnly = false;
    bool m_connectOnly = false;
    bool m_createMissingDirs = true;
    QString m_customRequest;
    QStringList m_quote;
    QStringList m_postQuote;

    QByteArray m_output;
    qsizetype m_outputLimit = kOutputLimit;
    bool m_outputTooLarge = false;
    QByteArray m_listing;
    QString m_errorText;
    TransferFailure m_failure;
    QString m_lastCommand; // FTP: the last command sent, masked
    bool m_hostKeyChanged = false;
    bool m_hostKeyRevoked = false;
    bool m_tlsUp = false;    // TLS protects the last FTP control connection
    bool m_greeted = false;  // the transfer under way opened a control connection
    bool m_authSent = false; // AUTH was sent on it
    bool m_loggedIn = false;   // the transfer under way is past the login
    bool m_mkdSent = false;    // an FTP MKD awaits its reply
    bool m_madeFolder = false; // the transfer under way made a folder
    // FTP over TLS, per control connection: what the server answered to
    // AUTH and to PROT P.
    bool m_heldToTls = false;      // a server seen with TLS before: TLS required
    bool m_tlsRecorded = false;    // this session has recorded the server
    bool m_authAwaited = false;    // AUTH sent, its reply not yet read
    bool m_protAwaited = false;    // PROT P sent, its reply not yet read
    bool m_authRefused = false;    // the server refused AUTH
    bool m_protRefused = false;    // the server refused PROT P
    bool m_dataProtected = false;  // the server accepted PROT P
    bool m_clearDataRefused = false; // the transfer was stopped before data went in the clear
    bool m_restartAwaited = false;   // APPE or REST sent, its reply not yet read
    bool m_restartRefused = false;   // the transfer's APPE or REST was refused
    QString m_restartRefusal;        // the server's reply to it
    bool m_noRestart = false;        // the server refused one: every file goes whole
    bool m_tls13 = false;            // the server refused TLS 1.2: the session speaks TLS 1.3
    bool m_tls13Reuse = false;       // its data connections reuse the login's session (else a login per transfer)
    bool m_tls13Failed = false;      // and TLS 1.3 failed as well
    std::optional<std::chrono::steady_clock::time_point> m_lastReply; // the FTP server's last final reply
    QString m_lastReplyText;
    bool m_commandSinceReply = false;
    double m_shortestRoundTripMs = -1;
    QByteArray m_newHostKey; // a host key seen for the first time, recorded after the connection

    // The transfer under way.
    QIODevice *m_source = nullptr; // upload data
    QIODevice *m_sink = nullptr;   // download data
    quint64 m_sourceSize = 0;
    bool m_seekBeyondEnd = false;
    quint64 m_startingPosition = 0;
    bool m_positionKnown = false; // libcurl has positioned the file where the server's copy ends
    qint64 m_resumeFrom = 0;      // where the upload continues the server's copy (-1: its size asked)
    quint64 m_sent = 0;
    ServerCopies::Copy m_held;
    int m_percent = 0;
    std::function<bool()> m_stop;
    std::function<void()> m_keyChecked;
    std::function<bool()> m_mayAuthenticate;
    std::function<void()> m_authenticated;
    ProgressHandler m_progress;
};
