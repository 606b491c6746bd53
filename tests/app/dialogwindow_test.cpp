// The notification window: its content, its life, where it opens, and the
// hand-over of notifications from any thread to the GUI thread.
#include "app/dialogwindow.h"

#include "app/buttons.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/onscreen.h"

#include "queued.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

class DialogWindowTest : public ::testing::Test {
protected:
    void SetUp() override { DialogWindow::connectNotifications(); }
    void TearDown() override
    {
        DialogWindow::setTimingForTesting(5000, 1000);
        for (DialogWindow *w : DialogWindow::openWindows())
            delete w;
    }
};

QStringList openTitles()
{
    QStringList titles;
    for (DialogWindow *w : DialogWindow::openWindows())
        titles << w->windowTitle();
    return titles;
}

} // namespace

TEST_F(DialogWindowTest, ShowsTitleMessageAndTheFixedNote)
{
    auto *notice = new DialogWindow("Upload Paused", "Your upload of 12 files is paused.");
    notice->show();
    EXPECT_EQ(notice->windowTitle(), "Upload Paused");
    EXPECT_EQ(notice->Dialog()->text(), "Your upload of 12 files is paused.");
    EXPECT_TRUE(notice->Dialog()->wordWrap());
    // The design's size, or as wide as the title needs in the title bar,
    // the controls kept in the middle.
    const int extra = std::max(0, OnScreen::TitleBarWidth(notice) - 208);
    EXPECT_EQ(notice->Dialog()->geometry(), QRect(20 + extra / 2, 14, 168, 48));
    EXPECT_EQ(notice->CloseButton()->text(), "OK");
    // The OK button grows by 5 pixels downwards when shown.
    EXPECT_EQ(notice->CloseButton()->geometry(), QRect(67 + extra / 2, 73, 80, 25));
    EXPECT_EQ(notice->Label1()->text(), "This window will close in five seconds");
    EXPECT_EQ(notice->size(), QSize(208 + extra, 140));
    EXPECT_TRUE(notice->CloseTimer()->isActive());
    EXPECT_EQ(notice->CloseTimer()->interval(), 1000);
    EXPECT_FALSE(notice->isModal());

    EXPECT_EQ(notice->lifetime(), 5000);
    EXPECT_EQ(notice->TextScroller(), nullptr);
}

// The text was cut off after three lines (a fixed 168 x 48 label) and the
// window closed after five seconds: the damaged-preferences notice never
// showed the name of the kept copy.
TEST_F(DialogWindowTest, AMessageIsShownWholeGrowingThenScrolling)
{
    const QString damaged = QStringLiteral(
        "Your preferences file could not be read (Nested more than 512 levels deep). It has been kept as "
        "\"com.vandrisk.TessaryLumbrelClient.plist.damaged-20261216-230102\", and the program starts with new "
        "preferences.");
    auto *notice = new DialogWindow("Error", damaged);
    notice->show();
    QLabel *text = notice->Dialog();
    EXPECT_EQ(text->text(), damaged);
    EXPECT_EQ(notice->TextScroller(), nullptr);
    EXPECT_GT(text->height(), 48);
    EXPECT_LE(text->width(), DialogWindow::kMaxTextSize.width());
    // Every line is inside the label, the long file name broken where needed,
    // and the button and the note below it.
    QImage shown(text->size(), QImage::Format_ARGB32);
    shown.fill(Qt::transparent);
    text->render(&shown);
    int lastInk = -1;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qAlpha(shown.pixel(x, y)) > 0)
                lastInk = y;
    EXPECT_GT(lastInk, text->height() - 25) << "the last line is drawn";
    EXPECT_GE(notice->CloseButton()->y(), text->geometry().bottom());
    EXPECT_GE(notice->Label1()->y(), notice->CloseButton()->geometry().bottom());
    EXPECT_LE(notice->Label1()->geometry().bottom(), notice->height());
    EXPECT_GT(notice->lifetime(), 5000);
    EXPECT_EQ(notice->Label1()->text(), DialogWindow::kCloseInSeconds().arg(notice->lifetime() / 1000));

    // Beyond the largest size the text scrolls, all of it within reach.
    QString longer;
    for (int i = 0; i < 60; ++i)
        longer += QStringLiteral("Line %1 of a very long notice.\n").arg(i);
    auto *huge = new DialogWindow("Error", longer);
    huge->show();
    ASSERT_NE(huge->TextScroller(), nullptr);
    EXPECT_EQ(huge->TextScroller()->height(), DialogWindow::kMaxTextSize.height());
    EXPECT_GT(huge->Dialog()->height(), DialogWindow::kMaxTextSize.height());
    EXPECT_LE(huge->height(), 140 + DialogWindow::kMaxTextSize.height());
    EXPECT_EQ(huge->lifetime(), 20000);
}

TEST_F(DialogWindowTest, ANoticeStaysWhileThePointerIsOverIt)
{
    DialogWindow::setTimingForTesting(300, 50);
    QPointer<DialogWindow> notice = new DialogWindow("Success", "The order was uploaded.");
    notice->show();
    QElapsedTimer clock; // started after the notice's own
    clock.start();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(notice, &enter);
    // Its time is up, and its timer has looked since.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice.isNull() || clock.elapsed() > 300; }, 5000));
    ASSERT_TRUE(notice);
    QSignalSpy ticks(notice->CloseTimer(), &QTimer::timeout);
    ASSERT_TRUE(ticks.wait(5000));
    ASSERT_TRUE(notice);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(notice, &leave);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }, 60000));
}

// A notice kept longer than five seconds counts its seconds down at each
// tick of its own timer, also where a busy event loop lets the ticks come
// late, and shows its whole time again while the pointer is over it. (Its
// note once read "15 seconds" to the end.)
TEST_F(DialogWindowTest, TheCountdownOfALongNoticeCountsAlsoUnderABusyEventLoop)
{
    DialogWindow::setTimingForTesting(2000, 100);
    QString longer;
    for (int i = 0; i < 12; ++i)
        longer += QStringLiteral("Line %1 of a long notice.\n").arg(i);
    const auto secondsIn = [](const QString &note) {
        static const QRegularExpression number(QStringLiteral("close in (\\d+) seconds?$"));
        const QRegularExpressionMatch match = number.match(note);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };

    // Read while the pointer is over it: the whole time, as the notice
    // starts again from it when the pointer leaves.
    {
        auto *held = new DialogWindow("Error", longer);
        held->show();
        const int lifetime = held->lifetime();
        ASSERT_GE(lifetime, 6000);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(held, &enter);
        QSignalSpy ticks(held->CloseTimer(), &QTimer::timeout);
        while (ticks.size() < 12)
            ASSERT_TRUE(ticks.wait(5000));
        EXPECT_EQ(secondsIn(held->Label1()->text()), lifetime / 1000) << held->Label1()->text().toStdString();
        delete held;
    }

    QPointer<DialogWindow> notice = new DialogWindow("Error", longer);
    notice->show();
    QElapsedTimer clock; // started after the notice's own
    clock.start();
    const int lifetime = notice->lifetime();
    EXPECT_EQ(secondsIn(notice->Label1()->text()), lifetime / 1000);
    struct Tick {
        qint64 at;
        QString note;
    };
    QList<Tick> ticks;
    QObject::connect(notice->CloseTimer(), &QTimer::timeout, notice, [&] {
        if (!notice->isVisible())
            return;
        ticks.append({clock.elapsed(), notice->Label1()->text()});
        // The event loop busy for 1.5 s, twice: the ticks meanwhile come late.
        if (ticks.size() == 3 || ticks.size() == 8) {
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < 1500) {
            }
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }, lifetime + 30000));
    ASSERT_GE(ticks.size(), 4);
    for (const Tick &tick : ticks) {
        // The seconds left at the tick, rounded up, by the notice's clock,
        // which runs a moment ahead of the test's.
        const auto left = [&](qint64 slackMs) {
            return std::max(1, int(std::ceil((lifetime - tick.at + slackMs) / 1000.0)));
        };
        const int shown = secondsIn(tick.note);
        EXPECT_GE(shown, left(-50)) << tick.at << " ms: " << tick.note.toStdString();
        EXPECT_LE(shown, left(50)) << tick.at << " ms: " << tick.note.toStdString();
        EXPECT_EQ(tick.note, shown == 1 ? DialogWindow::kCloseInOneSecond() : DialogWindow::kCloseInSeconds().arg(shown));
    }
}

TEST_F(DialogWindowTest, ClosesAfterFiveSecondsAndNotBefore)
{
    QPointer<DialogWindow> notice = new DialogWindow("Success", "The order was uploaded.");
    QElapsedTimer clock;
    notice->show();
    clock.start();
    QTest::qWait(4500);
    ASSERT_TRUE(notice) << "closed after " << clock.elapsed() << " ms";
    EXPECT_TRUE(notice->isVisible());
    // At the first tick of its one-second timer after five seconds (later
    // only when the event loop is busy, as on a loaded test machine).
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }, 60000));
    EXPECT_GE(clock.elapsed(), 5000);
    EXPECT_LE(clock.elapsed(), 9000);
}

TEST_F(DialogWindowTest, OkReturnAndTheCloseBoxCloseAtOnce)
{
    QPointer<DialogWindow> byButton = new DialogWindow("a", "b");
    byButton->show();
    QTest::mouseClick(byButton->CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return byButton.isNull(); }, 60000));

    QPointer<DialogWindow> byReturn = new DialogWindow("a", "b");
    byReturn->show();
    byReturn->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(byReturn));
    QTest::keyClick(byReturn, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return byReturn.isNull(); }, 60000));

    QPointer<DialogWindow> byCloseBox = new DialogWindow("a", "b");
    byCloseBox->show();
    byCloseBox->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return byCloseBox.isNull(); }, 60000));
}

TEST_F(DialogWindowTest, NotificationsFromAnyThreadOpenInCallOrder)
{
    DialogWindow::setTimingForTesting(60000, 1000);
    // Sticky or not, high priority or not: the same window.
    QThread *worker = QThread::create([] {
        for (int i = 1; i <= 5; ++i)
            GlobalMethods::SendNotification(QString::number(i), "from the upload thread", i % 2 == 0, i);
    });
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    GlobalMethods::SendNotification("6", "from the GUI thread");
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogWindow::openWindows().size() == 6; }, 5000));
    EXPECT_EQ(openTitles(), QStringList({"1", "2", "3", "4", "5", "6"}));
    for (DialogWindow *w : DialogWindow::openWindows()) {
        EXPECT_EQ(w->thread(), qApp->thread());
        EXPECT_TRUE(w->isVisible());
    }
}

TEST_F(DialogWindowTest, TheSameNoticeSentOverAndOverShowsOnceAndStaysUp)
{
    DialogWindow::setTimingForTesting(400, 20);
    // A listing of a thousand badly named files sends a thousand equal notices.
    for (int i = 0; i < 1000; ++i)
        GlobalMethods::SendNotification("Files to be Renamed", "Some file names had to be changed.");
    GlobalMethods::SendNotification("Error", "Something else");
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogWindow::openWindows().size() == 2; }, 5000));
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(openTitles(), QStringList({"Files to be Renamed", "Error"}));

    // Sending it again while it is up starts its time again.
    QTest::qWait(250);
    GlobalMethods::SendNotification("Files to be Renamed", "Some file names had to be changed.");
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogWindow::openWindows().size() == 1; }, 60000));
    EXPECT_EQ(openTitles(), QStringList({"Files to be Renamed"}));
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogWindow::openWindows().isEmpty(); }, 60000));
}

TEST_F(DialogWindowTest, TheSameNoticeSentJustAfterOneClosedOpensAgain)
{
    DialogWindow::setTimingForTesting(60000, 1000);
    GlobalMethods::SendNotification("Success", "The order was uploaded.");
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogWindow::openWindows().size() == 1; }, 60000));
    QPointer<DialogWindow> closed = DialogWindow::openWindows().first();
    closed->close();
    // The same notice arrives before the closed window was deleted.
    GlobalMethods::SendNotification("Success", "The order was uploaded.");
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    ASSERT_TRUE(closed) << "the closed window is still awaiting its deletion";
    QList<DialogWindow *> up;
    for (DialogWindow *w : DialogWindow::openWindows())
        if (w->isVisible())
            up << w;
    ASSERT_EQ(up.size(), 1);
    EXPECT_NE(up.first(), closed.data());
    EXPECT_EQ(up.first()->Dialog()->text(), "The order was uploaded.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 60000));
}

TEST_F(DialogWindowTest, NoticeThatTheCallerMarksStickyStillClosesByTime)
{
    DialogWindow::setTimingForTesting(200, 50);
    GlobalMethods::SendNotification(GlobalMethods::kGrowlError(), "sticky", true, 99);
    ASSERT_TRUE(QTest::qWaitFor([] { return DialogWindow::openWindows().size() == 1; }, 60000));
    QPointer<DialogWindow> notice = DialogWindow::openWindows().first();
    EXPECT_EQ(notice->windowTitle(), "Error");
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }, 60000));
}

TEST_F(DialogWindowTest, PlacementFollowsTheWindowOrderAndStaysOnScreen)
{
    const QSize size(208, 140);
    const QRect screen(0, 0, 1600, 1000);
    const QRect belowPanel(0, 30, 1600, 970);
    DialogWindow newNotice("new", ""), older("older", ""), oldest("oldest", "");
    QWidget main, upload;
    struct Case {
        const char *why;
        QList<QWidget *> order;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"alone", {&newNotice}, screen, {1392, 0}},
        {"alone, panel at the top", {&newNotice, &main}, belowPanel, {1392, 30}},
        {"older notice at index 1", {&newNotice, &older, &main}, screen, {1392, 155}},
        {"main window between", {&newNotice, &main, &older}, screen, {1392, 295}},
        {"the one furthest back decides", {&newNotice, &older, &main, &oldest}, screen, {1392, 435}},
        {"a notice in front is not counted", {&older, &main}, belowPanel, {1392, 30}},
        {"never below the screen", {&newNotice, &main, &upload, &main, &upload, &main, &upload, &oldest},
         screen, {1392, 860}},
        {"never right of the available area", {&newNotice}, QRect(0, 0, 1500, 1000), {1292, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DialogWindow::placement(c.order, size, screen, c.available), c.expected) << c.why;

    // A screen smaller than the notice: its top-left corner stays visible.
    EXPECT_EQ(DialogWindow::placement({&newNotice}, size, QRect(0, 0, 150, 100), QRect(0, 0, 150, 100)),
              QPoint(0, 0));
}

TEST_F(DialogWindowTest, OpenNoticesStackAtTheRightEdgeOfTheScreen)
{
    DialogWindow::setTimingForTesting(60000, 1000);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame touches the right edge (the window itself may have a border).
    auto *first = new DialogWindow("first", "");
    first->show();
    QTest::qWait(100);
    EXPECT_EQ(first->frameGeometry().right(), available.right());
    EXPECT_EQ(first->frameGeometry().top(), available.top());
    auto *second = new DialogWindow("second", "");
    second->show();
    QTest::qWait(100);
    EXPECT_EQ(second->frameGeometry().right(), available.right());
    // Below the first by its frame's height and 15 px (155 for a notice
    // without a frame): the title bar covers none of the first.
    EXPECT_EQ(second->frameGeometry().top(), first->frameGeometry().height() + 15);
    EXPECT_GE(second->timeOnScreen(), first->timeOnScreen());
    for (DialogWindow *w : {first, second})
        EXPECT_TRUE(available.contains(w->frameGeometry())) << qPrintable(w->windowTitle());
}

TEST(NotificationTexts, TheTwoHalvesOfTheRejectionJoinWithTwoBlanks)
{
    EXPECT_EQ(GlobalMethods::kCouldNotApplyGlobally() + GlobalMethods::kRejectionReason(),
              "This order could not be applied to all files:  Only jpegs are accepted for this service.");
}

// Under Xvfb: LUMBREL_NOTICE_SCREENSHOT=<file.png> saves a long notice as
// the window system shows it.
TEST_F(DialogWindowTest, Screenshot)
{
    const QString file = qEnvironmentVariable("LUMBREL_NOTICE_SCREENSHOT");
    if (file.isEmpty())
        GTEST_SKIP() << "LUMBREL_NOTICE_SCREENSHOT not set";
    DialogWindow::setTimingForTesting(60000, 1000);
    auto *notice = new DialogWindow("Error", QStringLiteral(
        "Your preferences file could not be read (Nested more than 512 levels deep). It has been kept as "
        "\"com.vandrisk.TessaryLumbrelClient.plist.damaged-20261216-230102\", and the program starts with new "
        "preferences."));
    notice->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
    QTest::qWait(300);
    EXPECT_TRUE(notice->grab().save(file));
}
