#include "app/desktopnotifications.h"

#include "app/core/notificationtexts.h"
#include "app/core/programinfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

namespace {

constexpr char kInterface[] = "org.freedesktop.Notifications";
// The urgency hint's values.
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;

QString keyOf(const QString &title, const QString &message) { return title + u'\n' + message; }

} // namespace

DesktopNotifications *DesktopNotifications::instance()
{
    static DesktopNotifications *notifications = new DesktopNotifications;
    return notifications;
}

DesktopNotifications::DesktopNotifications()
{
    QDBusConnection::sessionBus().connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                                          QStringLiteral("NotificationClosed"), this,
                                          SLOT(NotificationClosed(uint, uint)));
}

bool DesktopNotifications::available() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QLatin1String(kService);
    if (bus.interface()->isServiceRegistered(service))
        return true;
    const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
    return startable.isValid() && startable.value().contains(service);
}

bool DesktopNotifications::Show(const QString &title, const QString &message, std::function<void()> fallback)
{
    if (!available())
        return false;
    Notice notice{title, message, std::move(fallback)};
    if (m_markup) {
        send(notice);
        return true;
    }
    m_waiting.append(std::move(notice));
    askCapabilities();
    return true;
}

void DesktopNotifications::askCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    ++m_pending;
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                             QLatin1String(kInterface), QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        --m_pending;
        m_asking = false;
        const QDBusPendingReply<QStringList> reply = *watcher;
        // A service that does not answer is asked again with the next notice;
        // these go as its fallbacks would.
        if (reply.isError()) {
            const QList<Notice> waiting = std::exchange(m_waiting, {});
            for (const Notice &notice : waiting)
                if (notice.fallback)
                    notice.fallback();
            return;
        }
        m_markup = reply.value().contains(QStringLiteral("body-markup"));
        const QList<Notice> waiting = std::exchange(m_waiting, {});
        for (const Notice &notice : waiting)
            send(notice);
    });
}

void DesktopNotifications::send(const Notice &notice)
{
    const QString key = keyOf(notice.title, notice.message);
    const uint replaces = m_showing.value(key, 0);
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(notice.title == GlobalMethods::kGrowlError() ? kCritical : kNormal));
    hints.insert(QStringLiteral("desktop-entry"), ProgramInfo::executableName());
    const QString body = m_markup.value_or(false) ? notice.message.toHtmlEscaped() : notice.message;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    call << ProgramInfo::name() << replaces << QString() << notice.title << body << QStringList() << hints
         << qint32(-1);
    ++m_pending;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key, notice] {
        watcher->deleteLater();
        --m_pending;
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            m_showing.remove(key);
            if (notice.fallback)
                notice.fallback();
            return;
        }
        m_lastId = reply.value();
        m_showing.insert(key, m_lastId);
        emit shown(m_lastId);
    });
}

void DesktopNotifications::NotificationClosed(uint id, uint)
{
    for (auto it = m_showing.begin(); it != m_showing.end();) {
        if (it.value() == id)
            it = m_showing.erase(it);
        else
            ++it;
    }
}
