// The record of how many images of an order are on the server: what it was
// given reads back, and a record that is not a count says nothing.
#include "testsupport.h"
#include "upload/imagessent.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

TEST(ImagesSent, ACountReadsBackAndAnythingElseSaysNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(ImagesSent::Read(folder.path()), std::nullopt);
    for (const ImagesSent::Count count : {ImagesSent::Count{0, 3}, ImagesSent::Count{2, 3}, ImagesSent::Count{3, 3}}) {
        ASSERT_TRUE(ImagesSent::Write(folder.path(), count));
        EXPECT_EQ(ImagesSent::Read(folder.path()), count);
    }
    const QString record = QDir(folder.path()).filePath(ImagesSent::kFileName);
    EXPECT_EQ(QFile(record).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    for (const char *text : {"", "3", "a b", "4 3", "-1 3", "1 2 3", "1\n2"}) {
        ASSERT_TRUE(testsupport::writeFile(record, text));
        EXPECT_EQ(ImagesSent::Read(folder.path()), std::nullopt) << text;
    }
    // No folder: nothing written, and no record.
    EXPECT_FALSE(ImagesSent::Write(QDir(folder.path()).filePath("gone"), {1, 2}));
}

} // namespace
