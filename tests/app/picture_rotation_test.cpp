// Turning pictures, and carrying a turn made in an inspector window over to
// that image's order line.
#include "app/core/apphooks.h"
#include "app/globalmethods.h"
#include "app/windowhooks.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

using GlobalMethods::DoPictureFlip;
using GlobalMethods::RotatePicture;

namespace {

// The colour depends on both x and y, so a wrong direction of turn shows in single pixels: (0, 0)
// is 0, 0, 0 while (0, 399) is 0, 143, 67.
QImage testPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
    return image;
}

// JPEG loses detail, so the tests compare a turned thumbnail by its size and an untouched one by
// its bytes, not by pixels.
QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.write(image);
    return bytes;
}

// Both a widget and an InspectorWindowKind, which is what sets it apart from the plain QWidget
// that the tests pass as well. The row is fixed for its lifetime.
class Inspector : public QWidget, public InspectorWindowKind {
public:
    explicit Inspector(qint64 row) : m_row(row) {}
    qint64 inspectedRow() const override { return m_row; }

private:
    qint64 m_row;
};

struct Line {
    QByteArray myThumbnail;
    qint64 myRotationFactor = 0;
};

// Order lines as the order model gives them to the core.
class RotationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lines.resize(3);
        // Stands in for the order model. The edit works on the stored line itself, so the tests
        // read its result straight from lines; false means that there is no such row and that the
        // edit was not run.
        AppHooks::editOrderLine = [this](qint64 row, const AppHooks::OrderLineEditor &edit) {
            // With three lines the rows 0 to 2 are valid; -1 and 3 are the nearest ones refused.
            if (row < 0 || row >= lines.size())
                return false;
            edit(lines[row].myThumbnail, lines[row].myRotationFactor);
            return true;
        };
        // Rows are appended, so a test sees which row was redrawn and also how often.
        WindowHooks::repaintPreview = [this](qint64 row) { repainted << row; };
    }
    // Both hooks capture this fixture and must not outlive it.
    void TearDown() override
    {
        AppHooks::resetToDefaults();
        WindowHooks::resetToDefaults();
    }
    QList<Line> lines;
    QList<qint64> repainted;
};

} // namespace

TEST(RotatePicture, QuarterTurnsAreExact)
{
    const QImage picture = testPicture(600, 400);
    const QImage cw = RotatePicture(picture, Qt::white, 90);
    ASSERT_EQ(cw.size(), QSize(400, 600));
    // Clockwise: the top-left pixel goes to the top-right corner.
    EXPECT_EQ(cw.pixel(399, 0), picture.pixel(0, 0));
    // The bottom-left pixel comes to the top-left, which together with the corner above tells a
    // clockwise turn from a counter-clockwise one and from a mirror image.
    EXPECT_EQ(cw.pixel(0, 0), picture.pixel(0, 399));
    EXPECT_EQ(RotatePicture(cw, Qt::white, 90), RotatePicture(picture, Qt::white, 180));
    EXPECT_EQ(RotatePicture(picture, Qt::white, -90), RotatePicture(picture, Qt::white, 270));
    EXPECT_EQ(RotatePicture(picture, Qt::white, 360), picture);
    EXPECT_EQ(RotatePicture(RotatePicture(picture, Qt::white, 90), Qt::white, -90), picture);

    // Other angles fill the corners with the background.
    const QImage tilted = RotatePicture(picture, Qt::red, 45);
    // The box around the tilted picture is about (600 + 400) / 1.414 = 707 wide, and its corners
    // lie outside the picture, so pixel (0, 0) shows the background.
    EXPECT_GT(tilted.width(), 600);
    EXPECT_EQ(QColor(tilted.pixel(0, 0)), QColor(Qt::red));
}

// Each of the three calls lacks one condition for carrying the turn over: an inspector window, a
// true last argument, or a window at all. The picture handed in is turned regardless.
TEST_F(RotationTest, OnlyAnInspectorWindowCarriesATurnOver)
{
    lines[1].myThumbnail = jpeg(testPicture(60, 40));
    const QByteArray before = lines[1].myThumbnail;
    QWidget mainWindow;
    Inspector inspector(1);

    const QImage turned = DoPictureFlip(testPicture(60, 40), Qt::black, 90, &mainWindow, true);
    EXPECT_EQ(turned.size(), QSize(40, 60));
    DoPictureFlip(testPicture(60, 40), Qt::black, 90, &inspector, false);
    DoPictureFlip(testPicture(60, 40), Qt::black, 90, nullptr, true);
    // The bytes are compared, so even decoding and saving the thumbnail again without a turn would
    // be noticed.
    EXPECT_EQ(lines[1].myThumbnail, before);
    EXPECT_EQ(lines[1].myRotationFactor, 0);
    EXPECT_TRUE(repainted.isEmpty());
}

TEST_F(RotationTest, TheInspectorsOwnLineIsTurnedAndRedrawn)
{
    lines[2].myThumbnail = jpeg(testPicture(60, 40));
    Inspector inspector(2);
    // The picture is ten times the thumbnail's size; the 40 x 60 expected below shows that the
    // stored thumbnail is turned itself and not replaced by the large picture.
    DoPictureFlip(testPicture(600, 400), Qt::black, 90, &inspector, true);
    EXPECT_EQ(lines[2].myRotationFactor, 90);
    EXPECT_EQ(QImage::fromData(lines[2].myThumbnail, "JPEG").size(), QSize(40, 60));
    EXPECT_EQ(repainted, QList<qint64>({2}));
    EXPECT_EQ(lines[0].myRotationFactor, 0) << "another line changed";

    // The sum runs 90, 0, -90, -180, -270. Each step also swaps the thumbnail's sides, so after
    // four more turns it is 40 x 60 again.
    for (int i = 0; i < 4; ++i)
        DoPictureFlip(testPicture(6, 4), Qt::black, -90, &inspector, true);
    EXPECT_EQ(lines[2].myRotationFactor, -270) << "not reduced to a turn";
    EXPECT_EQ(QImage::fromData(lines[2].myThumbnail, "JPEG").size(), QSize(40, 60));
}

// An empty thumbnail must stay empty and not keep the angle from being added: 90 + 90 = 180.
TEST_F(RotationTest, WithoutAThumbnailOnlyTheRotationGrows)
{
    Inspector inspector(0);
    DoPictureFlip(testPicture(6, 4), Qt::black, 90, &inspector, true);
    DoPictureFlip(testPicture(6, 4), Qt::black, 90, &inspector, true);
    EXPECT_TRUE(lines[0].myThumbnail.isEmpty());
    EXPECT_EQ(lines[0].myRotationFactor, 180);
}

TEST_F(RotationTest, ARowThatIsNoOrderLineChangesNothing)
{
    // One row below the range, the first one past its end and one far beyond. The caller still
    // gets its picture turned, 6 x 4 to 4 x 6, but no line changes and no redraw is asked for.
    for (qint64 row : {qint64(-1), qint64(3), qint64(1000)}) {
        Inspector inspector(row);
        const QImage turned = DoPictureFlip(testPicture(6, 4), Qt::black, 90, &inspector, true);
        EXPECT_EQ(turned.size(), QSize(4, 6));
    }
    for (const Line &line : lines)
        EXPECT_EQ(line.myRotationFactor, 0);
    EXPECT_TRUE(repainted.isEmpty());
}
