// Servers on the loopback that a test stands in for a server that never
// answers, or that is not there at all.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

// Takes every connection and never says a word. The connections it took
// stay open until it goes.
class SilentServer {
public:
    SilentServer()
    {
        m_listening = m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_accepted << socket;
        });
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    bool listening() const { return m_listening; }
    quint16 port() const { return m_server.serverPort(); }
    // The connections taken so far, in their order.
    const QList<QTcpSocket *> &accepted() const { return m_accepted; }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_accepted;
    bool m_listening = false;
};

// A loopback port that nothing listens on (0 where none could be found).
inline quint16 closedPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

} // namespace testsupport
