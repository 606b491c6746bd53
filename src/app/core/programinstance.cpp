#include "app/core/programinstance.h"

#include "app/core/folderlock.h"
#include "app/core/globalmethods.h"
#include "app/core/programinfo.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcInstance, "lumbrel.app.instance")

ProgramInstance *g_current = nullptr;

// What a later start sends: this tag, then its documents.
constexpr char kHandOverTag[] = "tessary-lumbrel-client hand-over 1";
// The running copy's answer once it has taken them.
constexpr char kTaken = 'K';
// No hand-over is larger than this.
constexpr qint64 kMostBytes = 1 << 20;

// The user's runtime folder when it is a folder of this user's own, closed
// to everyone else (as the desktop makes it); empty otherwise.
QString privateRuntimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        return {};
    const QFileInfo info(folder);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid() || (info.permissions() & others))
        return {};
    return info.absoluteFilePath();
}

// Sends the documents to the copy listening on serverName and waits for it
// to take them, until the deadline.
bool handOver(const QString &serverName, const QStringList &documents, const QDeadlineTimer &deadline)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(std::min<qint64>(deadline.remainingTime(), 1000))))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << QString::fromLatin1(kHandOverTag) << documents;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    return socket.read(1) == QByteArray(1, kTaken);
}

} // namespace

QString ProgramInstance::LockFile(const QString &programFolder)
{
    return QDir(programFolder).filePath(QLatin1String(kLockFileName));
}

QString ProgramInstance::ServerName(const QString &programFolder)
{
    const QFileInfo folder(programFolder);
    const QString path = folder.canonicalFilePath().isEmpty() ? QDir::cleanPath(folder.absoluteFilePath())
                                                              : folder.canonicalFilePath();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    const QString runtime = privateRuntimeFolder();
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(ProgramInfo::executableName() + u'-' + digest);
    // In the shared temporary folder: the user's number keeps apart the
    // sockets of two users whose folders have one path.
    return ProgramInfo::executableName() + u'-' + QString::number(::getuid()) + u'-' + digest;
}

ProgramInstance *ProgramInstance::current() { return g_current; }

ProgramInstance::Outcome ProgramInstance::Take(const QStringList &documents, QObject *parent)
{
    const QString folder = ProgramInfo::programFolder();
    // The folder itself, as the start-up makes it; nothing in it is touched.
    GlobalMethods::CreatePrefsFolders(folder);
    const QString serverName = ServerName(folder);
    QStringList absolute;
    for (const QString &document : documents)
        absolute << QFileInfo(document).absoluteFilePath();

    auto lock = std::make_unique<FolderLock>(LockFile(folder));
    const QDeadlineTimer deadline(kHandOverMs);
    for (;;) {
        switch (lock->tryTake()) {
        case FolderLock::Outcome::Taken:
            new ProgramInstance(std::move(lock), serverName, parent);
            return {Start::First, {}};
        case FolderLock::Outcome::NotMade:
            // Nothing can be kept there, nor sent; a copy that listens
            // there all the same takes the documents.
            qCWarning(lcInstance) << "the data folder's lock could not be made:" << lock->file();
            if (handOver(serverName, absolute, QDeadlineTimer(1000)))
                return {Start::HandedOver, {}};
            new ProgramInstance(std::move(lock), serverName, parent);
            return {Start::First, {}};
        case FolderLock::Outcome::HeldElsewhere:
            if (handOver(serverName, absolute, deadline))
                return {Start::HandedOver, {}};
            break;
        }
        if (deadline.hasExpired()) {
            return {Start::AlreadyRunning,
                    kAlreadyRunning().arg(ProgramInfo::name(), QDir::toNativeSeparators(folder),
                                          QString::number(lock->holderPid()))};
        }
        // The running copy is still starting (or has just ended).
        QThread::msleep(100);
    }
}

ProgramInstance::ProgramInstance(std::unique_ptr<FolderLock> lock, const QString &serverName, QObject *parent)
    : QObject(parent), m_lock(std::move(lock))
{
    g_current = this;
    listen(serverName);
}

ProgramInstance::~ProgramInstance()
{
    if (g_current == this)
        g_current = nullptr;
}

void ProgramInstance::listen(const QString &serverName)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ProgramInstance::newConnection);
    if (m_server->listen(serverName))
        return;
    // A socket left by a copy that was killed: this copy holds the lock, so
    // no other one listens there.
    QLocalServer::removeServer(serverName);
    if (!m_server->listen(serverName))
        qCWarning(lcInstance) << "later starts cannot hand over, no socket" << serverName << m_server->errorString();
}

void ProgramInstance::newConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A start that never says what it wants is not waited for.
        QTimer::singleShot(kHandOverMs, socket, [socket] { socket->abort(); });
        read(socket);
    }
}

void ProgramInstance::read(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > kMostBytes) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_0);
    in.startTransaction();
    QString tag;
    QStringList documents;
    in >> tag >> documents;
    if (!in.commitTransaction())
        return; // the rest is on its way
    if (tag != QLatin1String(kHandOverTag)) {
        socket->abort();
        return;
    }
    socket->write(QByteArray(1, kTaken));
    socket->disconnectFromServer();
    emit documentsHandedOver(documents);
}
