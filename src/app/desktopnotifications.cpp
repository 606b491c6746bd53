/*
 * Queues each notice, finds out over D-Bus whether a notification service can take it, then sends
 * the whole queue to the service or runs the fallbacks. A look goes from the bus connection
 * through a running service, then a startable one, to the service's capabilities, each step
 * started by the answer to the one before. m_asking spans the whole look, so notices arriving
 * meanwhile only join the queue. Every look ends in serviceFound() or noService(), which clear
 * that flag and empty the queue. A failed send clears m_found, so the next notice starts a new
 * look.
 */
#include "app/desktopnotifications.h"

#include "app/core/notificationtexts.h"
#include "app/core/programinfo.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFutureWatcher>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

constexpr char kInterface[] = "org.freedesktop.Notifications";
// The bus itself.
constexpr char kBus[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
// The urgency hint's values.
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;

// The line break keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give
// one key.
QString keyOf(const QString &title, const QString &message) { return title + u'\n' + message; }

} // namespace

DesktopNotifications *DesktopNotifications::instance()
{
    static DesktopNotifications *notifications = new DesktopNotifications;
    return notifications;
}

DesktopNotifications::DesktopNotifications() = default;

void DesktopNotifications::Show(const QString &title, const QString &message, std::function<void()> fallback)
{
    // Queued even when it can go at once, so that a single path empties the queue and the order of
    // the calls is kept.
    m_waiting.append(Notice{title, message, std::move(fallback)});
    if (m_asking)
        return;
    // Both are needed: m_markup outlives a failed send, while m_found does not.
    if (m_found && m_markup) {
        serviceFound();
        return;
    }
    lookForService();
}

void DesktopNotifications::lookForService()
{
    m_asking = true;
    // The whole look counts as one pending call, however many questions it takes; whichever method
    // ends it takes the one off again.
    ++m_pending;
    // The outcome of the first connection is kept for good, so later looks skip the worker, and a
    // bus not reached then means the fallback for every later notice.
    if (m_connected) {
        if (*m_connected)
            askBus();
        else
            noService();
        return;
    }
    // The first use of the session bus connects to it and waits for its
    // answer, and hearing of the service's closed notices waits for Qt's
    // D-Bus thread, which may itself be waiting for the bus: both on a
    // worker, once.
    auto *connecting = new QFutureWatcher<bool>(this);
    connect(connecting, &QFutureWatcher<bool>::finished, this, [this, connecting] {
        connecting->deleteLater();
        m_connected = connecting->result();
        if (!*m_connected)
            return noService();
        askBus();
    });
    // Set only after finished is connected, so that a quick worker's signal is not missed.
    connecting->setFuture(QtConcurrent::run([this] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        // From any sender, so that connecting asks the bus nothing.
        bus.connect(QString(), QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("NotificationClosed"),
                    this, SLOT(NotificationClosed(uint, uint)));
        return true;
    }));
}

void DesktopNotifications::askBus()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kBus), QLatin1String(kBusPath),
                                                       QLatin1String(kBus), QStringLiteral("NameHasOwner"));
    call << QLatin1String(kService);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<bool> reply = *watcher;
        if (!reply.isError() && reply.value())
            return serviceFound();
        askActivatable();
    });
}

// A service that is not running but listed here is good enough: the bus starts it when the first
// call is addressed to it.
void DesktopNotifications::askActivatable()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kBus), QLatin1String(kBusPath),
                                                             QLatin1String(kBus), QStringLiteral("ListActivatableNames"));
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (!reply.isError() && reply.value().contains(QLatin1String(kService)))
            return serviceFound();
        noService();
    });
}

void DesktopNotifications::noService()
{
    if (std::exchange(m_asking, false))
        --m_pending;
    m_found = false;
    // The queue is emptied before any fallback runs, so a fallback that calls Show() adds to a
    // fresh queue and starts its own look.
    const QList<Notice> waiting = std::exchange(m_waiting, {});
    for (const Notice &notice : waiting)
        if (notice.fallback)
            notice.fallback();
}

void DesktopNotifications::serviceFound()
{
    m_found = true;
    // Passed twice in the first successful look: without m_markup it goes off to ask, with
    // m_asking still set, and the answer leads back here to send.
    if (!m_markup)
        return askCapabilities();
    if (std::exchange(m_asking, false))
        --m_pending;
    const QList<Notice> waiting = std::exchange(m_waiting, {});
    for (const Notice &notice : waiting)
        send(notice);
}

void DesktopNotifications::askCapabilities()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                             QLatin1String(kInterface), QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // A service that does not answer is looked for again with the next
        // notice; these go as its fallbacks would.
        if (reply.isError())
            return noService();
        // Must be set before serviceFound(), which would otherwise ask again. An answer of false
        // counts as known too.
        m_markup = reply.value().contains(QStringLiteral("body-markup"));
        serviceFound();
    });
}

void DesktopNotifications::send(const Notice &notice)
{
    const QString key = keyOf(notice.title, notice.message);
    // An id of 0 asks for a new notification; any other replaces the one that has it.
    const uint replaces = m_showing.value(key, 0);
    QVariantMap hints;
    // The hint has to travel as a D-Bus byte, which is why both constants are uchar and not int.
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(notice.title == GlobalMethods::kGrowlError() ? kCritical : kNormal));
    hints.insert(QStringLiteral("desktop-entry"), ProgramInfo::executableName());
    // With markup, "a < b" is sent as "a &lt; b" and shown as written; without it, the escapes
    // themselves would be shown.
    const QString body = m_markup.value_or(false) ? notice.message.toHtmlEscaped() : notice.message;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // The closing -1 leaves the time-out to the service.
    call << ProgramInfo::name() << replaces << QString() << notice.title << body << QStringList() << hints
         << qint32(-1);
    ++m_pending;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // Key and notice are captured by value, as the queue they came from is gone when the reply
    // arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key, notice] {
        watcher->deleteLater();
        --m_pending;
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            // Gone, or failing: the next notice looks for it again.
            m_found = false;
            // A remembered id may mean nothing to a restarted service, so the same text is next
            // sent as new.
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
    // The signal brings only the id while the hash is keyed by text, so the values are searched.
    // Once its entry is gone, the same notice opens anew instead of replacing a closed one.
    for (auto it = m_showing.begin(); it != m_showing.end();) {
        if (it.value() == id)
            it = m_showing.erase(it);
        else
            ++it;
    }
}
