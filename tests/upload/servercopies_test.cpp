// The order's record of what it has on the lab's server: the folder it made
// there and what each file's copy holds of the file, kept in the order's
// working folder; a record of an earlier version read as it meant.
#include "upload/servercopies.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(ServerCopies, TheFolderAndEachCopyAreReadAsWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(ServerCopies::Read(folder.path()), ServerCopies::Record{});
    EXPECT_EQ(ServerCopies::FolderName(folder.path()), QDir(folder.path()).dirName());

    // An order that made no folder yet.
    ServerCopies::Record record;
    record.folder = QString();
    ASSERT_TRUE(ServerCopies::Write(folder.path(), record));
    EXPECT_EQ(ServerCopies::Read(folder.path()), record);
    EXPECT_EQ(ServerCopies::FolderName(folder.path()), QDir(folder.path()).dirName());

    record.folder = QStringLiteral("Studio \u00fc2024-05-01-1235");
    record.files.insert(QStringLiteral("Photo 1 #1.jpg"), {3145728, 3145728});
    record.files.insert(QStringLiteral("Photo \u00fc 2.jpg"), {0, 65536});
    record.files.insert(QStringLiteral("Order-2024-05-01.txt"), {2000, 2000});
    ASSERT_TRUE(ServerCopies::Write(folder.path(), record));
    EXPECT_EQ(ServerCopies::Read(folder.path()), record);
    EXPECT_EQ(ServerCopies::FolderName(folder.path()), *record.folder);
}

// A copy counts where its size lies between what the order knows the
// server took and what it sent at most.
TEST(ServerCopies, ACopyCountsOnlyWithinWhatTheOrderSent)
{
    const ServerCopies::Copy partly{32768, 98304};
    for (const quint64 size : {32768, 50000, 98304})
        EXPECT_TRUE(partly.holds(size)) << size;
    for (const quint64 size : {0, 32767, 98305, 200000})
        EXPECT_FALSE(partly.holds(size)) << size;
    const ServerCopies::Copy whole{1000, 1000};
    EXPECT_TRUE(whole.holds(1000));
    EXPECT_FALSE(whole.holds(999));
    EXPECT_FALSE(whole.holds(1001));
}

// An earlier version recorded only the copies past a gap, as the bytes
// that were the file's for sure, and no folder: those read as copies of
// just that size, and the order as one that recorded no folder of its own.
// Lines that are no record are passed over.
TEST(ServerCopies, AnEarlierVersionsRecordIsReadAsItMeant)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(testsupport::writeFile(QDir(folder.path()).filePath(QLatin1String(ServerCopies::kFileName)),
                                       "Photo 1 #1.jpg\t1048576\nnot a line\n/x\t12\nPhoto 2.jpg\t5\t4\n\tgarbage\t1\t2\n"));
    const ServerCopies::Record record = ServerCopies::Read(folder.path());
    EXPECT_FALSE(record.folder.has_value());
    const QHash<QString, ServerCopies::Copy> files{{QStringLiteral("Photo 1 #1.jpg"), {1048576, 1048576}}};
    EXPECT_EQ(record.files, files);
}

TEST(ServerCopies, ARecordThatCannotBeWrittenSaysWhy)
{
    QString why;
    EXPECT_FALSE(ServerCopies::Write(QStringLiteral("/proc/no such folder"), ServerCopies::Record{}, &why));
    EXPECT_FALSE(why.isEmpty());
}

} // namespace
