// The lab's file-server settings as one transfer session needs them: a plain
// value, read from the preferences on the GUI thread and handed to whichever
// thread runs the transfers (the upload, the deletion of a cancelled order,
// the customer's login test).
//
//     const TransferSettings server = TransferSettings::FromPreferences();
//     ... on the worker:
//     myCURLSMBS session(server);
#pragma once

#include "app/core/installconfig.h"
#include "app/core/serveraddress.h"

#include <QString>

struct TransferSettings {
    // "FTP" or "SFTP" in any case, as the lab wrote it; anything else reads
    // as "FTP" (see protocol()).
    QString protocolText;
    // The server as the lab wrote it (the deciphered "uploadAddress"): a
    // host, an IPv6 address bracketed or not, perhaps with a port
    // (ServerAddress); address() reads it.
    QString host;
    // The port as the lab wrote it (the deciphered "ftpPort"); empty for the
    // port the address names, else the protocol's default (21 for FTP, 2222
    // for SFTP).
    QString portText;
    // The lab's default login.
    QString user;
    QString password;
    // The lab's upload folder below the login's folder, "" for that folder
    // itself ("~" on an SFTP server names the login's home).
    QString topLevelDirectory;
    // Active FTP (the client listens for the data connection).
    bool activeFTP = false;
    // The customer's own login, both empty when none is stored.
    QString customUser;
    QString customPassword;
    // The known-hosts file that SFTP host keys are checked against
    // (KnownHosts::file()).
    QString knownHostsFile;
    // Whether a session first brings the program's known hosts up to date
    // with the installation's (KnownHosts::Seed), on its own thread before
    // its first connection: the files are written and synced there, never
    // on the GUI thread that reads the settings.
    bool seedKnownHosts = false;
    // The file of the FTP servers that have protected a session before
    // (KnownHosts::tlsFile()); empty: none is held to TLS.
    QString tlsHostsFile;
    // Bytes per second that an upload may send at most; 0: no limit. For
    // tests that need a transfer to last, and for a customer's slow line.
    qint64 maxSendSpeed = 0;
    // FTP over TLS (the installation's "FtpTls") and the CA bundle its
    // certificates are checked against (empty: the system's CAs).
    InstallConfig::FtpTls ftpTls = InstallConfig::FtpTls::Try;
    QString caBundle;
    // The most sessions an upload sends its images over at once (the
    // installation's "UploadSessions"); the order form goes first, alone.
    int sessions = InstallConfig::kDefaultUploadSessions;

    // "FTP" or "SFTP", spelled as the lab wrote it when it is one of them
    // (so "sftp" stays "sftp"), else "FTP".
    QString protocol() const;
    bool isSFTP() const;
    // The port from portText: its leading decimal number; when the text is
    // empty, the port the address names, else the protocol's default; 0
    // (the scheme's own port) when the text does not begin with a number.
    int port() const;
    // The server's host and port, read from host; each road takes its
    // spelling from there.
    ServerAddress address() const { return ServerAddress::Parse(host); }
    // The server in a sentence to the customer and in the transcript.
    QString shownHost() const { return address().shown(); }

    // The settings stored in the preferences (each text deciphered), with
    // the program's known-hosts file, which each session brings up to date
    // with the installation's known hosts before it connects
    // (seedKnownHosts). Reads no file: any thread.
    static TransferSettings FromPreferences();
};
