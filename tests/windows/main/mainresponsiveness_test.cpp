// The main window stays responsive while a large folder is listed and its
// thumbnails are rendered, and while a large saved order is imported: the
// GUI thread never stalls for more than 50 ms.
#include "mainfixture.h"

#include "app/orderentrycontrols.h"
#include "windows/main/imagerenderer.h"
#include "windows/main/thumbnailholder.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

using MainResponsiveness = MainFixture;

// The largest gap between the ticks of a 10 ms timer on the GUI thread.
class GapMeter : public QObject {
public:
    GapMeter()
    {
        m_clock.start();
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_largest = qMax(m_largest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    qint64 largest() const { return m_largest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_largest = 0;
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
                "largest GUI-thread gap %lld ms\n",
                kImages, makingMs, totalMs, meter.largest());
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
// read, checked and applied without the window stalling.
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
    GapMeter meter;
    window->importTheOrder(file);
    EXPECT_TRUE(window->busy()); // reading
    ASSERT_TRUE(waitIdle(window, 120000));
    const qint64 totalMs = run.elapsed();
    QTest::qWait(100);

    std::printf("[ figures  ] saved order of %d images with thumbnails (%lld KB): imported in %lld ms; "
                "largest GUI-thread gap %lld ms\n",
                kImages, QFileInfo(file).size() / 1024, totalMs, meter.largest());
    EXPECT_EQ(window->FileList()->count(), kImages);
    EXPECT_EQ(state->GlobalOrder, canvas(1));
    EXPECT_EQ(sortedSummary(), summaryFromScratch());
    EXPECT_LT(meter.largest(), 50);
    EXPECT_FALSE(window->Thumbnailviewer()->myImage().isNull());
    CalculateOrder::setXmlstring(QString());
}

} // namespace
