#include "app/core/serveraddress.h"

#include <QHostAddress>

namespace {

bool isIPv6Address(const QString &text)
{
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// A port of the text: decimal digits only, 1 to 65535; 0 when it is none.
int portOf(const QString &digits)
{
    if (digits.isEmpty() || digits.size() > 5)
        return 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    const int value = digits.toInt();
    return value <= 65535 ? value : 0;
}

// A host name or an IPv4 address: letters, digits, dots, hyphens and
// underscores (letters of any script, for a name the resolver turns into
// its ASCII form).
bool isHostName(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-' && c != u'_')
            return false;
    }
    return !text.isEmpty();
}

// The text as a host and, where it names one, the text of a port:
// "[host]:port", "[host]", "host:port" (one colon), or a host alone (an
// IPv6 address without brackets names no port). False for an unclosed
// bracket, or one followed by anything but ":port".
bool split(const QString &text, QString *host, QString *portText, bool *portGiven)
{
    *host = text;
    *portGiven = false;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return false;
        *host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (rest.isEmpty())
            return true;
        *portText = rest.mid(1);
        *portGiven = true;
        return rest.startsWith(u':');
    }
    if (text.count(u':') == 1) {
        const qsizetype colon = text.indexOf(u':');
        *host = text.left(colon);
        *portText = text.mid(colon + 1);
        *portGiven = true;
    }
    return true;
}

} // namespace

ServerAddress ServerAddress::Parse(const QString &text)
{
    ServerAddress read;
    read.m_host = text.trimmed();
    QString host;
    QString portText;
    bool portGiven = false;
    if (!split(read.m_host, &host, &portText, &portGiven))
        return read;
    const bool ipv6 = isIPv6Address(host);
    const int port = portOf(portText);
    if (!(ipv6 || isHostName(host)) || (portGiven && port == 0))
        return read;
    read.m_host = host;
    read.m_port = port;
    read.m_ipv6 = ipv6;
    read.m_readable = true;
    return read;
}

QString ServerAddress::urlHost() const
{
    if (!m_ipv6)
        return m_host;
    QString inner = m_host;
    inner.replace(QStringLiteral("%"), QStringLiteral("%25"));
    return u'[' + inner + u']';
}

QString ServerAddress::authority(int port, int defaultPort) const
{
    if (port <= 0 || port == defaultPort)
        return urlHost();
    return urlHost() + u':' + QString::number(port);
}

QString ServerAddress::knownHostsName(int port) const
{
    const QString name = m_host.toLower();
    if (port <= 0 || port == 22)
        return name;
    return QStringLiteral("[%1]:%2").arg(name).arg(port);
}

QString ServerAddress::shown() const { return m_ipv6 ? u'[' + m_host + u']' : m_host; }
