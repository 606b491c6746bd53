// The record of the files whose copy on the lab's SFTP server holds bytes
// past a gap: how far each copy is the file's, kept in the order's working
// folder until the file is sent whole.
#include "upload/servercopies.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(ServerCopies, AFileIsRecordedUntilItIsSentWholeAndTheLatestLimitStands)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString record = QDir(folder.path()).filePath(QLatin1String(ServerCopies::kFileName));
    EXPECT_TRUE(ServerCopies::Read(folder.path()).isEmpty());

    ASSERT_TRUE(ServerCopies::Limit(folder.path(), QStringLiteral("Photo 1 #1.jpg"), 3145728));
    ASSERT_TRUE(ServerCopies::Limit(folder.path(), QStringLiteral("Photo ü 2.jpg"), 0));
    // A later run that failed earlier in the file.
    ASSERT_TRUE(ServerCopies::Limit(folder.path(), QStringLiteral("Photo 1 #1.jpg"), 1048576));
    const QHash<QString, quint64> limits{{QStringLiteral("Photo 1 #1.jpg"), 1048576}, {QStringLiteral("Photo ü 2.jpg"), 0}};
    EXPECT_EQ(ServerCopies::Read(folder.path()), limits);

    // Files sent whole that were never recorded leave the record alone.
    ASSERT_TRUE(ServerCopies::Forget(folder.path(), {QStringLiteral("Photo 3.jpg")}));
    EXPECT_EQ(ServerCopies::Read(folder.path()), limits);
    ASSERT_TRUE(ServerCopies::Forget(folder.path(), {QStringLiteral("Photo 1 #1.jpg")}));
    EXPECT_EQ(ServerCopies::Read(folder.path()), (QHash<QString, quint64>{{QStringLiteral("Photo ü 2.jpg"), 0}}));
    ASSERT_TRUE(ServerCopies::Forget(folder.path(), {QStringLiteral("Photo ü 2.jpg")}));
    EXPECT_FALSE(QFile::exists(record)) << "an empty record stays behind";
}

TEST(ServerCopies, ARecordThatCannotBeWrittenSaysWhy)
{
    QString why;
    EXPECT_FALSE(ServerCopies::Limit(QStringLiteral("/proc/no such folder"), QStringLiteral("a.jpg"), 1, &why));
    EXPECT_FALSE(why.isEmpty());
}

} // namespace
