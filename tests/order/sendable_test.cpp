// The one rule for what can be sent: every file as it is, of whatever
// kind, except one that is gone, unreadable, empty, not the picture its
// name says, or a picture cut short; each refused with its true reason.
#include "order/sendable.h"

#include "order/ordersummary.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using T = GlobalMethods::SendableTexts;

namespace {

QByteArray picture(const char *format, QSize size = QSize(24, 16), bool progressive = false)
{
    // Noise, so that the coded data is large and no decoder can guess it.
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

// A grey TIFF as a scanner may write it: its directory right after the
// header, its one strip of pixels after that.
QByteArray grayTiffDirectoryFirst(QSize size)
{
    QByteArray bytes("II*\0", 4);
    const auto put16 = [&](quint16 v) { bytes.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&](quint32 v) { put16(quint16(v & 0xFFFF)); put16(quint16(v >> 16)); };
    put32(8);
    const struct { quint16 tag, type; quint32 value; } entries[] = {
        {256, 4, quint32(size.width())},  // ImageWidth
        {257, 4, quint32(size.height())}, // ImageLength
        {258, 3, 8},                      // BitsPerSample
        {259, 3, 1},                      // Compression: none
        {262, 3, 1},                      // Photometric: black is zero
        {273, 4, 0},                      // StripOffsets, filled below
        {277, 3, 1},                      // SamplesPerPixel
        {278, 4, quint32(size.height())}, // RowsPerStrip
        {279, 4, quint32(size.width() * size.height())}, // StripByteCounts
    };
    const quint16 count = quint16(std::size(entries));
    const quint32 pixels = 8 + 2 + count * 12 + 4;
    put16(count);
    for (const auto &e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(1);
        put32(e.tag == 273 ? pixels : e.value);
    }
    put32(0);
    for (int i = 0; i < size.width() * size.height(); ++i)
        bytes.append(char(i * 7));
    return bytes;
}

// A GIF (Qt writes none): a comment of `comment` bytes, then one 1 x 1
// frame, then the trailer.
QByteArray gifWithComment(int comment)
{
    QByteArray bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    bytes.append(QByteArray("\xFF\xFF\xFF\x00\x00\x00", 6)); // two colours
    bytes.append("\x21\xFE");                                   // comment extension
    for (int left = comment; left > 0; left -= 255) {
        const int block = std::min(left, 255);
        bytes.append(char(block)).append(QByteArray(block, 'c'));
    }
    bytes.append('\0');
    bytes.append(QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0", 10)); // the frame
    bytes.append(QByteArray("\x02\x02\x44\x01\0", 5));              // its coded pixel
    return bytes.append(';');
}

} // namespace

TEST(Sendable, EveryFileIsSentUnlessItCannotBePrinted)
{
    QTemporaryDir dir;
    const QByteArray jpeg = picture("JPEG");
    const struct {
        const char *name;
        QByteArray bytes;
        QString why; // empty: sent
    } files[] = {
        {"photo.jpg", jpeg, {}},
        {"PHOTO.JPEG", jpeg, {}},
        {"mid.dat", jpeg, {}}, // a picture under another name
        {"photo", jpeg, {}},
        {"scan.png", picture("PNG"), {}},
        {"scan.tif", picture("TIFF"), {}},
        {"header only.tiff", QByteArray("MM\0*\0\0\0\x08", 8), T::kIsCutShort().arg("TIFF")},
        {"anim.gif", gifWithComment(10), {}},
        {"empty.jpg", "", T::kIsEmpty()},
        // Bytes that contradict a picture's name.
        {"id_rsa.jpg", "-----BEGIN OPENSSH PRIVATE KEY-----\n", T::kIsNotItsNamedPicture().arg("JPEG")},
        {"short.png", "\x89PN", T::kIsNotItsNamedPicture().arg("PNG")},
        {"png.jpg", picture("PNG"), T::kIsNotItsNamedPicture().arg("JPEG")},
        {"jpeg.TIFF", jpeg, T::kIsNotItsNamedPicture().arg("TIFF")},
        {"text.gif", "GIF? no\n", T::kIsNotItsNamedPicture().arg("GIF")},
        // Files of other kinds go as they are: the lab takes what it is given.
        {"notes.txt", "The captions, not a picture.\n", {}},
        {"paint.bmp", picture("BMP"), {}},
        {"phone.heic", QByteArray("\0\0\0\x18" "ftypheic", 12) + "rest", {}},
        {"layers.psd", "8BPS rest", {}},
        {"bmp.dat", picture("BMP"), {}},
    };
    for (const auto &f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        ASSERT_TRUE(testsupport::writeFile(path, f.bytes)) << f.name;
        EXPECT_EQ(GlobalMethods::WhyNotSendable(path).toStdString(), f.why.toStdString()) << f.name;
    }

    EXPECT_EQ(GlobalMethods::WhyNotSendable(dir.filePath("gone.jpg")), T::kIsNotFound());
    EXPECT_EQ(GlobalMethods::WhyNotSendable(QString()), T::kIsNotFound());
    // Nothing that would hold the reader: a FIFO, a folder under a
    // picture's name.
    const QString fifo = dir.filePath("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    for (const QString &path : {fifo, dir.filePath("folder.jpg")})
        EXPECT_TRUE(GlobalMethods::WhyNotSendable(path).startsWith(T::kCannotBeRead().arg(QString()).chopped(1)))
            << path.toStdString() << ": " << GlobalMethods::WhyNotSendable(path).toStdString();
    if (::geteuid() != 0) {
        const QString locked = dir.filePath("locked.jpg");
        ASSERT_TRUE(testsupport::writeFile(locked, jpeg));
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
        EXPECT_TRUE(GlobalMethods::WhyNotSendable(locked).startsWith(T::kCannotBeRead().arg(QString()).chopped(1)));
    }

    // The sentences the customer reads.
    EXPECT_EQ(GlobalMethods::CannotBeSent("id_rsa.jpg", T::kIsNotItsNamedPicture().arg("JPEG")),
              "\"id_rsa.jpg\" cannot be sent: it is named as a JPEG picture but holds none. Remove it from the order.");
    EXPECT_EQ(GlobalMethods::CannotBeSent("half.tif", T::kIsCutShort().arg("TIFF")),
              "\"half.tif\" cannot be sent: it ends before its TIFF picture does (it is cut short). Remove it from the order.");
    EXPECT_EQ(GlobalMethods::RowCannotBeSent("empty.jpg", T::kIsEmpty()),
              "\"empty.jpg\" cannot be sent: it is empty. Remove it from the order. Its services are not counted in the total.");
}

// A picture that ends before its structure does is refused, whatever its
// name, wherever it was cut; whole pictures, also those that data of another
// kind follows, are sent.
TEST(Sendable, APictureCutShortIsRefused)
{
    QTemporaryDir dir;
    const QSize large(400, 300);
    const QByteArray jpeg = picture("JPEG", large);
    const QByteArray progressive = picture("JPEG", large, true);
    const QByteArray png = picture("PNG", large);
    const QByteArray tiff = picture("TIFF", large);
    const QByteArray gif = gifWithComment(5000);
    ASSERT_FALSE(QImage::fromData(gif, "GIF").isNull());
    ASSERT_TRUE(jpeg.endsWith("\xFF\xD9"));
    ASSERT_TRUE(png.endsWith("IEND\xAE\x42\x60\x82"));
    const QByteArray trailer = QByteArray(20000, '\x5A'); // a phone's data after the picture
    const QByteArray directoryFirst = grayTiffDirectoryFirst(QSize(64, 48));
    ASSERT_FALSE(QImage::fromData(directoryFirst, "TIFF").isNull());
    const struct {
        const char *name;
        QByteArray bytes;
        QString why; // empty: sent
    } files[] = {
        {"whole.jpg", jpeg, {}},
        {"trailer.jpg", jpeg + trailer, {}},
        {"progressive.jpg", progressive, {}},
        {"whole.png", png, {}},
        {"trailer.png", png + trailer, {}},
        {"whole.tif", tiff, {}},
        {"whole.gif", gif, {}},
        {"half.jpg", jpeg.left(jpeg.size() / 2), T::kIsCutShort().arg("JPEG")},
        {"no end marker.jpg", jpeg.chopped(2), T::kIsCutShort().arg("JPEG")},
        {"in its header.jpg", jpeg.left(300), T::kIsCutShort().arg("JPEG")},
        {"half progressive.jpg", progressive.left(progressive.size() / 2), T::kIsCutShort().arg("JPEG")},
        {"half.dat", jpeg.left(jpeg.size() / 2), T::kIsCutShort().arg("JPEG")}, // by its bytes, whatever its name
        {"half.png", png.left(png.size() / 2), T::kIsCutShort().arg("PNG")},
        {"no IEND.png", png.chopped(12), T::kIsCutShort().arg("PNG")},
        {"half.tif", tiff.left(tiff.size() / 2), T::kIsCutShort().arg("TIFF")},
        {"directory first.tif", directoryFirst, {}},
        {"strips past the end.tif", directoryFirst.chopped(100), T::kIsCutShort().arg("TIFF")},
        {"half.gif", gif.left(gif.size() / 2), T::kIsCutShort().arg("GIF")},
        {"no trailer.gif", gif.chopped(1), T::kIsCutShort().arg("GIF")},
    };
    for (const auto &f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        ASSERT_TRUE(testsupport::writeFile(path, f.bytes)) << f.name;
        EXPECT_EQ(GlobalMethods::WhyNotSendable(path).toStdString(), f.why.toStdString()) << f.name;
    }
}

// A line keeps what its check saw: a file as it was needs no second look,
// one cut short, grown or touched since does.
TEST(Sendable, ALineKnowsWhenItsFileChangedSinceItsCheck)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    const QByteArray jpeg = picture("JPEG", QSize(200, 100));
    ASSERT_TRUE(testsupport::writeFile(path, jpeg));
    OrderSummary line;
    line.setFilePath(path);
    EXPECT_TRUE(GlobalMethods::FileChangedSinceCheck(line));
    GlobalMethods::CheckLineFile(line);
    EXPECT_TRUE(line.FileProblem.isEmpty());
    EXPECT_EQ(line.CheckedSize, jpeg.size());
    EXPECT_FALSE(GlobalMethods::FileChangedSinceCheck(line));

    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), jpeg.size() / 2), 0);
    EXPECT_TRUE(GlobalMethods::FileChangedSinceCheck(line));
    GlobalMethods::CheckLineFile(line);
    EXPECT_EQ(line.FileProblem, T::kIsCutShort().arg("JPEG"));
    EXPECT_FALSE(GlobalMethods::FileChangedSinceCheck(line));

    QFile::remove(path);
    EXPECT_TRUE(GlobalMethods::FileChangedSinceCheck(line));
    GlobalMethods::CheckLineFile(line);
    EXPECT_EQ(line.FileProblem, T::kIsNotFound());
}
