#include "app/core/folderlock.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QSysInfo>

namespace {

// The lock files the objects of this process hold.
QMutex g_heldLock;
QSet<QString> g_held;

// What a lock file says of its holder, line by line: process id, program,
// host, machine, boot (QLockFile's own layout).
struct Holder {
    qint64 pid = 0;
    QString host;
    QByteArray boot;
};

Holder holderOf(const QString &file)
{
    Holder holder;
    QFile lock(file);
    if (!lock.open(QIODevice::ReadOnly))
        return holder;
    const QList<QByteArray> lines = lock.read(4096).split('\n');
    holder.pid = lines.value(0).toLongLong();
    holder.host = QString::fromUtf8(lines.value(2));
    holder.boot = lines.value(4);
    return holder;
}

} // namespace

FolderLock::FolderLock(QString lockFile) : m_file(std::move(lockFile)) {}

FolderLock::~FolderLock() { release(); }

bool FolderLock::held() const { return m_lock && m_lock->isLocked(); }

FolderLock::Outcome FolderLock::tryTake()
{
    if (held())
        return Outcome::Taken;
    m_holderPid = 0;
    m_lock = std::make_unique<QLockFile>(m_file);
    // Never stale by age: a copy of the program runs for days.
    m_lock->setStaleLockTime(0);
    bool taken = m_lock->tryLock(0);
    if (!taken && m_lock->error() == QLockFile::LockFailedError && staleBeyondQt()) {
        // Qt's own removal takes the file's lock first, so a holder that is
        // still there after all keeps it.
        if (m_lock->removeStaleLockFile())
            taken = m_lock->tryLock(0);
    }
    if (taken) {
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
        const QMutexLocker locker(&g_heldLock);
        g_held.insert(m_file);
        return Outcome::Taken;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        m_holderPid = holderOf(m_file).pid;
        return Outcome::HeldElsewhere;
    }
    return Outcome::NotMade;
}

void FolderLock::release()
{
    if (!held())
        return;
    m_lock->unlock();
    const QMutexLocker locker(&g_heldLock);
    g_held.remove(m_file);
}

bool FolderLock::staleBeyondQt() const
{
    const Holder holder = holderOf(m_file);
    if (holder.pid <= 0)
        return false;
    if (holder.pid == QCoreApplication::applicationPid()) {
        const QMutexLocker locker(&g_heldLock);
        return !g_held.contains(m_file);
    }
    // Only a lock of this machine can be judged by its boot.
    const QByteArray boot = QSysInfo::bootUniqueId();
    return holder.host == QSysInfo::machineHostName() && !holder.boot.isEmpty() && !boot.isEmpty()
           && holder.boot != boot;
}
