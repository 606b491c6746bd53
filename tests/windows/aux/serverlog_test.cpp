// The server transcript window as the program runs it: the application
// object hands it the transcript, written on any thread.
#include "auxtestsupport.h"
#include "app/app.h"
#include "app/core/globalmethods.h"
#include "app/core/notifications.h"
#include "app/core/transcript.h"
#include "app/menubars.h"
#include "app/transcriptfield.h"
#include "testsupport.h"
#include "windows/aux/auxhooks.h"
#include "windows/aux/auxwindows.h"
#include "windows/aux/serverlog.h"
#include "windows/main/mainhooks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <ostream>

// Checks that text logged through App::DoLogLiveUpdate reaches the transcript window complete, in
// order and without the password. The text goes into the shared Transcript and, for an open
// window, waits in CurrentMessage until a timer tick moves it into the view. Text from another
// thread needs the event loop to arrive, so the tests wait for it with qWaitFor. A window opened
// later fills itself from the Transcript, which therefore has to be cleared before each test.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

class TranscriptWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        AuxWindows::RegisterHooks();
        // Events still queued from an earlier test are handled before the clear; the other way
        // round, their text could land in the cleared transcript.
        QCoreApplication::processEvents();
        ::Transcript::instance()->clear();
    }
    void TearDown() override
    {
        // The windows go first, while the hooks they were opened with are still in place.
        auxtest::deleteWindowsOf<ServerLog>();
        MainHooks::resetToDefaults();
        AuxHooks::resetToDefaults();
    }
    static ServerLog *openLog()
    {
        // The window comes through the hook, as in the program. The cast gives null when the hook
        // returned nothing or some other window, and the tests assert on that.
        auto *log = qobject_cast<ServerLog *>(MainHooks::newServerLog());
        if (log)
            log->show();
        return log;
    }
    static QString shown(ServerLog *log) { return log->LogWindow()->toPlainText(); }
};

TEST_F(TranscriptWindow, EveryStretchWrittenOnAnyThreadShowsOnceAndInOrder)
{
    App *app = App::instance();
    app->DoLogLiveUpdate("start line\n");
    std::atomic<bool> opened{false};
    QThread *worker = QThread::create([app, &opened] {
        for (int i = 0; i < 600; ++i) {
            app->DoLogLiveUpdate(QStringLiteral("> line %1\n").arg(i));
            if (i == 300)
                while (!opened.load())
                    QThread::yieldCurrentThread();
        }
    });
    worker->start();
    // Opened while the worker's text is on its way.
    ASSERT_TRUE(QTest::qWaitFor([] { return ::Transcript::instance()->text().contains("> line 300\n"); }, 10000));
    ServerLog *log = openLog();
    ASSERT_NE(log, nullptr);
    opened = true;
    ASSERT_TRUE(worker->wait(20000));
    delete worker;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(log) == ::Transcript::instance()->text(); }, 10000))
        << shown(log).size() << " shown of " << ::Transcript::instance()->text().size();
    const QStringList lines = shown(log).split('\n', Qt::SkipEmptyParts);
    // The start line and 600 numbered lines. The first of them sits at index 0, which is why line
    // i is looked up at i + 1.
    ASSERT_EQ(lines.size(), 601);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(lines[i + 1], QStringLiteral("> line %1").arg(i));
}

TEST_F(TranscriptWindow, NewTextWaitsForTheNextTickAndAQuietTickLeavesTheViewAlone)
{
    App *app = App::instance();
    // Enough lines to make the view scroll; otherwise the scroll position checked further down
    // would be 0 in any case.
    for (int i = 0; i < 100; ++i)
        app->DoLogLiveUpdate(QStringLiteral("earlier %1\n").arg(i));
    ServerLog *log = openLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Timer1()->interval(), 500);
    EXPECT_TRUE(log->Timer1()->isActive());
    EXPECT_EQ(log->windowTitle(), "Lumbrel/Server Transcript");
    EXPECT_TRUE(log->LogWindow()->isReadOnly());
    EXPECT_TRUE(log->StaticText1()->text().startsWith("This window shows the communication"));

    app->DoLogLiveUpdate("< 220 ready\n");
    app->DoLogLiveUpdate("> NOOP\n");
    // Logged on the GUI thread, the text is pending at once. No event loop runs between here and
    // the direct call of Timer1_Action, so the real timer cannot fire in between and the text must
    // still be missing from the view.
    EXPECT_EQ(log->CurrentMessage(), "< 220 ready\n> NOOP\n");
    EXPECT_FALSE(shown(log).contains("220 ready"));
    log->Timer1_Action();
    EXPECT_TRUE(shown(log).endsWith("< 220 ready\n> NOOP\n"));
    EXPECT_TRUE(log->CurrentMessage().isEmpty());

    QScrollBar *scroll = log->LogWindow()->verticalScrollBar();
    scroll->setValue(0);
    // Nothing is pending now, so this tick must not touch the view; moving to the end would take
    // the reader away from the top.
    log->Timer1_Action();
    EXPECT_EQ(scroll->value(), 0);
    // The timer does it by itself.
    app->DoLogLiveUpdate("> QUIT\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(log).endsWith("> QUIT\n"); }, 60000));
}

TEST_F(TranscriptWindow, ClosingAndOpeningAgainLosesNothingAndNoSecretShows)
{
    App *app = App::instance();
    ServerLog *log = openLog();
    ASSERT_NE(log, nullptr);
    QThread *worker = QThread::create([app] {
        app->DoLogLiveUpdate("> USER lab-customer\r\n> PASS hunter2\r\n< 230 Logged in\r\n");
    });
    worker->start();
    worker->wait();
    delete worker;
    // The worker has finished, but its text reaches the window only through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->CurrentMessage().contains("230"); }, 5000));
    // Closed with the text still pending.
    delete log;
    log = openLog();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(shown(log).contains("< 230 Logged in\n"));
    EXPECT_FALSE(shown(log).contains("hunter2"));
    // The pending text went away with the first window. The new one gets it from the Transcript,
    // where line ends are plain newlines and the password is already gone.
    EXPECT_EQ(shown(log), ::Transcript::instance()->text());
}

TEST_F(TranscriptWindow, SaveTextWritesWhatTheWindowShows)
{
    App::instance()->DoLogLiveUpdate("> STOR a.jpg\n< 226 done\n");
    ServerLog *log = openLog();
    ASSERT_NE(log, nullptr);
    // Logged after the opening, so it waits in CurrentMessage when the save is chosen. The saved
    // file is compared with the view and not with the Transcript, which has this line already.
    App::instance()->DoLogLiveUpdate("still pending\n");
    QTemporaryDir dir;
    QString suggested;
    AuxHooks::chooseSaveFile = [&](QWidget *, const QString &name) {
        suggested = name;
        return dir.filePath("transcript.txt");
    };
    EXPECT_TRUE(MenuHandlers::Choose(log, "FileSave"));
    EXPECT_EQ(suggested, "Lumbrel Server Transcript.txt");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QString::fromUtf8(testsupport::readFile(dir.filePath("transcript.txt"))) == shown(log); }, 60000))
        << testsupport::readFile(dir.filePath("transcript.txt")).toStdString();
    EXPECT_FALSE(shown(log).contains("still pending"));
}

TEST_F(TranscriptWindow, QuitIsDisabledWhileAnUploadWindowIsOpen)
{
    ServerLog *log = openLog();
    ASSERT_NE(log, nullptr);
    GlobalMethods::UploadWindowOpened();
    // The menu is refreshed by hand after each change, so that the check sees the action's state
    // for the present number of upload windows.
    specialMenu::instance()->refresh(log);
    EXPECT_FALSE(FileQuit()->isEnabled());
    GlobalMethods::UploadWindowClosed();
    specialMenu::instance()->refresh(log);
    EXPECT_TRUE(FileQuit()->isEnabled());
}

} // namespace
