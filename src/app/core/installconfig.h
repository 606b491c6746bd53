// The installation's configuration: the settings that belong to an
// installation rather than to a user or to the program's code.
//
// An INI file (QSettings IniFormat), found at $TESSARY_LUMBREL_CONFIG when
// set, else as "tessary-lumbrel.ini" in the resources folder, else in
// /etc/xdg. Group [Lab]:
//   KeyText         the string cipher's key text (Base64); required
//   Host            the lab web server's host[:port]; default: the build's
//   PlainHost       host[:port] for plain HTTP; default: Host
//   CABundle        PEM file of the CAs trusted for the lab's TLS servers;
//                   default: the system's
//   KnownHosts      an OpenSSH known-hosts file with the lab's SFTP host
//                   keys, taken into the program's own known hosts; default:
//                   none (a new host's key is trusted on first use)
//   AllowPlainHttp  whether a failed HTTPS request may be retried over
//                   plain HTTP; default false
//   FtpTls          explicit FTP over TLS: "try" (default), "require" or
//                   "off" (see ftpTls below)
//   UploadSessions  how many sessions an upload sends its images over at
//                   once (1 to 16; default 8, see uploadSessions below)
//   NetworkCheckHosts  the two host names whose look-up tells whether the
//                   network is usable (comma-separated); default: two
//                   widely reachable public names
#pragma once

#include <QString>
#include <QStringList>

class QSslConfiguration;

struct InstallConfig {
    QString path;        // the file read, empty when none was found
    QString keyText;
    QString labHost;
    QString plainHost;
    QString caBundle;
    QString knownHosts;
    bool allowPlainHttp = false;
    // Explicit FTP over TLS ("FtpTls"): "try" (the default) protects every
    // FTP session whose server offers AUTH TLS and goes on in plain text
    // with one that does not; "require" refuses a server without TLS;
    // "off" never asks. A certificate that fails verification is refused
    // in every case but "off".
    enum class FtpTls { Try, Require, Off };
    FtpTls ftpTls = FtpTls::Try;
    // The most sessions an upload sends its images over at once
    // ("UploadSessions", 1 to 16): each file costs a few round trips of its
    // own, which several sessions overlap on a distant line (an FTP server
    // gets more than four only while the line needs them). A value out of
    // range is brought into it; missing or not a number, the default.
    static constexpr int kDefaultUploadSessions = 8;
    static constexpr int kMostUploadSessions = 16;
    int uploadSessions = kDefaultUploadSessions;
    QStringList networkCheckHosts;

    // The two host names looked up when the configuration names none:
    // "www.google.com", "www.wikipedia.org".
    static QStringList defaultNetworkCheckHosts();

    // The file that would be read, by the search order above.
    static QString locate();
    // Reads the configuration. On failure (no file, no key text, a key text
    // that decodes to fewer than 16 bytes) returns false and sets *error to
    // a sentence for the user; the other fields are still filled.
    static bool load(const QString &path, InstallConfig *config, QString *error);

    // The configuration the program runs with; set once at start-up (and by
    // tests). Reading it before set() gives an empty configuration.
    static const InstallConfig &current();
    static void set(const InstallConfig &config);

    // TLS as the current configuration trusts it, for every TLS connection
    // to the lab's servers: TLS 1.2 or later, the peer's certificate and
    // host name verified, against the CA bundle when it names one (and then
    // only that bundle), otherwise the system's CAs. A bundle that holds no
    // certificate trusts nothing and is named in *problem.
    static QSslConfiguration tlsConfiguration(QString *problem);
};
