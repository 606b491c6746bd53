// The main window stays responsive while a large folder is listed and its
// thumbnails are rendered, and while a large saved order is imported.
//
// A stall is measured as the work the window's thread does between two
// ticks of a 10 ms timer: its own CPU time, which a machine busy with other
// work does not lengthen the way it lengthens the wall-clock gap (a thread
// that waits for a CPU spends none). What the cases catch is work that grows
// with the rows done in one turn of the event loop, which at these sizes
// holds the window far beyond the bounds; the benchmark
// bench/windows/main/mainwindow_bench measures the wall-clock gaps of a
// smooth window.
#include "mainfixture.h"

#include "app/orderentrycontrols.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/thumbnailholder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// The largest stall the large cases allow. Adding the rows, starting the
// thumbnails or applying an import in one turn, as the window once did,
// takes the window's thread longer at these sizes.
constexpr qint64 kStallMs = 150;

class MainResponsiveness : public MainFixture {
protected:
    // count copies of one small JPEG, named IMG_<five digits>.jpg, in
    // path(folder); their paths.
    QStringList copiesOfAJpeg(const QString &folder, int count)
    {
        const QByteArray bytes = testsupport::readFile(jpeg(QStringLiteral("one.jpg"), QSize(64, 48)));
        QDir().mkpath(path(folder));
        QStringList made;
        for (int i = 0; i < count; ++i) {
            made << path(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
            QFile file(made.last());
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                ADD_FAILURE() << "could not write " << made.last().toStdString();
                return {};
            }
        }
        return made;
    }
};

// The CPU time the GUI thread has used so far, in milliseconds.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The most CPU time the GUI thread spent between two ticks of a 10 ms timer
// (made on it and measured there), and, for the record, the largest
// wall-clock gap. Optionally, at each tick, looks at the window.
class GapMeter : public QObject {
public:
    explicit GapMeter(std::function<void()> atTick = {}) : m_atTick(std::move(atTick))
    {
        m_clock.start();
        m_lastCpu = threadCpuMs();
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            const qint64 cpu = threadCpuMs();
            m_largestWall = qMax(m_largestWall, now - m_last);
            m_largest = qMax(m_largest, cpu - m_lastCpu);
            m_last = now;
            if (m_atTick)
                m_atTick();
            m_lastCpu = threadCpuMs();
        });
        m_timer.start();
    }
    // The largest stall, in milliseconds of the GUI thread's own work.
    qint64 largest() const { return m_largest; }
    qint64 largestWall() const { return m_largestWall; }

private:
    std::function<void()> m_atTick;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_largest = 0;
    qint64 m_largestWall = 0;
};

TEST_F(MainResponsiveness, AThousandImagesNeverStallTheWindow)
{
    constexpr int kImages = 1000;
    QElapsedTimer made;
    made.start();
    for (int i = 0; i < kImages; ++i)
        jpeg(QStringLiteral("big/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), QSize(480, 360),
             QColor::fromHsv(i % 360, 120, 200));
    const qint64 makingMs = made.elapsed();

    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    chosen = path("big");

    QElapsedTimer run;
    run.start();
    GapMeter meter;
    window->FolderSelectButton()->click();
    ASSERT_TRUE(waitIdle(window, 120000));
    const qint64 totalMs = run.elapsed();
    // Scroll and select while idle too: a few more ticks measured.
    window->setListIndex(0);
    QTest::qWait(100);

    std::printf("[ figures  ] %d images (made in %lld ms): listed and rendered in %lld ms; "
                "largest GUI-thread stall %lld ms of its own work (wall-clock gap %lld ms)\n",
                kImages, makingMs, totalMs, meter.largest(), meter.largestWall());
    EXPECT_EQ(window->FileList()->count(), kImages);
    EXPECT_EQ(rows(window).first(), "IMG_0000.jpg");
    EXPECT_EQ(rows(window).last(), "IMG_0999.jpg");
    int rendered = 0;
    for (const auto &line : GlobalMethods::CollectedOrderData)
        rendered += line->myThumbnail.isEmpty() ? 0 : 1;
    EXPECT_EQ(rendered, kImages);
    EXPECT_LT(meter.largest(), 50);
    EXPECT_FALSE(window->Thumbnailviewer()->myImage().isNull());
}

// A saved order of 2,000 images, each with its thumbnail and its own order:
// read and checked on a worker (on the GUI thread its 24 MB would hold the
// window for well over a second) and applied a slice at a time, its rows
// showing as they join, without the window stalling.
TEST_F(MainResponsiveness, ImportingTwoThousandImagesNeverStallsTheWindow)
{
    constexpr int kImages = 2000;
    ASSERT_TRUE(CalculateOrder::setXmlstring(priceList()));
    // Thumbnails of some detail, as photographs give (some 6 KB each).
    QImage small(150, 112, QImage::Format_RGB32);
    SavedOrder order;
    for (int i = 0; i < kImages; ++i) {
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x)
                small.setPixel(x, y, qRgb((x * x + i) ^ y, (y * 7 + x * i) & 0xff, (x + y * y) ^ i));
        }
        auto line = std::make_shared<OrderSummary>();
        line->setFilePath(jpeg(QStringLiteral("saved/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), QSize(64, 48)));
        line->MyUploadFolderName = QFileInfo(line->filePath()).fileName();
        line->OrderForThisFile = prints(1 + i % 3);
        line->myThumbnail = ImageRenderer::EncodeJpeg(small);
        order.lines.append(line);
    }
    order.header.orderAllFiles = canvas(1);
    const QString file = path("large.vedErera");
    ASSERT_TRUE(testsupport::writeFile(file, GlobalMethods::SavedOrderDocument(order)));

    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QElapsedTimer run;
    run.start();
    bool rowsWhileApplying = false;
    GapMeter meter([&] {
        const int rows = window->FileList()->count();
        if (rows > 0 && rows < kImages)
            rowsWhileApplying = true;
    });
    window->importTheOrder(file);
    EXPECT_TRUE(window->busy()); // reading
    ASSERT_TRUE(waitIdle(window, 120000));
    const qint64 totalMs = run.elapsed();
    QTest::qWait(100);

    std::printf("[ figures  ] saved order of %d images with thumbnails (%lld KB): imported in %lld ms; "
                "largest GUI-thread stall %lld ms of its own work (wall-clock gap %lld ms)\n",
                kImages, QFileInfo(file).size() / 1024, totalMs, meter.largest(), meter.largestWall());
    EXPECT_EQ(window->FileList()->count(), kImages);
    EXPECT_EQ(state->GlobalOrder, canvas(1));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_TRUE(rowsWhileApplying) << "the lines joined in one go";
    EXPECT_LT(meter.largest(), kStallMs);
    EXPECT_FALSE(window->Thumbnailviewer()->myImage().isNull());
    CalculateOrder::setXmlstring(QString());
}

// 50,000 images in one folder: the rows show batch by batch while the walk
// goes on, every one is listed, every thumbnail made, and the window never
// stalls on the way.
TEST_F(MainResponsiveness, FiftyThousandImagesListAndRenderWithoutAStall)
{
    constexpr int kImages = 50000;
    ASSERT_EQ(copiesOfAJpeg(QStringLiteral("many"), kImages).size(), kImages);
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    chosen = path("many");

    QElapsedTimer run;
    run.start();
    qint64 firstRowsMs = -1;
    bool rowsWhileWalking = false;
    GapMeter meter([&] {
        const int rows = window->FileList()->count();
        if (rows > 0 && firstRowsMs < 0)
            firstRowsMs = run.elapsed();
        if (rows > 0 && rows < kImages && !window->ListingProgress()->isHidden())
            rowsWhileWalking = true;
    });
    window->FolderSelectButton()->click();
    ASSERT_TRUE(waitIdle(window, 600000));
    const qint64 totalMs = run.elapsed();
    QTest::qWait(50);

    std::printf("[ figures  ] %d images: first rows after %lld ms, listed and rendered in %lld ms; "
                "largest GUI-thread stall %lld ms of its own work (wall-clock gap %lld ms)\n",
                kImages, firstRowsMs, totalMs, meter.largest(), meter.largestWall());
    ASSERT_EQ(window->FileList()->count(), kImages);
    EXPECT_EQ(window->FileList()->item(0)->text(), "IMG_00000.jpg");
    EXPECT_EQ(window->FileList()->item(kImages - 1)->text(), "IMG_49999.jpg");
    EXPECT_EQ(window->ListIndex(), kImages - 1);
    EXPECT_EQ(window->NumberOfImages()->text(), QString::number(kImages));
    EXPECT_TRUE(rowsWhileWalking) << "the rows showed only once the walk had ended";
    int rendered = 0;
    for (const auto &line : GlobalMethods::CollectedOrderData)
        rendered += line->myThumbnail.isEmpty() ? 0 : 1;
    EXPECT_EQ(rendered, kImages);
    EXPECT_LT(meter.largest(), kStallMs);
    EXPECT_TRUE(window->MainContainer1()->QuantityField()->isEnabled());
}

// A saved order of 20,000 images, each with a small thumbnail and its own
// order, imported into an order that has images already (a merge, with the
// order for all images priced for each added image): its rows show while
// it is applied, and the window never stalls.
TEST_F(MainResponsiveness, ImportingTwentyThousandLinesNeverStallsTheWindow)
{
    constexpr int kImages = 20000;
    ASSERT_TRUE(CalculateOrder::setXmlstring(priceList()));
    const QStringList files = copiesOfAJpeg(QStringLiteral("saved"), kImages);
    ASSERT_EQ(files.size(), kImages);
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    const QByteArray thumbnail = ImageRenderer::EncodeJpeg(small);
    SavedOrder order;
    for (int i = 0; i < kImages; ++i) {
        auto line = std::make_shared<OrderSummary>();
        line->setFilePath(files[i]);
        line->MyUploadFolderName = QStringLiteral("Saved_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        line->OrderForThisFile = prints(1 + i % 3);
        line->myThumbnail = thumbnail;
        order.lines.append(line);
    }
    const QString file = path("large.vedErera");
    ASSERT_TRUE(testsupport::writeFile(file, GlobalMethods::SavedOrderDocument(order)));

    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(listAndWait(window, jpeg("current/here.jpg")));
    state->GlobalOrder = canvas(1);
    CalculateOrder::ParseOrderString(state->GlobalOrder, 1);

    QElapsedTimer run;
    run.start();
    bool rowsWhileApplying = false;
    GapMeter meter([&] {
        const int rows = window->FileList()->count();
        if (rows > 1 && rows < kImages + 1)
            rowsWhileApplying = true;
    });
    window->importTheOrder(file);
    ASSERT_TRUE(waitIdle(window, 600000));
    const qint64 totalMs = run.elapsed();
    QTest::qWait(50);

    std::printf("[ figures  ] saved order of %d images (%lld KB) merged in %lld ms; "
                "largest GUI-thread stall %lld ms of its own work (wall-clock gap %lld ms)\n",
                kImages, QFileInfo(file).size() / 1024, totalMs, meter.largest(), meter.largestWall());
    ASSERT_EQ(window->FileList()->count(), kImages + 1);
    EXPECT_TRUE(aligned(window));
    EXPECT_EQ(window->FileList()->item(kImages)->text(), "Saved_19999.jpg");
    EXPECT_EQ(window->ListIndex(), kImages);
    EXPECT_TRUE(rowsWhileApplying) << "the lines joined in one go";
    EXPECT_EQ(GlobalMethods::CollectedOrderData[kImages]->OrderForThisFile, prints(2));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_LT(meter.largest(), kStallMs);
    CalculateOrder::setXmlstring(QString());
}

} // namespace
