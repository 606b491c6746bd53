// A server as the lab's configuration names it (the file server's
// "uploadAddress", the mail server's "smtpServer"), read once into a host
// and a port, and spelled from there as each road needs it.
//
// The lab may write:
//     lab.example.com        lab.example.com:2121
//     192.0.2.7              192.0.2.7:2121
//     ::1                    (an IPv6 address without brackets names no port)
//     [::1]                  [::1]:2121
// with blanks around it. A text that cannot be read so (an unclosed
// bracket, a port that is not a number, "a:b:c") keeps the whole text as
// its host, so that the connection fails naming it as the lab wrote it.
//
//     const ServerAddress server = ServerAddress::Parse("[::1]:2225");
//     server.host()                  // "::1": getaddrinfo, Qt, libssh2
//     server.urlHost()               // "[::1]": in a libcurl URL
//     server.knownHostsName(2225)    // "[::1]:2225", as OpenSSH writes it
//     server.shown()                 // "[::1]": in a sentence to the customer
//
// Which port counts is the caller's: the one the setting of its own names
// ("ftpPort", "smtpPort"), else the one in the address (port()), else the
// protocol's.
#pragma once

#include <QString>

class ServerAddress {
public:
    static ServerAddress Parse(const QString &text);

    // The host without brackets: a name, an IPv4 or an IPv6 address (with
    // its zone, "fe80::1%eth0"). What a socket connects to.
    QString host() const { return m_host; }
    // The port the text names; 0 when it names none.
    int port() const { return m_port; }
    // Whether the text could be read as a host with an optional port.
    bool readable() const { return m_readable; }
    // Whether the host is an IPv6 address.
    bool isIPv6() const { return m_ipv6; }

    // The host in a URL: an IPv6 address in brackets, its zone's "%" as
    // "%25" (RFC 6874); any other host as it is.
    QString urlHost() const;
    // The host and, unless it is defaultPort (or 0), the port, as a URL's
    // authority: "[::1]:2121", "lab.example.com".
    QString authority(int port, int defaultPort) const;
    // The host's name in an OpenSSH known-hosts line for that port: the
    // host for port 22 (or 0), else "[host]:port"; a name in lower case,
    // as OpenSSH writes it.
    QString knownHostsName(int port) const;
    // The server in a sentence to the customer or in the transcript: an
    // IPv6 address in brackets, so that the sentence's own colons and
    // stops stay apart from it; any other host as it is.
    QString shown() const;

private:
    QString m_host;
    int m_port = 0;
    bool m_readable = false;
    bool m_ipv6 = false;
};
