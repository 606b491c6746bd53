// Notices through the desktop's notification service, with a real one:
// Debian's dunst on the session bus and display of this run
// (dbus-run-session, xvfb-run; see CMakeLists.txt). Every notice dunst
// takes runs a script of the test's, which writes down what it got.
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/desktopnotifications.h"
#include "app/dialogwindow.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

class DesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus: the suite runs under dbus-run-session (ctest -R desktopnotifications_test)";
        const QString dunst = QStandardPaths::findExecutable(QStringLiteral("dunst"));
        ASSERT_FALSE(dunst.isEmpty()) << "dunst is not installed (scripts/deps.sh installs it)";
        ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "dunst needs a display (the suite runs under xvfb-run)";
        ASSERT_TRUE(folder.isValid());
        record = folder.filePath(QStringLiteral("notices"));
        const QString script = folder.filePath(QStringLiteral("record.sh"));
        // dunst runs it with the application, summary, body, icon and urgency.
        ASSERT_TRUE(testsupport::writeFile(script, "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" \"$5\" >> \"" + record.toUtf8() + "\"\n"));
        ASSERT_TRUE(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QString config = folder.filePath(QStringLiteral("dunstrc"));
        ASSERT_TRUE(testsupport::writeFile(config, "[global]\n    monitor = 0\n[record]\n    summary = \"*\"\n    script = \""
                                                       + script.toUtf8() + "\"\n"));
        daemon.setProgram(dunst);
        daemon.setArguments({QStringLiteral("-config"), config});
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([] { return owned(); }, 30000)) << "dunst never took the notification service";
        DialogWindow::connectNotifications();
        Notifications::instance()->clearHistory();
    }
    void TearDown() override
    {
        daemon.terminate();
        daemon.waitForFinished();
        qDeleteAll(DialogWindow::openWindows());
    }

    // What dunst has taken so far, one "application|summary|body|urgency"
    // line a notice.
    QStringList recorded() const
    {
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    static bool owned()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QLatin1String(DesktopNotifications::kService));
    }
    static bool answered() { return DesktopNotifications::instance()->pending() == 0; }

    QTemporaryDir folder;
    QString record;
    QProcess daemon;
};

// A notice goes to the desktop's service, not into a window of the
// program's own; an error asks to be kept until the customer dismisses it;
// the same notice sent again replaces the one shown; with the service gone,
// the program's own window shows it.
TEST_F(DesktopNotificationsTest, NoticesGoToTheDesktopsServiceAndToTheProgramsWindowWithoutOne)
{
    const QString refused = QStringLiteral("The order \"Berg & Lind <2>\" was not sent: the lab's server refused the login.");
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), refused);
    ASSERT_TRUE(QTest::qWaitFor([this] { return recorded().size() == 1; }, 30000)) << recorded().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor(answered, 30000));
    const uint first = DesktopNotifications::instance()->lastId();
    EXPECT_GT(first, 0u);
    const QStringList fields = recorded().constFirst().split(u'|');
    ASSERT_EQ(fields.size(), 4) << recorded().constFirst().toStdString();
    EXPECT_EQ(fields[0], "Tessary Lumbrel Client");
    EXPECT_EQ(fields[1], GlobalMethods::kGrowlError());
    EXPECT_EQ(fields[2], refused);
    EXPECT_EQ(fields[3], "CRITICAL");
    EXPECT_TRUE(DialogWindow::openWindows().isEmpty()) << "the program showed a window of its own as well";

    // Sent again while it is shown: the same notice, replaced.
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), refused);
    ASSERT_TRUE(QTest::qWaitFor([this] { return recorded().size() == 2; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor(answered, 30000));
    EXPECT_EQ(DesktopNotifications::instance()->lastId(), first);
    GlobalMethods::SendNotification(GlobalMethods::kGrowlSuccess(), QStringLiteral("Your order was successfully uploaded."));
    ASSERT_TRUE(QTest::qWaitFor([this] { return recorded().size() == 3; }, 30000));
    EXPECT_TRUE(recorded().constLast().endsWith("|NORMAL")) << recorded().constLast().toStdString();
    EXPECT_TRUE(DialogWindow::openWindows().isEmpty());

    // No service on the bus any more: the program's own window.
    daemon.terminate();
    ASSERT_TRUE(daemon.waitForFinished());
    ASSERT_TRUE(QTest::qWaitFor([] { return !owned(); }, 30000));
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), refused);
    ASSERT_TRUE(QTest::qWaitFor([] { return !DialogWindow::openWindows().isEmpty(); }, 30000));
    const DialogWindow *shown = DialogWindow::openWindows().constFirst();
    EXPECT_EQ(shown->windowTitle(), GlobalMethods::kGrowlError());
    bool messageShown = false;
    for (const QLabel *label : shown->findChildren<QLabel *>())
        messageShown = messageShown || label->text() == refused;
    EXPECT_TRUE(messageShown);
    // The next one looks for a service anew, finds none, and shows there too.
    GlobalMethods::SendNotification(GlobalMethods::kGrowlSuccess(), QStringLiteral("second"));
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogWindow::openWindows().size() == 2; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor(answered, 30000));
    EXPECT_EQ(DialogWindow::openWindows().constLast()->windowTitle(), GlobalMethods::kGrowlSuccess());
    EXPECT_EQ(recorded().size(), 3);
}

// The bus stopped (its daemon held by SIGSTOP): a notice asks the bus and
// the service without waiting for them, and shows once they answer.
TEST_F(DesktopNotificationsTest, ANoticeWaitsForTheBusWithoutHoldingTheGuiThread)
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<uint> busPid = bus->servicePid(QStringLiteral("org.freedesktop.DBus"));
    ASSERT_TRUE(busPid.isValid()) << busPid.error().message().toStdString();
    const pid_t daemonPid = pid_t(busPid.value());
    ASSERT_GT(daemonPid, 1);
    // Only the bus that dbus-run-session started beside this test is held.
    const QList<QByteArray> stat = testsupport::readFile(QStringLiteral("/proc/%1/stat").arg(daemonPid)).split(' ');
    if (stat.size() < 4 || stat[3].toInt() != int(::getppid()))
        GTEST_SKIP() << "the session bus is not this run's own";
    const QString message = QStringLiteral("The order \"Lind 2026-12-17\" was sent.");
    for (const char *round : {"first notice", "service known"}) {
        SCOPED_TRACE(round);
        const qsizetype before = recorded().size();
        ASSERT_EQ(::kill(daemonPid, SIGSTOP), 0);
        auto resume = qScopeGuard([daemonPid] { ::kill(daemonPid, SIGCONT); });
        bool fellBack = false;
        DesktopNotifications::instance()->Show(GlobalMethods::kGrowlSuccess(), message, [&] { fellBack = true; });
        // Back from Show() with its call unanswered: nothing waited for the bus.
        EXPECT_GT(DesktopNotifications::instance()->pending(), 0);
        resume.dismiss();
        ASSERT_EQ(::kill(daemonPid, SIGCONT), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorded().size() == before + 1; }, 30000))
            << recorded().join('\n').toStdString();
        ASSERT_TRUE(QTest::qWaitFor(answered, 30000));
        EXPECT_FALSE(fellBack);
        EXPECT_TRUE(recorded().constLast().contains(message)) << recorded().constLast().toStdString();
    }
    EXPECT_TRUE(DialogWindow::openWindows().isEmpty());
}

} // namespace
