// A private sshd of a test's own, on a free loopback port, that serves the
// lab's SFTP user, home and host key (the lab's own sshd configuration,
// another port), with host keys of further types beside the lab's, or a
// fault loaded into it (sftpwritefault.cpp): the first write into the file
// `name` at or past `at` bytes fails, once, and, when asked, so does
// cutting that file's size; given a log, each file the SFTP server makes
// is named in it as it is opened and as it is closed, in the server's
// order. It ends with the object.
//
// sshd is started as root; where the test does not run as root, or the
// lab has no SFTP server, started() is false and why() says so (the test
// skips with it).
#pragma once

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <unistd.h>

#include <optional>

namespace testsupport {

class OwnSshd {
public:
    enum class Cut { Works, Fails };
    struct Fault {
        QString library; // sftpwritefault.cpp, built
        QString name;    // of the file
        qint64 at = 0;   // bytes
        Cut cut = Cut::Works;
        QString log;     // of the files' opens and closes; empty: none
    };

    // keyTypes: ssh-keygen's names of the further host keys ("ecdsa", "rsa");
    // logLevel: sshd's LogLevel where not the lab's ("DEBUG1" logs each
    // authentication request with its method).
    OwnSshd(const Lab &lab, const std::optional<Fault> &fault, const QStringList &keyTypes = {},
            const QString &logLevel = {})
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("a private sshd needs root");
            return;
        }
        const QString labConfig = QDir(lab.stateDir).filePath(QStringLiteral("sshd_config"));
        QByteArray config = testsupport::readFile(labConfig);
        if (lab.server("sftp").isEmpty() || config.isEmpty()) {
            m_why = QStringLiteral("the lab offers no SFTP server");
            return;
        }
        if (!m_dir.isValid() || (fault && !QFile::exists(fault->library))) {
            m_why = QStringLiteral("no fault library at %1").arg(fault ? fault->library : QString());
            return;
        }
        // The marker is made by the SFTP server, as the lab's user.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                                | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost)) {
                m_why = QStringLiteral("no free port");
                return;
            }
            m_port = probe.serverPort();
        }
        QString text = QString::fromUtf8(config);
        text.replace(QRegularExpression(QStringLiteral("^Port .*$"), QRegularExpression::MultilineOption),
                     QStringLiteral("Port %1").arg(m_port));
        // On 127.0.0.1 alone: the port was found free there.
        text.replace(QRegularExpression(QStringLiteral("^ListenAddress ::1\\n"), QRegularExpression::MultilineOption),
                     QString());
        text.replace(QRegularExpression(QStringLiteral("^AddressFamily .*$"), QRegularExpression::MultilineOption),
                     QStringLiteral("AddressFamily inet"));
        text.replace(QRegularExpression(QStringLiteral("^PidFile .*$"), QRegularExpression::MultilineOption),
                     QStringLiteral("PidFile %1").arg(m_dir.filePath(QStringLiteral("sshd.pid"))));
        if (!logLevel.isEmpty())
            text.replace(QRegularExpression(QStringLiteral("^LogLevel .*$"), QRegularExpression::MultilineOption),
                         QStringLiteral("LogLevel ") + logLevel);
        QString moreKeys;
        for (const QString &type : keyTypes) {
            const QString key = m_dir.filePath(QStringLiteral("ssh_host_%1_key").arg(type));
            if (QProcess::execute(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), type,
                                                                 QStringLiteral("-N"), QString(), QStringLiteral("-f"), key})
                != 0) {
                m_why = QStringLiteral("ssh-keygen made no %1 key").arg(type);
                return;
            }
            moreKeys += QStringLiteral("\nHostKey ") + key;
            m_keys.insert(type, testsupport::readFile(key + QStringLiteral(".pub")).trimmed());
        }
        text.replace(QRegularExpression(QStringLiteral("^(HostKey .*)$"), QRegularExpression::MultilineOption),
                     QStringLiteral("\\1") + moreKeys);
        const QString file = m_dir.filePath(QStringLiteral("sshd_config"));
        if (!testsupport::writeFile(file, text.toUtf8())) {
            m_why = QStringLiteral("the configuration could not be written");
            return;
        }
        if (fault) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("LD_PRELOAD"), fault->library);
            environment.insert(QStringLiteral("LUMBREL_FAULT_NAME"), fault->name);
            environment.insert(QStringLiteral("LUMBREL_FAULT_AT"), QString::number(fault->at));
            environment.insert(QStringLiteral("LUMBREL_FAULT_MARK"), m_dir.filePath(QStringLiteral("failed once")));
            environment.insert(QStringLiteral("LUMBREL_FAULT_CUT"),
                               fault->cut == Cut::Fails ? QStringLiteral("fail") : QString());
            if (!fault->log.isEmpty())
                environment.insert(QStringLiteral("LUMBREL_FAULT_LOG"), fault->log);
            m_process.setProcessEnvironment(environment);
        }
        m_process.setProgram(QStringLiteral("/usr/sbin/sshd"));
        m_process.setArguments({QStringLiteral("-D"), QStringLiteral("-f"), file, QStringLiteral("-E"), log()});
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            m_why = QStringLiteral("sshd did not start: %1").arg(m_process.errorString());
            return;
        }
        // Ready once it greets a connection; it ends at once if it cannot
        // take the port.
        for (int attempt = 0; attempt < 100 && m_process.state() == QProcess::Running; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(1000) && socket.waitForReadyRead(2000) && socket.readAll().startsWith("SSH-2.0-")) {
                m_started = true;
                return;
            }
            m_process.waitForFinished(100);
        }
        m_why = QStringLiteral("sshd did not answer: %1").arg(QString::fromUtf8(testsupport::readFile(log())));
    }
    ~OwnSshd()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    OwnSshd(const OwnSshd &) = delete;
    OwnSshd &operator=(const OwnSshd &) = delete;

    bool started() const { return m_started; }
    QString why() const { return m_why; }
    quint16 port() const { return m_port; }
    // Its further host key of a type ("ecdsa"): "ecdsa-sha2-nistp256 AAAA...".
    QByteArray hostKey(const QString &type) const
    {
        const QList<QByteArray> fields = m_keys.value(type).split(' ');
        return fields.size() >= 2 ? fields[0] + ' ' + fields[1] : QByteArray();
    }
    // Whether the write failed.
    bool failed() const { return QFile::exists(m_dir.filePath(QStringLiteral("failed once"))); }
    QString log() const { return m_dir.filePath(QStringLiteral("sshd.log")); }

private:
    QTemporaryDir m_dir;
    QHash<QString, QByteArray> m_keys;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_started = false;
    QString m_why;
};

} // namespace testsupport
