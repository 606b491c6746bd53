// The record of what each image was: a record that an earlier run wrote
// still matches the same file, whatever its size against the blocks the
// digest covers, and a change at either end of the file is seen.
#include "testsupport.h"
#include "upload/imageidentity.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The record's line for a file as earlier runs wrote it: its name, size,
// modification time and the SHA-256 of its first and last 8 KiB.
QByteArray recordLine(const QString &name, const QString &path)
{
    const QByteArray bytes = testsupport::readFile(path);
    constexpr qsizetype block = 8 * 1024;
    QByteArray covered = bytes.left(block);
    if (bytes.size() > block)
        covered += bytes.mid(std::max(block, bytes.size() - block));
    return name.toUtf8() + '\t' + QByteArray::number(bytes.size()) + '\t'
           + QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()) + '\t'
           + QCryptographicHash::hash(covered, QCryptographicHash::Sha256).toHex() + '\n';
}

TEST(ImageIdentity, AnEarlierRunsRecordMatchesTheSameFileAndAChangeAtEitherEndIsSeen)
{
    // Sizes below, at and between the blocks, and well past them.
    for (const qsizetype size : {1, 100, 8 * 1024, 8 * 1024 + 1, 12 * 1024, 16 * 1024, 16 * 1024 + 1, 300 * 1024}) {
        SCOPED_TRACE(size);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = QDir(folder.path()).filePath("picture.jpg");
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + size) % 251);
        ASSERT_TRUE(testsupport::writeFile(path, bytes));
        const QString working = QDir(folder.path()).filePath("order");
        ASSERT_TRUE(QDir().mkpath(working));
        ASSERT_TRUE(testsupport::writeFile(QDir(working).filePath(ImageIdentity::kFileName),
                                           recordLine("picture.jpg", path)));
        const QList<UploadImage> images{{path, QStringLiteral("picture.jpg")}};
        const auto compare = [&] {
            ImageIdentity::Seen seen;
            seen.identity = ImageIdentity::Of(path, &seen.why);
            return ImageIdentity::Compare(working, images, {seen});
        };

        ImageIdentity::Check check = compare();
        EXPECT_TRUE(check.changed.isEmpty());
        EXPECT_TRUE(check.gone.isEmpty());

        // The same size and time, another byte at the start or at the end.
        const QDateTime modified = QFileInfo(path).lastModified();
        for (const qsizetype at : {qsizetype(0), size - 1}) {
            QByteArray edited = bytes;
            edited[at] = char(edited[at] ^ 0x5a);
            ASSERT_TRUE(testsupport::writeFile(path, edited));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
            file.close();
            check = compare();
            EXPECT_EQ(check.changed, QSet<int>{0}) << "a byte changed at " << at;
        }
    }
}

} // namespace
