// The SFTP host keys that the program trusts: an OpenSSH known-hosts file in
// the program's folder, "known_hosts" (owner only).
//
// The installation configuration may name a known-hosts file of the lab's
// (InstallConfig::knownHosts); its hosts are taken into the program's file,
// replacing what the program had recorded for those hosts. A host that
// neither names is trusted on first use: its key is recorded after the
// first connection. A recorded host that shows another key is refused
// (myCURLSMBS says so in a sentence of its own); only a new installation
// configuration, or the customer removing the line, changes a recorded key.
//
// Any thread: updates of the file are serialized.
#pragma once

#include <QByteArray>
#include <QString>

namespace KnownHosts {

// "<program folder>/known_hosts".
QString file();

// Brings file() up to date with the installation's known hosts. Returns
// false and sets *error when the file could not be written; nothing is done
// (and true returned) when the installation names no file or it cannot be
// read.
bool Seed(QString *error = nullptr);

// The same with a given seed and target (tests).
bool Seed(const QString &seedFile, const QString &target, QString *error = nullptr);

// The name of host:port in a known-hosts line: "host" for port 22, else
// "[host]:port".
QString EntryName(const QString &host, int port);

// Appends the key of a host seen for the first time to the file. keyBlob is
// the key as the server sent it (its wire form, which begins with the key
// type's name). Returns false when the file could not be written.
bool Record(const QString &file, const QString &host, int port, const QByteArray &keyBlob);

// ---- FTP servers seen with TLS ------------------------------------------------
// The FTP servers that have protected a session (control and data
// connections) before, one "host:port" entry a line (EntryName's form) in
// "<program folder>/ftp_tls_hosts" (owner only). Such a server is held to
// TLS from then on: a session it no longer protects is refused, as a changed
// host key is.

// "<program folder>/ftp_tls_hosts".
QString tlsFile();
// Whether the file records host:port.
bool SawTls(const QString &file, const QString &host, int port);
// Records host:port in the file (nothing when it is there). Returns false
// when the file could not be written.
bool RecordTls(const QString &file, const QString &host, int port);

} // namespace KnownHosts
