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

#include "app/core/localized.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace KnownHosts {

// "<program folder>/known_hosts".
QString file();

// Mends file() and tlsFile() (Mend) and brings file() up to date with the
// installation's known hosts. Returns false and sets *error when a file
// could not be written; nothing is seeded (and true returned) when the
// installation names no file or it cannot be read. Writes and syncs: a
// session calls it on its own thread before it connects
// (TransferSettings::seedKnownHosts).
bool Seed(QString *error = nullptr);

// The same with a given seed and target (tests).
bool Seed(const QString &seedFile, const QString &target, QString *error = nullptr);

// The name of host:port in a known-hosts line, as OpenSSH writes it: "host"
// for port 22, else "[host]:port"; the host read as the lab may write it
// (ServerAddress: "[::1]" and "::1" are both "[::1]:2225" on port 2225).
QString EntryName(const QString &host, int port);

// The name as OpenSSH writes it where an earlier version of the program
// wrote an IPv6 address in brackets once too often: "[[::1]]:2225" is
// "[::1]:2225", "[::1]" (port 22) is "::1"; any other name as it is. The
// files are read so, and Mend rewrites them so: the key recorded under the
// wrong name stays the host's, and OpenSSH finds the line too.
QByteArray MendedName(const QByteArray &name);
// Rewrites the file (known_hosts or ftp_tls_hosts) with every name mended;
// nothing when none needs it. Returns false and sets *error when the file
// could not be written. Seed() mends the program's files.
bool Mend(const QString &file, QString *error = nullptr);

// Appends the key of a host seen for the first time to the file. keyBlob is
// the key as the server sent it (its wire form, which begins with the key
// type's name). Returns false when the file could not be written.
bool Record(const QString &file, const QString &host, int port, const QByteArray &keyBlob);

// ---- checking a host's key -------------------------------------------------------
// The file is read as OpenSSH reads it, one line at a time: a line that
// cannot be read (cut short, a key that is not one) is skipped and named,
// and the lines after it count as they are. A host's entries are the lines
// whose names match it: plain names and patterns ("*", "?", "!" to
// exclude), "[host]:port" for another port than 22, and hashed names
// ("|1|salt|hash"), of any key type; "@revoked" marks a key that is never
// taken, "@cert-authority" a CA for the host's certificates (which this
// program does not take, so the host counts as known with no key it takes).
struct HostKey {
    enum class Mark { None, Revoked, CertAuthority };
    QByteArray type; // the key type's name: "ssh-ed25519", "ecdsa-sha2-nistp256", ...
    QByteArray blob; // the key's wire form
    Mark mark = Mark::None;
    int line = 0;    // counted from 1
};
struct HostEntries {
    QList<HostKey> keys;   // the host's entries, in the file's order
    QList<int> unreadable; // the lines of the file that could not be read
};
HostEntries Find(const QString &file, const QString &host, int port);
// The same from the file's text.
HostEntries FindIn(const QByteArray &text, const QString &host, int port);

// The key the server showed, against the host's entries. Only a host with
// no entry at all is trusted on first use (OpenSSH's accept-new): another
// key, of the same type or of another, is refused, as is a revoked key.
enum class Verdict { Known, New, Changed, Revoked };
Verdict Judge(const HostEntries &entries, const QByteArray &keyBlob);

// The host key methods to ask the server for, best first: those of the key
// types the host has entries for, in the order of its entries, then every
// other in OpenSSH's order, so that a server that has a recorded key shows
// that one (as OpenSSH asks).
QByteArray Methods(const HostEntries &entries);

// The host's entries that name a key, as plain lines "name type key", for a
// reader that stops at the first line it cannot read (libcurl's).
QByteArray PlainLines(const HostEntries &entries, const QString &host, int port);

// For the transcript: a line of the file that was skipped.
// %1 the line's number, %2 the file
inline QString kLineSkipped()
{
    return Localized::text("KnownHosts", "kLineSkipped", "Line %1 of the known hosts %2 could not be read; it is skipped.");
}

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
