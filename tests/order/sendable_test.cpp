// The one rule for what can be sent: a picture of the four kinds the lab
// takes, by its content, whatever its name; every other file refused with
// its true reason.
#include "order/sendable.h"

#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using T = GlobalMethods::SendableTexts;

namespace {

QByteArray picture(const char *format)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

TEST(Sendable, APictureOfTheFourKindsIsSentWhateverItsNameAndAnythingElseSaysWhyNot)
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
        {"scan.tif", QByteArray("II*\0", 4) + "rest", {}},
        {"scan.tiff", QByteArray("MM\0*", 4) + "rest", {}},
        {"anim.gif", "GIF89a rest", {}},
        {"empty.jpg", "", T::kIsEmpty()},
        {"id_rsa.jpg", "-----BEGIN OPENSSH PRIVATE KEY-----\n", T::kNotAPrintablePicture()},
        {"notes.txt", "The captions, not a picture.\n", T::kNotAPrintablePicture()},
        {"short.png", "\x89PN", T::kNotAPrintablePicture()},
        // Pictures of other kinds: not what the lab takes, yet pictures.
        {"paint.bmp", picture("BMP"), T::kNotAPrintablePicture()},
        {"phone.heic", QByteArray("\0\0\0\x18" "ftypheic", 12) + "rest", T::kNotAPrintablePicture()},
        {"layers.psd", "8BPS rest", T::kNotAPrintablePicture()},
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
    EXPECT_EQ(GlobalMethods::CannotBeSent("paint.bmp", T::kNotAPrintablePicture()),
              "\"paint.bmp\" cannot be sent: it is not a JPEG, PNG, TIFF or GIF picture. Remove it from the order.");
    EXPECT_EQ(GlobalMethods::RowCannotBeSent("empty.jpg", T::kIsEmpty()),
              "\"empty.jpg\" cannot be sent: it is empty. Remove it from the order. Its services are not counted in the total.");
}
