// Choosing a row of the main window reads no picture on the GUI thread,
// and letting go of a thumbnail pass waits for no picture being read.
// Every opening of a ".jpg" is counted by the thread that made it
// (diskwaits.h).
#include "mainfixture.h"

#include "diskwaits.h"
#include "order/sendable.h"
#include "windows/main/imagerenderer.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

using MainWaits = MainFixture;

// A row whose picture changed since it was listed (cut short, gone, whole
// again) is looked at on a worker when it is chosen: the GUI thread opens
// no picture, and the row then shows what was found.
TEST_F(MainWaits, ChoosingARowReadsNoPictureOnTheGuiThread)
{
    using T = GlobalMethods::SendableTexts;
    Main *window = Main::instance();
    const QString a = jpeg("Rows/a.jpg", QSize(300, 200));
    const QString b = jpeg("Rows/b.jpg", QSize(300, 200));
    ASSERT_TRUE(listAndWait(window, path("Rows")));
    ASSERT_EQ(lines().size(), 2);
    const qint64 rowA = lines()[0]->filePath() == a ? 0 : 1;
    const struct {
        const char *what;
        std::function<void()> change;
        qint64 row;
        QString shows; // the end of the row's details (empty: its size)
        bool read;     // the picture is opened (elsewhere)
    } cases[] = {
        {"cut short", [&] { ASSERT_EQ(::truncate(QFile::encodeName(a).constData(), QFileInfo(a).size() / 2), 0); },
         rowA, GlobalMethods::RowCannotBeSent("a.jpg", T::kIsCutShort().arg("JPEG")), true},
        {"gone", [&] { ASSERT_TRUE(QFile::remove(b)); }, 1 - rowA,
         GlobalMethods::RowCannotBeSent("b.jpg", T::kIsNotFound()), false},
        {"whole again", [&] { jpeg("Rows/a.jpg", QSize(240, 160)); }, rowA, QString(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        window->setListIndex(1 - c.row);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->PathWindow()->text().isEmpty(); }, 10000));
        c.change();
        const QString shows = c.shows.isEmpty() ? GlobalMethods::FormatBytes(QFileInfo(a).size()) : c.shows;
        DiskWaits::start({".jpg"});
        window->setListIndex(c.row);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->PathWindow()->text().endsWith(shows); }, 10000))
            << window->PathWindow()->text().toStdString();
        EXPECT_EQ(DiskWaits::onGuiThread().reads, 0) << "pictures opened on the GUI thread";
        if (c.read) {
            EXPECT_GE(DiskWaits::elsewhere().reads, 1) << "the picture was not looked at";
        }
    }
}

// A thumbnail pass let go while a worker is in its file (the pass made anew
// for a folder chosen meanwhile) does not hold the GUI thread: the renderer
// goes at once, the event loop goes on while the worker is still held in
// its reading, and the worker's thumbnail then reaches no one. A later pass
// makes it.
TEST_F(MainWaits, LettingGoOfAThumbnailPassWaitsForNoWorker)
{
    auto line = std::make_shared<OrderSummary>();
    line->setFilePath(jpeg("Held/a.jpg", QSize(300, 200)));
    line->MyUploadFolderName = QStringLiteral("a.jpg");
    GlobalMethods::AppendOrderLine(line);

    DiskWaits::start({".jpg"});
    DiskWaits::hold();
    // Releases the hold should the GUI thread stop in the renderer's end
    // (a hang guard, so that the old code fails instead of hanging).
    std::mutex guardLock;
    std::condition_variable guardWake;
    bool over = false;
    std::thread guard([&] {
        std::unique_lock locker(guardLock);
        guardWake.wait_for(locker, std::chrono::seconds(60), [&] { return over; });
        DiskWaits::release();
    });
    auto endGuard = [&] {
        {
            std::lock_guard locker(guardLock);
            over = true;
        }
        guardWake.notify_all();
        guard.join();
    };

    auto *renderer = new ImageRenderer;
    renderer->picWidth = renderer->picHeight = 150;
    renderer->setWorkerCount(1);
    int told = 0;
    QObject::connect(renderer, &ImageRenderer::thumbnailReady, [&] { ++told; });
    QObject::connect(renderer, &ImageRenderer::finished, [&] { ++told; });
    ASSERT_TRUE(renderer->RunThumbnails());
    if (!QTest::qWaitFor([] { return DiskWaits::heldNow() == 1; }, 60000)) {
        endGuard();
        FAIL() << "the worker never opened the picture";
    }
    int heldAsTheLoopWentOn = -1;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            delete renderer;
            QMetaObject::invokeMethod(qApp, [&] { heldAsTheLoopWentOn = DiskWaits::heldNow(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return heldAsTheLoopWentOn >= 0; }, 120000));
    EXPECT_EQ(heldAsTheLoopWentOn, 1) << "the GUI thread waited for the worker in its reading";
    endGuard();
    ASSERT_TRUE(QTest::qWaitFor([] { return DiskWaits::heldNow() == 0; }, 60000));

    ImageRenderer later;
    later.picWidth = later.picHeight = 150;
    QSignalSpy finished(&later, &ImageRenderer::finished);
    ASSERT_TRUE(later.RunThumbnails());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(line->myThumbnail.isEmpty());
    EXPECT_EQ(told, 0);
    EXPECT_EQ(DiskWaits::onGuiThread().reads, 0);
}

} // namespace
