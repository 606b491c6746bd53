// Where the program puts its windows. Several orders handed over one after
// another each get an upload window of their own, placed by the upload
// queue so that none covers another's status, progress bars or Pause
// button; notices stand at the screen's right edge with their titles
// whole. Every frame is read from the X server at the moment the window
// is mapped (MappedFrames), not after the window manager and the program
// have settled: it must lie within the screen's available area from then
// on. Offscreen the frames are the platform's own. Under a window manager
// of the test's own (tests/support/under_openbox.sh), windows are also
// shown while that manager is stopped, as a busy one answers late.
#include "walkfixture.h"

#include "app/core/notificationtexts.h"
#include "mappedframes.h"
#include "windows/upload/uploadqueue.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <signal.h>

namespace {

class WindowPlacement : public WindowWalk {
protected:
    // The window's frame when it was mapped; the platform's frame where
    // there is no X server.
    QRect mappedFrame(const QWidget *window) const
    {
        return testsupport::MappedFrames::available() ? mapped.lastOf(window) : window->frameGeometry();
    }

    // The frame when it was mapped, in the screen's pixels.
    QRect mappedScreenFrame(const QWidget *window) const
    {
        return testsupport::MappedFrames::available() ? mapped.lastInScreenPixelsOf(window) : window->frameGeometry();
    }

    // How near, in Qt's pixels, a frame stands to where it was put. On a
    // screen scaled by a part of a pixel (1.5) the frame's edges fall
    // between Qt's pixels and its widths are whole pixels of the screen's,
    // which the program counts in whole pixels of Qt's: to within one.
    static int precision()
    {
        const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
        return ratio == std::floor(ratio) ? 0 : 1;
    }
    static bool near(const QPoint &a, const QPoint &b)
    {
        return std::abs(a.x() - b.x()) <= precision() && std::abs(a.y() - b.y()) <= precision();
    }

    static QString text(const QRect &r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // An order of three images, handed over for upload.
    UploadWindow *handOver(int order)
    {
        OrderLines lines;
        for (int i = 0; i < 3; ++i) {
            auto line = std::make_shared<OrderSummary>();
            line->setFilePath(
                jpeg(QStringLiteral("upload %1/%2 with a longer name than most.jpg").arg(order).arg(i)));
            line->MyUploadFolderName = QStringLiteral("%1.jpg").arg(i);
            line->myFileSize = quint64(QFileInfo(line->filePath()).size());
            line->OrderForThisFile = prints(i + 1);
            lines.append(line);
        }
        const QString target = QDir(GlobalMethods::WorkingFolder())
                                   .filePath(QStringLiteral("Tessary Photo Lab Order %1").arg(order));
        targets << target;
        EXPECT_TRUE(testsupport::handOverAndWait(lines, target, QStringLiteral("Run sheet %1").arg(order)));
        return UploadWindow::openWindows().isEmpty() ? nullptr : UploadWindow::openWindows().constLast();
    }

    void TearDown() override
    {
        WindowWalk::TearDown();
        for (const QString &target : std::as_const(targets))
            QDir(target).removeRecursively();
    }

    QStringList targets;
};

// Four orders handed over one after another, the first one uploading and
// the others waiting their turn: each window stands where the queue puts
// it (the first at the area's top left corner, asked for explicitly so
// that the manager does not place it itself), from the moment it is
// mapped, and none covers another.
TEST_F(WindowPlacement, FourUploadWindowsStandApartWithinTheScreen)
{
    Main *main = openMainWithOrder();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QList<UploadWindow *> windows;
    for (int order = 1; order <= 4; ++order) {
        UploadWindow *window = handOver(order);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << "upload window " << order;
        windows << window;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.first()->uploadstarted(); }, 20000));
    QApplication::processEvents();

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    std::printf("%-16s %-12s %-22s %s\n", "window", "queue place", "frame when mapped", "frame now");
    QList<QRect> frames, screenFrames;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(QStringLiteral("upload window %1").arg(i + 1).toStdString());
        const QRect frame = mappedFrame(windows.at(i));
        ASSERT_FALSE(frame.isNull()) << "the window was never mapped";
        // The queue lays its windows out by the frame's size as the
        // program counts it.
        const QPoint place = UploadQueue::WindowPlace(frames, area, OnScreen::FrameOf(windows.at(i)).size());
        std::printf("%-16s %-12s %-22s %s\n", qPrintable(QStringLiteral("upload window %1").arg(i + 1)),
                    qPrintable(QStringLiteral("%1,%2").arg(place.x()).arg(place.y())), qPrintable(text(frame)),
                    qPrintable(text(OnScreen::FrameOf(windows.at(i)))));
        EXPECT_TRUE(near(place, frame.topLeft()))
            << "mapped at " << text(frame).toStdString() << ", not where the queue puts it, "
            << place.x() << "," << place.y();
        EXPECT_EQ(OnScreen::PlaceWithin(frame, area), frame.topLeft())
            << "mapped at " << text(frame).toStdString() << ", reaching beyond the area " << text(area).toStdString();
        if (testsupport::MappedFrames::available()) {
            EXPECT_EQ(text(testsupport::MappedFrames::frameNow(windows.at(i))), text(frame))
                << "the window moved after it was mapped";
        }
        frames << frame;
        screenFrames << mappedScreenFrame(windows.at(i));
    }
    // Apart wherever the area holds them all.
    const QSize frame = frames.first().size();
    if ((area.width() / frame.width()) * (area.height() / frame.height()) >= windows.size()) {
        // In the screen's pixels: two frames side by side may share one of
        // Qt's.
        for (qsizetype i = 0; i < frames.size(); ++i) {
            for (qsizetype j = i + 1; j < frames.size(); ++j) {
                EXPECT_FALSE(screenFrames.at(i).intersects(screenFrames.at(j)))
                    << "upload window " << j + 1 << " at " << text(frames.at(j)).toStdString() << " covers window "
                    << i + 1 << " at " << text(frames.at(i)).toStdString();
            }
        }
    }
    if (!shots.isEmpty()) {
        for (qsizetype i = 0; i < windows.size(); ++i)
            EXPECT_TRUE(windows.at(i)->grab().save(
                QDir(shots).filePath(QStringLiteral("UploadWindow-%1 of 4.png").arg(i + 1))));
        // With the frames the manager drew around them.
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(shots).filePath(QStringLiteral("screen with four upload windows.png"))));
    }
}

// The notices of the program: at the screen's right edge, wholly within
// the area from the moment they are mapped, and each as wide as its title
// needs in the manager's title bar.
TEST_F(WindowPlacement, NoticesStandWithinTheScreenTheirTitlesWhole)
{
    DialogWindow::setTimingForTesting(600000, 1000);
    const struct {
        QString title;
        QString message;
    } notices[] = {
        {GlobalMethods::kGrowlFilesRenamed(), GlobalMethods::kGrowlDuplicateFound()},
        {GlobalMethods::kGrowlSessionCompleted(), QStringLiteral("Tessary Lumbrel Client has sent every order.")},
        {GlobalMethods::kGrowlPaused(), QStringLiteral("Tessary Photo Lab Order 3 was paused.")},
        {GlobalMethods::kGrowlError(), QStringLiteral("The lab's server ftp.tessary-photo-lab.example did not answer "
                                                      "within 30 seconds: the connection timed out. The order stays "
                                                      "in Interrupted Uploads and can be resumed from there.")},
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QList<QPointer<DialogWindow>> shown;
    for (const auto &n : notices) {
        DialogWindow::ShowNotice(n.title, n.message);
        DialogWindow *notice = DialogWindow::openWindows().constLast();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(notice)) << n.title.toStdString();
        shown << notice;
    }
    QApplication::processEvents();
    std::printf("%-22s %-22s %s\n", "notice", "frame when mapped", "width, title's need");
    for (const QPointer<DialogWindow> &notice : std::as_const(shown)) {
        ASSERT_TRUE(notice) << "a notice closed while the test looked at it";
        const std::string title = notice->windowTitle().toStdString();
        const QRect frame = mappedFrame(notice);
        ASSERT_FALSE(frame.isNull()) << title << " was never mapped";
        std::printf("%-22s %-22s %d, %d\n", title.c_str(), qPrintable(text(frame)), notice->width(),
                    OnScreen::TitleBarWidth(notice));
        EXPECT_EQ(OnScreen::PlaceWithin(frame, area), frame.topLeft())
            << title << " mapped at " << text(frame).toStdString() << ", reaching beyond the area "
            << text(area).toStdString();
        EXPECT_LE(area.right() - frame.right(), precision())
            << title << " mapped at " << text(frame).toStdString() << ", not at the right edge";
        EXPECT_GE(notice->width(), OnScreen::TitleBarWidth(notice))
            << title << ": a window narrower than its title";
        if (!shots.isEmpty()) {
            EXPECT_TRUE(notice->grab().save(
                QDir(shots).filePath(QStringLiteral("DialogWindow-%1.png").arg(notice->windowTitle()))));
        }
    }
    if (!shots.isEmpty()) {
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(shots).filePath(QStringLiteral("screen with notices.png"))));
    }
    for (const QPointer<DialogWindow> &notice : std::as_const(shown)) {
        if (notice)
            notice->close();
    }
    DialogWindow::setTimingForTesting(5000, 1000);
}

// The windows titled by the lab's name or an image's, with the longest the
// program meets (a lab name of 70 characters, image names of 60): each as
// wide as its title needs in the manager's title bar, within the screen
// from the moment it is mapped. Under X a picture of each window with its
// frame is kept, the title bar as the manager drew it.
TEST_F(WindowPlacement, WindowsTitledByTheLabOrAnImageShowTheirTitlesWhole)
{
    Prefs::setValue(PrefKeys::Company,
                    QStringLiteral("Tessary Photo Lab, Framing Gallery and Print Works of Lumbrel Falls Co"));
    const QString widest = QStringLiteral("Midsummer Wedding at Harbourside Hall Whole Family Group.jpg");
    Main *main = openMainWithOrder({widest, "Grandma Margaret WITH Grandchildren at the Lumbrel Mills.jpg",
                                    "Harbour at dawn from the lighthouse, family reunion 2026.jpg",
                                    "Card front for the Winter Greetings of the Lindqvists.jpg"});
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(HasFailure());
    qsizetype row = 0;
    while (row < GlobalMethods::CollectedOrderData.size()
           && QFileInfo(GlobalMethods::CollectedOrderData[row]->filePath()).fileName() != widest)
        ++row;
    ASSERT_LT(row, GlobalMethods::CollectedOrderData.size());
    const auto line = GlobalMethods::CollectedOrderData[row];
    const struct {
        const char *window;
        std::function<QWidget *()> open;
    } cases[] = {
        {"Main", [&]() -> QWidget * { return main; }},
        {"GreetingCardWindow",
         [&]() -> QWidget * {
             main->setListIndex(3);
             chooseService("12", "Greeting Cards", "5x7 Folded", "Matte Card Stock");
             GreetingCardWindow *card = nullptr;
             EXPECT_TRUE(QTest::qWaitFor([&] { return (card = GreetingCardWindow::openWindow()) != nullptr; }, 10000));
             return card;
         }},
        // Opened on another image, then following the selection to the
        // widest name.
        {"SpecialInstructions",
         [&]() -> QWidget * {
             const qsizetype other = row == 0 ? 1 : 0;
             main->setListIndex(other);
             SpecialInstructions::ShowFor(other);
             SpecialInstructions *instructions = SpecialInstructions::existing();
             EXPECT_TRUE(instructions && QTest::qWaitForWindowExposed(instructions));
             main->setListIndex(row);
             EXPECT_EQ(instructions->windowTitle(), widest);
             return instructions;
         }},
        {"InspectorWindow",
         [&]() -> QWidget * {
             return new InspectorWindow(MainHooks::InspectorRequest{QFileInfo(line->filePath()).fileName(),
                                                                    line->filePath(), 0, 0, line});
         }},
    };
    std::printf("%-20s %-6s %-6s %-22s %s\n", "window", "width", "needs", "frame when mapped", "title");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        QWidget *window = c.open();
        ASSERT_NE(window, nullptr);
        if (!window->isVisible())
            window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(testsupport::MappedFrames::managerCaughtUp());
        const QRect frame = mappedFrame(window);
        ASSERT_FALSE(frame.isNull()) << "the window was never mapped";
        const int needs = OnScreen::TitleBarWidth(window);
        std::printf("%-20s %-6d %-6d %-22s %s\n", c.window, window->width(), needs, qPrintable(text(frame)),
                    qPrintable(window->windowTitle()));
        EXPECT_GE(window->width(), needs) << "narrower than its title \"" << window->windowTitle().toStdString() << '"';
        if (!shots.isEmpty()) {
            EXPECT_TRUE(QGuiApplication::primaryScreen()
                            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                            .save(QDir(shots).filePath(QStringLiteral("%1-long title.png").arg(c.window))));
        }
        if (window != main)
            window->close();
    }
}

// A window shown while the window manager cannot answer (it is stopped, as
// a loaded machine leaves it waiting): nothing waits for it, and it stands
// within the area from the moment the manager maps it. Placed at the area's
// top left corner after other windows were framed, it stands there by their
// frame; placed where no frame is known yet, as a run's first window may
// be, it stands a little off, by an ample frame, and is moved to the corner
// once the manager's answer for it comes. That holds also where the
// window was told beforehand that it stands at that very place, as openbox
// tells a window it has not taken on yet where a frame would put it (Qt
// then counts the window there, and the move to it asks Qt for nothing).
TEST_F(WindowPlacement, AWindowShownWhileTheManagerCannotAnswerStandsWithinTheScreen)
{
    const qint64 manager = qEnvironmentVariableIntValue("LUMBREL_WINDOW_MANAGER_PID");
    if (!testsupport::MappedFrames::available() || manager <= 0)
        GTEST_SKIP() << "needs a window manager that the test started";
    Main *main = openMainWithOrder();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *name;
        bool framesKnown;
        bool toldItStandsThere;
    } cases[] = {{"after other windows", true, false},
                 {"as a run's first window", false, false},
                 {"as a run's first window told it stands at its place", false, true}};
    // Where a window placed at the corner stands, by the frame it got.
    QPoint atTheCorner;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.framesKnown)
            OnScreen::ForgetFramesForTesting();
        QWidget window;
        window.setWindowTitle(QStringLiteral("Shown while the window manager is busy"));
        window.resize(420, 260);
        OnScreen::Place(&window, area.topLeft());
        ASSERT_EQ(::kill(pid_t(manager), SIGSTOP), 0);
        auto resume = qScopeGuard([manager] { ::kill(pid_t(manager), SIGCONT); });
        window.show();
        if (c.toldItStandsThere) {
            ASSERT_FALSE(atTheCorner.isNull());
            testsupport::MappedFrames::tellWhereItStands(&window, atTheCorner);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowHandle()->geometry().topLeft() == atTheCorner; }))
                << "Qt never took in where the window was told it stands";
        }
        resume.dismiss();
        ::kill(pid_t(manager), SIGCONT);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect frame = mapped.lastOf(&window);
        ASSERT_FALSE(frame.isNull()) << "the window was never mapped";
        std::printf("%-26s mapped at %s\n", c.name, qPrintable(text(frame)));
        EXPECT_EQ(OnScreen::PlaceWithin(frame, area), frame.topLeft())
            << "mapped at " << text(frame).toStdString() << ", reaching beyond the area " << text(area).toStdString();
        if (c.framesKnown) {
            EXPECT_TRUE(near(frame.topLeft(), area.topLeft()))
                << "mapped at " << text(frame).toStdString() << ", not at the area's corner " << text(area).toStdString();
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return near(testsupport::MappedFrames::frameNow(&window).topLeft(), area.topLeft()); }, 20000))
            << "the frame stands at " << text(testsupport::MappedFrames::frameNow(&window)).toStdString()
            << ", not at the area's corner " << text(area).toStdString();
        if (c.framesKnown)
            atTheCorner = window.geometry().topLeft();
    }
}

} // namespace
