// An FTP server of one test's own (lab/servers/hostileftp.py), on a free
// loopback port, whose name listings are not lists of names (garbage,
// long, endless) or are (plain), and which may take only a few sessions at
// once, offer TLS and then refuse it, or cut uploads and call them whole;
// it serves the folder home and ends with the object.
#pragma once

#include "testsupport.h"
#include "upload/transfersettings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

namespace testsupport {

class HostileFTP {
public:
    // sessions > 0: at most that many sessions at once, a further one
    // refused with refusal ("421", or "close": the connection closed
    // before the greeting); delayMs > 0: the control connection goes
    // through a relay that delays each direction by that long.
    HostileFTP(const QString &home, const char *mode, int sessions = 0, const char *refusal = "421", int delayMs = 0)
    {
        QStringList arguments;
        if (sessions > 0)
            arguments << QStringLiteral("--sessions") << QString::number(sessions) << QStringLiteral("--refusal")
                      << QLatin1String(refusal);
        if (delayMs > 0)
            arguments << QStringLiteral("--delay") << QString::number(delayMs);
        start(home, mode, arguments);
    }
    // With further options of the server's own (--tls, --refuse-from, --cut,
    // --cuts, --log: see lab/servers/hostileftp.py).
    HostileFTP(const QString &home, const char *mode, const QStringList &options) { start(home, mode, options); }
    ~HostileFTP()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 port() const { return m_port; }
    static QString user() { return QStringLiteral("photolab"); }
    static QString password() { return QStringLiteral("hostile"); }
    // The transfer settings of this server: plain FTP on loopback, its login.
    TransferSettings settings() const
    {
        TransferSettings s;
        s.protocolText = QStringLiteral("FTP");
        s.host = QStringLiteral("127.0.0.1");
        s.portText = QString::number(m_port);
        s.user = user();
        s.password = password();
        return s;
    }

private:
    void start(const QString &home, const char *mode, const QStringList &options)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{testsupport::sourceDir() + QStringLiteral("/lab/servers/hostileftp.py"),
                                           QStringLiteral("--home"), home, QStringLiteral("--mode"), QLatin1String(mode),
                                           QStringLiteral("--user"), user(), QStringLiteral("--password"), password()}
                               + options);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        while (!said.contains('\n') && clock.elapsed() < 20000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            said += m_process.readAllStandardOutput();
        }
        if (said.startsWith("PORT "))
            m_port = said.mid(5).trimmed().toUShort();
    }

    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace testsupport
