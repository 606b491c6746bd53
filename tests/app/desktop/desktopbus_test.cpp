// Notices while the session bus keeps Qt's D-Bus thread waiting: a bus of
// the test's own (dbus-daemon) behind a relay that holds the bus's answers.
// Each case runs in a process of its own (one CTest test a case), so the
// session bus it reaches is this one.
#include "app/core/notificationtexts.h"
#include "app/desktopnotifications.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool socketAddress(const QString &path, sockaddr_un *address)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof(address->sun_path)))
        return false;
    *address = {};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Passes every byte between the program and the bus both ways. From the
// moment the program asks the bus for a name's owner ("GetNameOwner", whose
// answer Qt's D-Bus thread waits for) it holds everything the bus says
// until release(). It notes whether the program asked to hear of closed
// notices ("NotificationClosed") while it held.
class HoldingRelay {
public:
    bool start(const QString &listenPath, const QString &busPath)
    {
        m_busPath = busPath;
        sockaddr_un address;
        if (!socketAddress(listenPath, &address) || ::pipe2(m_wake, O_CLOEXEC) != 0)
            return false;
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    ~HoldingRelay()
    {
        m_stopping = true;
        wake();
        if (m_thread.joinable())
            m_thread.join();
        for (const auto &[client, bus] : m_pairs) {
            ::close(client);
            ::close(bus);
        }
        for (int fd : {m_listener, m_wake[0], m_wake[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    bool holding() const { return m_holding; }
    void release()
    {
        m_released = true;
        wake();
    }
    bool askedForClosedNotices() const { return m_closedAsked; }
    bool askedForClosedNoticesWhileHeld() const { return m_closedAskedWhileHeld; }

private:
    void wake()
    {
        const char byte = 0;
        if (m_wake[1] >= 0)
            (void)!::write(m_wake[1], &byte, 1);
    }
    bool held() const { return m_holding && !m_released; }

    void run()
    {
        while (!m_stopping) {
            std::vector<pollfd> fds = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            for (const auto &[client, bus] : m_pairs) {
                fds.push_back({client, POLLIN, 0});
                if (!held())
                    fds.push_back({bus, POLLIN, 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0)
                continue;
            if (fds[1].revents) {
                char bytes[64];
                (void)!::read(m_wake[0], bytes, sizeof bytes);
            }
            if (fds[0].revents & POLLIN)
                accept();
            for (size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents)
                    pass(fds[i].fd);
            }
        }
    }
    void accept()
    {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        sockaddr_un address;
        const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bus < 0 || !socketAddress(m_busPath, &address)
            || ::connect(bus, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(client);
            if (bus >= 0)
                ::close(bus);
            return;
        }
        m_pairs[client] = bus;
    }
    // One read from fd, written whole to its other end; a closed end closes
    // the pair.
    void pass(int fd)
    {
        int to = -1;
        bool fromClient = false;
        for (const auto &[client, bus] : m_pairs) {
            if (fd == client) {
                to = bus;
                fromClient = true;
            } else if (fd == bus) {
                to = client;
            }
        }
        if (to < 0)
            return;
        char bytes[65536];
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got <= 0) {
            const int client = fromClient ? fd : to;
            ::close(m_pairs[client]);
            ::close(client);
            m_pairs.erase(client);
            return;
        }
        if (fromClient)
            look(QByteArray(bytes, got));
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = ::send(to, bytes + sent, size_t(got - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
    }
    // What the program asks, by the names in its messages (the last bytes
    // of the read before kept, for a name cut between two reads).
    void look(const QByteArray &bytes)
    {
        m_seen = m_seen.right(64) + bytes;
        if (m_seen.contains("NotificationClosed")) {
            m_closedAsked = true;
            if (held())
                m_closedAskedWhileHeld = true;
        }
        if (m_seen.contains("GetNameOwner") && !m_released)
            m_holding = true;
    }

    QString m_busPath;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::map<int, int> m_pairs; // program's end, bus's end
    QByteArray m_seen;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_closedAsked{false};
    std::atomic<bool> m_closedAskedWhileHeld{false};
    std::thread m_thread;
};

// Another part of the program listens to a named service's signal, which
// has Qt's D-Bus thread ask the bus for the name's owner and wait for the
// answer, which the relay holds. A notice sent meanwhile, the first of the
// run, leaves the GUI thread handling its events: the program's hook for
// the service's closed notices is made only once the bus has answered, and
// never on the GUI thread, which goes on meanwhile; the notice then goes
// to the program's own window, as the bus has no notification service.
TEST(DesktopNotificationsBus, TheGuiThreadGoesOnWhileTheBusKeepsQtsDBusThreadWaiting)
{
    ASSERT_FALSE(QDBusConnection(QStringLiteral("qt_default_session_bus")).isConnected())
        << "something reached a session bus before the test";
    const QString daemonProgram = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    ASSERT_FALSE(daemonProgram.isEmpty());
    QTemporaryDir folder(QStringLiteral("/tmp/lumbrel-bus-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString busPath = folder.filePath(QStringLiteral("bus"));
    const QString relayPath = folder.filePath(QStringLiteral("relay"));
    QProcess daemon;
    daemon.setProgram(daemonProgram);
    daemon.setArguments({QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                         QStringLiteral("--config-file=%1/tests/app/desktop/session-bus.conf").arg(testsupport::sourceDir()),
                         QStringLiteral("--address=unix:path=%1").arg(busPath)});
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start();
    ASSERT_TRUE(daemon.waitForStarted());
    // The daemon prints its address once it listens.
    ASSERT_TRUE(daemon.waitForReadyRead(60000)) << "the bus daemon never said its address";
    HoldingRelay relay;
    ASSERT_TRUE(relay.start(relayPath, busPath));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(relayPath));
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

    QTimer listener; // the signal never comes
    std::thread other([&listener] {
        QDBusConnection::sessionBus().connect(QStringLiteral("org.example.Lab"), QStringLiteral("/org/example/Lab"),
                                              QStringLiteral("org.example.Lab"), QStringLiteral("Changed"),
                                              &listener, SLOT(stop()));
    });
    ASSERT_TRUE(QTest::qWaitFor([&relay] { return relay.holding(); }, 60000));

    bool fellBack = false;
    DesktopNotifications::instance()->Show(GlobalMethods::kGrowlSuccess(), QStringLiteral("Your order was sent."),
                                           [&fellBack] { fellBack = true; });
    // Events the GUI thread handles one after the other, each queued by the
    // one before; the last lets the bus answer.
    constexpr int kEvents = 100;
    int handled = 0;
    std::function<void()> next = [&] {
        if (++handled < kEvents)
            QMetaObject::invokeMethod(qApp, next, Qt::QueuedConnection);
        else
            relay.release();
    };
    QMetaObject::invokeMethod(qApp, next, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&fellBack] { return fellBack; }, 120000));
    other.join();
    EXPECT_EQ(handled, kEvents);
    EXPECT_TRUE(relay.askedForClosedNotices());
    EXPECT_FALSE(relay.askedForClosedNoticesWhileHeld())
        << "the GUI thread waited for Qt's D-Bus thread, and so for the bus";
    EXPECT_EQ(DesktopNotifications::instance()->pending(), 0);
    daemon.terminate();
    daemon.waitForFinished();
}

} // namespace
