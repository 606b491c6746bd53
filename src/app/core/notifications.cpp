/*
 * Keeps notifications in one shared object, which records each in a bounded history under a mutex
 * and then announces it by signal. The free function is a shorthand for sending through that
 * object.
 */
#include "app/core/notifications.h"

#include <QCoreApplication>

namespace {
constexpr int kHistoryLimit = 200;
}

Notifications *Notifications::instance()
{
    // The object is moved to the application's thread because the first caller, which creates it,
    // may be a worker.
    static Notifications *notifications = [] {
        auto *n = new Notifications;
        if (QCoreApplication::instance())
            n->moveToThread(QCoreApplication::instance()->thread());
        return n;
    }();
    return notifications;
}

void Notifications::send(const QString &title, const QString &message)
{
    {
        QMutexLocker locker(&m_lock);
        m_history.append({title, message});
        if (m_history.size() > kHistoryLimit)
            m_history.removeFirst();
    }
    // Emitted after the lock is released, so a directly connected slot can call history() without
    // deadlocking on the non-recursive mutex.
    emit requested(title, message);
}

QList<Notification> Notifications::history() const
{
    QMutexLocker locker(&m_lock);
    return m_history;
}

void Notifications::clearHistory()
{
    QMutexLocker locker(&m_lock);
    m_history.clear();
}

namespace GlobalMethods {

void SendNotification(const QString &title, const QString &message, bool, qint64)
{
    Notifications::instance()->send(title, message);
}

} // namespace GlobalMethods
