// The GUI thread while an order of 1,000 small pictures goes to the local
// lab's FTP server from a data folder on a slow disk: every sync of the
// process (fsync, fdatasync) takes 20 ms more first (diskwaits.h), and 30
// unfinished orders of 1,000 images each wait in Interrupted Uploads, which
// is open and lists them again whenever an upload window asks it to.
//
// A 1 ms timer on the GUI thread stamps each turn of the event loop
// (gapprobe.h); the table gives, for each stage, the largest and the median
// gap between its ticks, and the syncs and picture openings the GUI thread
// made:
//   hand-over   GlobalMethods::DoUpload: the order written into its working
//               folder and handed to a new upload window
//   upload      from the hand-over to the upload's end (the window's
//               kick-off, its order form, every image)
//   close       from the upload's end until the window closed (the order's
//               marks, the confirmation mail)
//   relist      Interrupted Uploads listing its 31 orders again
// Goal: largest 50 ms or less in upload and relist.
//
// Needs the local lab (ctest -R lab.start starts it; lab/README.md):
//   cmake --build build --target guiwaits_bench && build/bench/guiwaits_bench
#include "labuploadfixture.h"

#include "diskwaits.h"
#include "gapprobe.h"
#include "unfinishedorders.h"
#include "upload/curluploadthread.h"
#include "windows/resume/backburner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTreeWidget>

#include <cstdio>
#include <optional>

namespace {

constexpr int kImages = 1000;
constexpr int kWaiting = 30;
constexpr int kSyncMs = 20;

// The table's rows: each stage's gaps on the GUI thread, and the syncs and
// picture openings the GUI thread made in it.
class Stages {
public:
    void start()
    {
        m_probe.start();
        DiskWaits::start({".jpg"});
    }
    // One row of the table: the stage since start().
    void row(const char *stage)
    {
        m_probe.stop();
        const DiskWaits::Counts gui = DiskWaits::onGuiThread();
        const auto [largest, median] = m_probe.figures();
        std::printf("  %-10s %8.1f s %9.1f ms %8.2f ms %7d %9d\n", stage, m_probe.now() / 1e3, largest, median,
                    gui.syncs, gui.reads);
        std::fflush(stdout);
    }

private:
    GapProbe m_probe;
};

// Waits for done() in the event loop, which the wait itself never holds:
// QTest::qWaitFor sleeps up to 10 ms between its turns of the loop, a gap
// of the bench's own that stood in every stage's figures. false when
// timeoutMs passed first.
template <typename Done>
bool waitLive(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.hasExpired(timeoutMs))
            loop.quit();
    });
    check.start();
    if (!done())
        loop.exec();
    return done();
}

using GuiWaits = LabUploadFixture;

TEST_F(GuiWaits, AnOrderOfAThousandPicturesOnASlowDisk)
{
    testsupport::writeUnfinishedOrders(GlobalMethods::WorkingFolder(), kWaiting, kImages,
                                       jpeg(QStringLiteral("waiting.jpg")), prints(1));
    QStringList files;
    for (int i = 0; i < kImages; ++i)
        files << jpeg(QStringLiteral("Order/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), QSize(16, 12));
    auto *waiting = new BackBurner;
    waiting->show();
    ASSERT_TRUE(QTest::qWaitFor([waiting] { return !waiting->RootFolder().isEmpty() && !waiting->listing(); }, 60000));
    DiskWaits::setSyncDelayMs(kSyncMs);
    std::printf("%d images, %d orders waiting, each sync %d ms longer\n", kImages, kWaiting, kSyncMs);
    std::printf("  %-10s %10s %12s %11s %7s %9s\n", "stage", "ends at", "largest gap", "median gap", "syncs",
                "pictures");

    Stages stages;
    stages.start();
    const QString folder = QDir(GlobalMethods::WorkingFolder()).filePath(QStringLiteral("Lind-bench"));
    std::optional<bool> handedOver;
    ASSERT_TRUE(GlobalMethods::DoUpload(linesFor(files), folder, QStringLiteral("Run sheet"),
                                        [&handedOver](bool handed) { handedOver = handed; }));
    ASSERT_TRUE(waitLive([&] { return handedOver.has_value(); }, 120000));
    ASSERT_TRUE(*handedOver);
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *window = UploadWindow::openWindows().constFirst();
    stages.row("hand-over");

    stages.start();
    bool ended = false;
    QObject::connect(window->myCURLuploadThread(), &CURLUploadThread::finished, window, [&] {
        stages.row("upload");
        stages.start();
        ended = true;
    });
    ASSERT_TRUE(waitLive([&] { return ended; }, 1800000));
    EXPECT_EQ(window->myCURLuploadThread()->outcome(), UploadOutcome::Succeeded);
    ASSERT_TRUE(waitLive([window] { return !isOpen(window); }, 600000));
    stages.row("close");

    stages.start();
    waiting->ReList();
    ASSERT_TRUE(waitLive([waiting] { return !waiting->listing(); }, 600000));
    stages.row("relist");
    EXPECT_EQ(waiting->QueueListing()->topLevelItem(0)->childCount(), kWaiting);
    DiskWaits::setSyncDelayMs(0);
    waiting->close();
    delete waiting;
}

} // namespace
