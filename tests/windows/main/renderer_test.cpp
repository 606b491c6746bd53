// Decoding, fitting and the thumbnail and large-preview passes.
#include "windows/main/imagerenderer.h"

#include "app/core/appstate.h"
#include "order/orderstate.h"
#include "order/savedorder.h"
#include "queued.h"
#include "testsupport.h"
#include "windows/main/filetypes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Turns a stored thumbnail back into a picture so that its size and colours can be checked. The
// format is forced to JPEG, so bytes of another kind, or none, give a null image whose size
// matches no expected one.
QImage buffer(const QByteArray &jpeg)
{
    QImage image;
    image.loadFromData(jpeg, "JPEG");
    return image;
}

// A picture with a different colour in each quarter, so that a turn or a
// mirror would show.
QImage quarters(int w, int h)
{
    // A new QImage holds undefined pixels, so the four rectangles must cover it completely. The
    // right and lower ones take the remainder of an odd side: at a width of 449 the left half is
    // 224 pixels and the right 225.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

// Two 1 x 1 frames, red then blue.
QByteArray animatedGif()
{
    QByteArray g("GIF89a");
    // fromHex() skips characters that are not hex digits, so the spaces only group the bytes.
    g += QByteArray::fromHex("010001008000 00" "ff0000 0000ff");
    g += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("03010000 00");
    for (const char *frame : {"0244 0100", "024c 0100"}) {
        g += QByteArray::fromHex("21f904000a000000");
        g += QByteArray::fromHex("2c0000000001000100 00");
        g += QByteArray::fromHex("02") + QByteArray::fromHex(frame);
    }
    g += ';';
    return g;
}

// A JPEG whose EXIF data says "turn 90 degrees clockwise to show".
QByteArray withExifOrientation6(const QByteArray &jpeg)
{
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100060000" "00000000");
    QByteArray app1 = QByteArray("Exif", 4) + QByteArray(2, '\0') + tiff;
    // The length field of a JPEG segment counts its own two bytes but not the marker. Here the
    // data is 4 + 2 + 26 = 32 bytes, so 34 is written, high byte first.
    const int length = int(app1.size()) + 2;
    QByteArray segment = QByteArray::fromHex("ffe1");
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += app1;
    // The first two bytes are the JPEG's start marker, which must stay in front; the new segment
    // goes directly behind it.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// Gives each test a temporary folder, an empty order and a fresh AppState. The order and the
// decoding budget are global, so both are put back between tests; otherwise lines left by one test
// would be rendered by the next one's pass.
class Renderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        FileTypes::InitializeAll();
        GlobalMethods::ResetOrderState();
        app = std::make_unique<AppState>();
    }
    void TearDown() override
    {
        // The budget is one object for the whole process, so a small limit set by a test would
        // outlast it without this.
        GlobalMethods::DecodeBudget::instance().setTotalBytes(0);
        app.reset();
        GlobalMethods::ResetOrderState();
    }

    QString path(const QString &name) const { return QDir(tmp.path()).filePath(name); }
    QString save(const QImage &image, const QString &name, const char *format, int quality = 90)
    {
        // The format is passed explicitly, so the file's suffix has no say in how it is written.
        // That lets a test store JPEG data as .jfif or .JPG.
        QImageWriter writer(path(name), format);
        writer.setQuality(quality);
        EXPECT_TRUE(writer.write(image)) << name.toStdString() << writer.errorString().toStdString();
        return path(name);
    }
    QString bytes(const QByteArray &data, const QString &name)
    {
        EXPECT_TRUE(testsupport::writeFile(path(name), data));
        return path(name);
    }
    std::shared_ptr<OrderSummary> addLine(const QString &file)
    {
        auto line = std::make_shared<OrderSummary>();
        line->setFilePath(file);
        // The list's size before the append is added to the name, so the same file can be added
        // twice and still get two names: the first line for wide.jpg gets "wide.jpg0", the next
        // "wide.jpg1".
        line->MyUploadFolderName = QFileInfo(file).fileName() + QString::number(GlobalMethods::CollectedOrderData.size());
        GlobalMethods::AppendOrderLine(line);
        return line;
    }

    // One thumbnail pass to its end; the lines reported, in order.
    struct Pass {
        // The pointers serve only to tell lines apart and to compare order. They own nothing; the
        // lines are kept alive by the order and by the test's own shared pointers.
        QList<OrderSummary *> made;
        QList<OrderSummary *> failed;
        QList<int> progress;
        int finished = 0;
    };
    Pass runPass(int workers = 1)
    {
        // Declared before the renderer so that it is destroyed after it: the connected lambdas
        // write into it by reference.
        Pass pass;
        ImageRenderer renderer;
        renderer.picWidth = 150;
        renderer.picHeight = 150;
        renderer.setWorkerCount(workers);
        QObject::connect(&renderer, &ImageRenderer::thumbnailReady,
                         [&](const std::shared_ptr<OrderSummary> &l, const QImage &) { pass.made << l.get(); });
        QObject::connect(&renderer, &ImageRenderer::thumbnailFailed,
                         [&](const std::shared_ptr<OrderSummary> &l, const QString &) { pass.failed << l.get(); });
        QObject::connect(&renderer, &ImageRenderer::progressChanged, [&](int p) { pass.progress << p; });
        QObject::connect(&renderer, &ImageRenderer::finished, [&] { ++pass.finished; });
        // Starting succeeds even when no line needs a thumbnail; such a pass still reports its
        // end, which is what the wait below relies on.
        EXPECT_TRUE(renderer.RunThumbnails());
        // The pass's end is the event; the bound only catches a hang (a
        // loaded machine takes minutes over eight full-size pictures).
        EXPECT_TRUE(QTest::qWaitFor([&] { return pass.finished > 0; }, 300000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !renderer.isRunning(); }, 60000));
        return pass;
    }

    QTemporaryDir tmp;
    std::unique_ptr<AppState> app;
};

TEST(RenderingRules, JpegScaleByLongerSide)
{
    // The cases sit on both sides of each step of the ratio between the longer side and the box.
    // 449 / 150 is just under 3 and keeps full size, 450 / 150 = 3 halves; 750 / 150 = 5 gives a
    // quarter, 1350 / 150 = 9 an eighth. A box of 1 is the exception: it asks for the undivided
    // picture, and other tests use it for that.
    const struct {
        QSize image;
        int box;
        int divisor;
    } cases[] = {
        {{449, 300}, 150, 1}, {{450, 300}, 150, 2}, {{749, 300}, 150, 2},  {{300, 750}, 150, 4},
        {{1349, 80}, 150, 4}, {{1350, 80}, 150, 8}, {{4000, 3000}, 150, 8}, {{4000, 3000}, 1, 1},
        {{4000, 3000}, 1920, 1}, {{6000, 4000}, 1920, 2}, {{0, 0}, 150, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GlobalMethods::JpegScaleDivisor(c.image, c.box, c.box), c.divisor)
            << c.image.width() << "x" << c.image.height() << " in " << c.box;
    EXPECT_EQ(GlobalMethods::JpegScaleDivisor({4000, 3000}, 1, 150), 8); // the larger side of the box counts
}

TEST(RenderingRules, FittedSizeTruncatesButNeverToNothing)
{
    // The picture is scaled to touch the box, enlarged if need be, and fractions are cut: 375 *
    // 150 / 500 = 112.5 becomes 112. A side that would vanish is raised to 1, as 10 * 150 / 30000
    // = 0.05 is. 281 x 281 gives 149 where exact arithmetic gives 150, so the expected value
    // depends on rounding inside the calculation. A source without area gives an invalid size.
    const struct {
        QSize source;
        QSize fitted;
    } cases[] = {
        {{4000, 3000}, {150, 112}}, {{500, 375}, {150, 112}}, {{281, 281}, {149, 149}},
        {{100, 50}, {150, 75}},     {{3000, 2000}, {150, 100}}, {{30000, 10}, {150, 1}},
        {{10, 30000}, {1, 150}},    {{0, 10}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ImageRenderer::FittedSize(c.source, {150, 150}), c.fitted)
            << c.source.width() << "x" << c.source.height();
}

TEST_F(Renderer, DecodesEachTypeAtTheScaleItsSizeAsksFor)
{
    const QString big = save(quarters(4000, 3000), "big.JPG", "jpeg");
    // JPEG sides are divided and the fraction dropped: 1350 x 900 by 8 is 168.75 x 112.5 and must
    // come out as 168 x 112. PNG, TIFF and GIF ignore the box and are decoded at full size,
    // leaving the fitting to a later step.
    const struct {
        QString file;
        int w, h;
        QSize decoded;
    } cases[] = {
        {big, 150, 150, {500, 375}},
        {big, 1, 1, {4000, 3000}},
        {save(quarters(1350, 900), "a.jpg", "jpeg"), 150, 150, {168, 112}},
        {save(quarters(1349, 900), "b.jpeg", "jpeg"), 150, 150, {337, 225}},
        {save(quarters(450, 300), "c.jpe", "jpeg"), 150, 150, {225, 150}},
        {save(quarters(449, 300), "d.jfif", "jpeg"), 150, 150, {449, 300}},
        {save(quarters(100, 50), "e.png", "png"), 150, 150, {100, 50}},
        {save(quarters(3000, 2000), "f.tif", "tiff"), 150, 150, {3000, 2000}},
        {bytes(animatedGif(), "g.gif"), 150, 150, {1, 1}},
    };
    for (const auto &c : cases) {
        QString error;
        const QImage picture = GlobalMethods::DrawItOurselves(c.file, c.w, c.h, &error);
        EXPECT_EQ(picture.size(), c.decoded) << c.file.toStdString() << " " << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
    }
    // The gif's first frame, red.
    EXPECT_EQ(GlobalMethods::DrawItOurselves(path("g.gif"), 150, 150).pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(Renderer, DecoderFollowsTheTypeAndRejectsTheRest)
{
    // A valid picture, so that its refusal as .psd or .jpg can only come from the name it is
    // stored under. Cut in half it is refused under its own type too, unlike the cut JPEG further
    // down.
    const QByteArray png = [] {
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        quarters(40, 40).save(&buf, "PNG");
        return b;
    }();
    const QString cases[] = {
        bytes("just text", "notes.txt"),
        bytes(png, "layers.psd"),
        bytes(png, "png-named.jpg"), // the type's decoder decides
        bytes(png.left(png.size() / 2), "cut.png"),
        path("missing.jpg"),
        bytes("", "empty.gif"),
    };
    for (const QString &file : cases) {
        QString error;
        EXPECT_TRUE(GlobalMethods::DrawItOurselves(file, 150, 150, &error).isNull()) << file.toStdString();
        EXPECT_FALSE(error.isEmpty()) << file.toStdString();
    }
    // A damaged JPEG gives what the decoder makes of it.
    QFile whole(save(quarters(800, 600), "whole.jpg", "jpeg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString cut = bytes(whole.readAll().left(int(whole.size() * 2 / 3)), "cut.jpg");
    EXPECT_EQ(GlobalMethods::DrawItOurselves(cut, 1, 1).size(), QSize(800, 600));
}

TEST_F(Renderer, ShowsTheFileAsStoredWithoutExifTurn)
{
    QFile plain(save(quarters(200, 100), "plain.jpg", "jpeg"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    // If the turn were applied the picture would be 100 x 200 with the blue quarter at the top
    // left. The size, the high red and the low blue each rule that out; the colour limits are
    // loose because JPEG changes colours slightly.
    const QString turned = bytes(withExifOrientation6(plain.readAll()), "turned.jpg");
    const QImage picture = GlobalMethods::DrawItOurselves(turned, 1, 1);
    ASSERT_EQ(picture.size(), QSize(200, 100));
    EXPECT_GT(picture.pixelColor(10, 10).red(), 200); // red stays top left
    EXPECT_LT(picture.pixelColor(10, 10).blue(), 60);
}

TEST_F(Renderer, LargePicturesDecodeAboveQtsDefaultLimit)
{
    // 8200 x 8200 at 4 bytes a pixel is some 269 MB, over Qt's 256 MB default.
    QImage huge(8200, 8200, QImage::Format_RGB32);
    // The side has to stay above 8192, because 8192 x 8192 x 4 is exactly 256 MB and would not go
    // over the limit.
    huge.fill(QColor(10, 120, 200));
    const QString file = save(huge, "huge.jpg", "jpeg", 50);
    // Frees the source picture before decoding, so that two pictures of this size are not in
    // memory at once.
    huge = QImage();
    EXPECT_EQ(GlobalMethods::DrawItOurselves(file, 1, 1).size(), QSize(8200, 8200));
}

// One worker per core, each decoding a full-size PNG or TIFF, together stay
// within the decoding budget; a picture larger than the whole budget still
// decodes, alone.
TEST_F(Renderer, DecodersTogetherStayWithinTheMemoryBudget)
{
    constexpr qint64 kPicture = 2000 * 1500 * 4;
    for (int i = 0; i < 8; ++i)
        addLine(save(quarters(2000, 1500), QStringLiteral("p%1.%2").arg(i).arg(i % 2 ? "png" : "tif"),
                     i % 2 ? "png" : "tiff"));
    GlobalMethods::DecodeBudget &budget = GlobalMethods::DecodeBudget::instance();
    // One picture takes 12,000,000 bytes and the budget is 18,000,000. Two would need 24,000,000,
    // so the four workers have to take turns and the peak is exactly one picture.
    budget.setTotalBytes(kPicture * 3 / 2); // room for one picture at a time
    budget.resetPeak();
    const Pass pass = runPass(4);
    EXPECT_EQ(pass.made.size(), 8);
    EXPECT_EQ(budget.peakBytes(), kPicture);
    EXPECT_EQ(budget.reservedBytes(), 0);

    // Now the budget is 3,000,000 bytes, less than the picture needs. The reservation is cut down
    // to the whole budget instead of waiting for room that can never come, so the peak equals the
    // budget and not the picture's size.
    budget.setTotalBytes(kPicture / 4);
    budget.resetPeak();
    EXPECT_EQ(GlobalMethods::DrawItOurselves(path("p1.png"), 1, 1).size(), QSize(2000, 1500));
    EXPECT_EQ(budget.peakBytes(), kPicture / 4);
    EXPECT_EQ(budget.reservedBytes(), 0);

    // A JPEG counts at the scale it is decoded at.
    budget.setTotalBytes(0);
    budget.resetPeak();
    const QString jpeg = save(quarters(4000, 3000), "scaled.jpg", "jpeg");
    EXPECT_EQ(GlobalMethods::DrawItOurselves(jpeg, 150, 150).size(), QSize(500, 375));
    // That is 750,000 bytes; at full size the same picture would count 48,000,000.
    EXPECT_EQ(budget.peakBytes(), 500 * 375 * 4);
}

// A file under a JPEG's name that is no JPEG is turned down from its first
// bytes, not read into memory whole first.
TEST_F(Renderer, AFileThatIsNoJpegIsNotReadWhole)
{
    QFile huge(path("huge.jpg"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64(1) << 30)); // 1 GiB of zeros, sparse on disk
    huge.close();
    // What this process read, from the kernel's count of it (rchar).
    const auto bytesRead = [] {
        // The count covers the whole process, including the reading of this very file, so the test
        // compares two readings and allows 16 MiB between them, far below the file's 1 GiB. If the
        // count is not available, -1 makes the check before the decoding stop the test.
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray &line : io.readAll().split('\n')) {
            if (line.startsWith("rchar: "))
                return line.mid(7).toLongLong();
        }
        return qint64(-1);
    };
    const qint64 before = bytesRead();
    ASSERT_GE(before, 0);
    QString error;
    EXPECT_TRUE(GlobalMethods::DrawItOurselves(path("huge.jpg"), 150, 150, &error).isNull());
    EXPECT_LT(bytesRead() - before, qint64(16) << 20);
    EXPECT_FALSE(error.isEmpty());
    QFile::remove(path("huge.jpg"));
}

TEST_F(Renderer, PassMakesMissingThumbnailsLastRowFirst)
{
    const QString jpeg = save(quarters(4000, 3000), "camera.jpg", "jpeg");
    const auto l0 = addLine(jpeg);
    const auto l1 = addLine(save(quarters(100, 50), "small.png", "png"));
    const auto l2 = addLine(save(quarters(3000, 2000), "scan.tiff", "tiff"));

    const Pass pass = runPass();
    // The exact order holds because runPass() uses a single worker by default; with several,
    // results could arrive in another order.
    EXPECT_EQ(pass.made, QList<OrderSummary *>({l2.get(), l1.get(), l0.get()}));
    EXPECT_EQ(pass.progress, QList<int>({33, 67, 100}));
    EXPECT_EQ(app->thumbnailProgress.load(), 100);
    EXPECT_EQ(pass.finished, 1);
    EXPECT_EQ(buffer(l0->myThumbnail).size(), QSize(150, 112));
    EXPECT_EQ(buffer(l1->myThumbnail).size(), QSize(150, 75));
    EXPECT_EQ(buffer(l2->myThumbnail).size(), QSize(150, 100));
    // Shown as stored, colours in place.
    const QImage t = buffer(l0->myThumbnail);
    EXPECT_GT(t.pixelColor(5, 5).red(), 200);
    EXPECT_GT(t.pixelColor(145, 105).green(), 200);

    // Rows 0 and 2 without thumbnails: 2, then 0.
    l0->myThumbnail.clear();
    l2->myThumbnail.clear();
    const Pass again = runPass();
    EXPECT_EQ(again.made, QList<OrderSummary *>({l2.get(), l0.get()}));
    // Progress is measured against all three lines, not just those to be made: one of three is 33,
    // two of three 67. A pass that skips a line which already has its thumbnail therefore ends
    // below 100.
    EXPECT_EQ(again.progress, QList<int>({33, 67}));
}

// A line turned before its thumbnail was made (in its large preview, or a
// saved order whose thumbnail did not survive) gets the thumbnail in its
// turn, as the arrows would have turned it; the picture the pass reports
// is turned with it. The file's own top left quarter is red.
TEST_F(Renderer, ANewThumbnailShowsItsLinesRotation)
{
    const QString file = save(quarters(200, 100), "wide.jpg", "jpeg");
    struct Case {
        qint64 rotation;
        QSize size;
        QPoint red; // where the red quarter lies in the thumbnail
    };
    // Rotations are clockwise degrees and may be negative or exceed a full turn: -270 and 450 both
    // act as 90. The 150 x 75 thumbnail becomes 75 x 150 on a quarter turn, and a point (10, 10)
    // in red moves to about (65, 10) at 90 and (10, 140) at -90.
    const Case cases[] = {
        {0, {150, 75}, {10, 10}},      {360, {150, 75}, {10, 10}},   {90, {75, 150}, {65, 10}},
        {-270, {75, 150}, {65, 10}},   {-90, {75, 150}, {10, 140}},  {450, {75, 150}, {65, 10}},
        {180, {150, 75}, {140, 65}},   {-180, {150, 75}, {140, 65}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation);
        // Leaves the case's own line as the only one, so the single picture kept in reported
        // belongs to it.
        GlobalMethods::ResetOrderState();
        const auto line = addLine(file);
        line->myRotationFactor = c.rotation;
        ImageRenderer renderer;
        renderer.picWidth = 150;
        renderer.picHeight = 150;
        QImage reported;
        bool finished = false;
        QObject::connect(&renderer, &ImageRenderer::thumbnailReady,
                         [&](const std::shared_ptr<OrderSummary> &, const QImage &picture) { reported = picture; });
        QObject::connect(&renderer, &ImageRenderer::finished, [&] { finished = true; });
        ASSERT_TRUE(renderer.RunThumbnails());
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 300000));
        const QImage stored = buffer(line->myThumbnail);
        ASSERT_EQ(stored.size(), c.size);
        EXPECT_GT(stored.pixelColor(c.red).red(), 200);
        // High red alone would also be true of the yellow quarter; the low green tells the two
        // apart.
        EXPECT_LT(stored.pixelColor(c.red).green(), 60);
        EXPECT_EQ(line->myRotationFactor, c.rotation) << "the rotation is the line's, not changed";
        ASSERT_EQ(reported.size(), c.size);
        EXPECT_GT(reported.pixelColor(c.red).red(), 200);
    }
}

TEST_F(Renderer, NothingToRenderKeepsTheProgress)
{
    app->thumbnailProgress = 42;
    Pass pass = runPass();
    EXPECT_EQ(pass.finished, 1);
    EXPECT_TRUE(pass.progress.isEmpty());

    const auto line = addLine(path("never-opened.jpg"));
    // These bytes are no picture, and the file does not exist. That neither is noticed shows that
    // a thumbnail which is not empty is enough for the pass to leave the line alone.
    line->myThumbnail = "made before";
    pass = runPass();
    EXPECT_EQ(pass.finished, 1);
    EXPECT_TRUE(pass.made.isEmpty() && pass.failed.isEmpty());
    EXPECT_EQ(app->thumbnailProgress.load(), 42);
    EXPECT_EQ(line->myThumbnail, "made before");
}

// A missing image's placeholder was stored as its thumbnail, so that a saved
// order of 100,000 missing images grew from 21 MB to 513 MB at its next save.
TEST_F(Renderer, UndecodableFilesAreMarkedOnceAndNoPlaceholderIsStored)
{
    const auto text = addLine(bytes("just text", "notes.txt"));
    const auto gone = addLine(path("moved-away.jpg"));
    const Pass pass = runPass(4);
    EXPECT_EQ(pass.failed.size(), 2);
    EXPECT_TRUE(pass.made.isEmpty());
    EXPECT_EQ(pass.progress.last(), 100);
    for (const auto &line : {text, gone}) {
        // The flag has to do the work here: the thumbnail stays empty, which by itself would make
        // the next pass take the line up again.
        EXPECT_TRUE(line->myThumbnailFailed);
        EXPECT_TRUE(line->myThumbnail.isEmpty());
    }
    // No later pass opens these files again.
    const Pass later = runPass();
    EXPECT_TRUE(later.failed.isEmpty() && later.made.isEmpty());

    // Saved, such a line holds no picture at all.
    SavedOrder order;
    order.lines = {gone};
    // "/9j/" is how the first bytes of a JPEG look in base64, so its absence means that no JPEG
    // was written into the attribute.
    EXPECT_FALSE(GlobalMethods::SavedOrderDocument(order).contains("theThumbnail=\"/9j/"));
    EXPECT_TRUE(GlobalMethods::SavedOrderDocument(order).contains("theThumbnail=\"\""));

    // What the window shows instead: box-sized, white, the red text.
    const QImage placeholder = ImageRenderer::FailurePicture(QSize(150, 150));
    ASSERT_EQ(placeholder.size(), QSize(150, 150));
    EXPECT_EQ(placeholder.pixelColor(145, 145), QColor(Qt::white));
    bool red = false;
    for (int y = 5; y < 60 && !red; ++y)
        for (int x = 10; x < 130 && !red; ++x) {
            const QColor c = placeholder.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_TRUE(red) << "the red text";
}

// A FIFO under an image's name held a renderer thread in open() for ever.
TEST_F(Renderer, AFifoUnderAnImagesNameIsNeverOpened)
{
    const QString fifo = path("pipe.jpg");
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here.
    // The type must therefore be checked before the open, as the error text expected below shows.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    QString error;
    EXPECT_TRUE(GlobalMethods::DrawItOurselves(fifo, 150, 150, &error).isNull());
    EXPECT_EQ(error, "not a file");
    const auto line = addLine(fifo);
    const Pass pass = runPass();
    EXPECT_EQ(pass.failed.size(), 1);
    EXPECT_TRUE(line->myThumbnailFailed);
    EXPECT_LT(clock.elapsed(), 10000);

    // Lines the window knows to be unreadable are not even tried.
    const auto skipped = addLine(path("moved-away.jpg"));
    ImageRenderer renderer;
    renderer.picWidth = renderer.picHeight = 150;
    // The file is missing, so a pass that tried it would set myThumbnailFailed. The flag still
    // being false at the end proves that the line was passed over. The FIFO's line already carries
    // the flag from the pass before.
    renderer.skipLine = [&](const OrderSummary &l) { return &l == skipped.get(); };
    bool finished = false;
    QObject::connect(&renderer, &ImageRenderer::finished, [&] { finished = true; });
    ASSERT_TRUE(renderer.RunThumbnails());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
    EXPECT_FALSE(skipped->myThumbnailFailed);
}

// A side that truncated to 0 pixels gave an empty thumbnail, which every
// pass rendered again.
TEST_F(Renderer, ExtremeAspectRatioStillGivesAThumbnail)
{
    // 10 * 150 / 3000 is 0.5, which truncates to 0 and is raised to 1.
    const auto wide = addLine(save(quarters(3000, 10), "panorama.png", "png"));
    const Pass pass = runPass();
    EXPECT_EQ(pass.made.size(), 1);
    EXPECT_EQ(buffer(wide->myThumbnail).size(), QSize(150, 1));
    EXPECT_TRUE(runPass().made.isEmpty());
}

TEST_F(Renderer, AlphaIsShownOnWhite)
{
    QImage clear(60, 60, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha. JPEG stores no alpha, so without a white ground
    // beneath it the thumbnail would come out black and the lightness near 0 instead of near 255.
    clear.fill(Qt::transparent);
    const auto line = addLine(save(clear, "clear.png", "png"));
    runPass();
    EXPECT_GT(buffer(line->myThumbnail).pixelColor(75, 75).lightness(), 245);
}

TEST_F(Renderer, ResultsOfLinesRemovedMeanwhileAreDropped)
{
    QList<std::shared_ptr<OrderSummary>> lines;
    for (int i = 0; i < 4; ++i)
        lines << addLine(save(quarters(1200, 900), QStringLiteral("p%1.jpg").arg(i), "jpeg"));

    Pass pass;
    ImageRenderer renderer;
    renderer.picWidth = renderer.picHeight = 150;
    renderer.setWorkerCount(2);
    QObject::connect(&renderer, &ImageRenderer::thumbnailReady,
                     [&](const std::shared_ptr<OrderSummary> &l, const QImage &) { pass.made << l.get(); });
    QObject::connect(&renderer, &ImageRenderer::finished, [&] { ++pass.finished; });
    ASSERT_TRUE(renderer.RunThumbnails());
    // Results reach the GUI thread only through its event loop, so these
    // changes come before any of them.
    GlobalMethods::CollectedOrderData.removeAt(0);
    // The order and the test both give up the line, so when the weak pointer has expired after the
    // pass, the renderer has let go of it as well.
    std::weak_ptr<OrderSummary> removed = lines[0];
    lines[0].reset();
    // A thumbnail that appeared while the worker was busy wins: the late result must neither
    // overwrite it nor be reported.
    lines[1]->myThumbnail = "rotated meanwhile";
    ASSERT_TRUE(QTest::qWaitFor([&] { return pass.finished > 0; }, 30000));

    EXPECT_TRUE(removed.expired());
    EXPECT_EQ(lines[1]->myThumbnail, "rotated meanwhile");
    // Compared as sets, since two workers may finish in either order.
    EXPECT_EQ(QSet<OrderSummary *>(pass.made.begin(), pass.made.end()),
              QSet<OrderSummary *>({lines[2].get(), lines[3].get()}));
    EXPECT_EQ(renderer.progress(), 100);
}

TEST_F(Renderer, ManyWorkersGiveTheSameThumbnailsAndProgress)
{
    QList<std::shared_ptr<OrderSummary>> lines;
    // The widths run from 900 to 1307, which gives thumbnail heights from 100 down to 68, so a
    // result stored on the wrong line would show in the comparison.
    for (int i = 0; i < 12; ++i)
        lines << addLine(save(quarters(900 + 37 * i, 600), QStringLiteral("w%1.jpg").arg(i), "jpeg"));
    runPass(1);
    QList<QByteArray> one;
    for (const auto &l : lines) {
        one << l->myThumbnail;
        // Without this the second pass would find nothing to make.
        l->myThumbnail.clear();
    }
    const Pass many = runPass(6);
    EXPECT_EQ(many.made.size(), 12);
    // The values are 8, 17, 25 and so on to 100. The whole list is compared, so with six workers
    // progress must still rise step by step, with no value missing, repeated or out of order.
    QList<int> expected;
    for (int i = 1; i <= 12; ++i)
        expected << qRound(i * 100.0 / 12);
    EXPECT_EQ(many.progress, expected);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(lines[i]->myThumbnail, one[i]) << i;
}

TEST_F(Renderer, CancelAndDestructionEndCleanly)
{
    for (int i = 0; i < 30; ++i)
        addLine(save(quarters(2000, 1500), QStringLiteral("c%1.jpg").arg(i), "jpeg", 60));
    {
        ImageRenderer renderer;
        renderer.picWidth = renderer.picHeight = 150;
        renderer.setWorkerCount(1);
        QSignalSpy finished(&renderer, &ImageRenderer::finished);
        QSignalSpy made(&renderer, &ImageRenderer::thumbnailReady);
        ASSERT_TRUE(renderer.RunThumbnails());
        renderer.Cancel();
        ASSERT_TRUE(finished.wait(10000));
        // Gives a second finished signal time to arrive, so that the count of one means something.
        QTest::qWait(20);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_TRUE(renderer.wasCancelled());
        EXPECT_LT(made.count(), 30);
    }
    // Lives outside the block because the lambdas refer to it, and would be written to if a signal
    // came after the renderer is gone. Destroying a renderer in mid-pass must deliver neither
    // results nor an end. The underscore keeps the name clear of Qt's signals macro.
    int signals_ = 0;
    {
        ImageRenderer renderer;
        renderer.picWidth = renderer.picHeight = 150;
        QObject::connect(&renderer, &ImageRenderer::finished, [&] { ++signals_; });
        QObject::connect(&renderer, &ImageRenderer::thumbnailReady, [&] { ++signals_; });
        renderer.RunThumbnails();
    }
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(signals_, 0);
}

TEST_F(Renderer, LargePreviewFitsTheScreenBox)
{
    // The tighter side decides: 4000 x 3000 fits 1920 x 1080 by the height, 1080 / 3000 = 0.36,
    // giving 1440 x 1080. The small picture is enlarged by the width, 1920 / 100 = 19.2, giving
    // 1920 x 960.
    const struct {
        QString file;
        QSize fitted; // empty: fails
    } cases[] = {
        {save(quarters(4000, 3000), "big.jpg", "jpeg"), {1440, 1080}},
        {save(quarters(100, 50), "small.png", "png"), {1920, 960}},
        {bytes("text", "notes.txt"), {}},
    };
    for (const auto &c : cases) {
        ImageRenderer renderer;
        renderer.picWidth = 1920;
        renderer.picHeight = 1080;
        // The large preview takes its file from here and not from the order, so no line is added.
        renderer.FileLocation = c.file;
        QSignalSpy ready(&renderer, &ImageRenderer::pictureReady);
        QSignalSpy failed(&renderer, &ImageRenderer::pictureFailed);
        QSignalSpy finished(&renderer, &ImageRenderer::finished);
        ASSERT_TRUE(renderer.RunPicture());
        ASSERT_TRUE(finished.wait(20000));
        if (c.fitted.isEmpty()) {
            EXPECT_EQ(ready.count(), 0);
            ASSERT_EQ(failed.count(), 1);
            EXPECT_EQ(failed.first().first().toString(), c.file);
        } else {
            ASSERT_EQ(ready.count(), 1);
            EXPECT_EQ(ready.first().first().value<QImage>().size(), c.fitted);
        }
        // The end is reported exactly once, whether the picture was ready or failed.
        EXPECT_EQ(finished.count(), 1);
    }
}

} // namespace
