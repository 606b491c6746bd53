// The project pictures: every file is there and loads, a picture is loaded
// once and shared, and a missing file is tried again on the next use.
#include "app/pictures.h"

#include "app/core/programinfo.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {
const QString kResources = testsupport::sourceDir() + "/resources";

// Loaded pictures are kept for the whole process, so they are forgotten before and after each
// test. Otherwise a Watermark loaded by one test would be returned in another whose folder has no
// such file.
class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override { Pictures::forgetAllForTesting(); }
    void TearDown() override { Pictures::forgetAllForTesting(); }
};
} // namespace

TEST_F(PicturesTest, EveryPictureLoadsInBothResolutionsWhereItHasTwo)
{
    ProgramInfo::setResourcesFolder(kResources);
    // size is in normal-resolution pixels; doubleScale says whether a second file of twice that
    // size is expected.
    struct Row {
        const char *name;
        const Pictures::Picture *(*accessor)();
        QSize size;
        bool doubleScale;
    } rows[] = {
        {"SplashScreen1", Pictures::SplashScreen1, {450, 300}, true},
        {"CompanyLogo", Pictures::CompanyLogo, {200, 135}, true},
        {"Document", Pictures::Document, {16, 16}, false},
        {"Folder", Pictures::Folder, {16, 16}, false},
        {"Clockwise", Pictures::Clockwise, {30, 30}, true},
        {"CounterClockwise", Pictures::CounterClockwise, {30, 30}, true},
        {"Watermark", Pictures::Watermark, {300, 70}, false},
    };
    for (const Row &row : rows) {
        const Pictures::Picture *picture = row.accessor();
        ASSERT_NE(picture, nullptr) << row.name;
        EXPECT_EQ(picture->size(), row.size) << row.name;
        EXPECT_EQ(picture->hasDoubleScale(), row.doubleScale) << row.name;
        // With a double-scale file the image has twice the pixels and a ratio of 2, so it still
        // covers the same area: the splash screen is 900 x 600 pixels shown as 450 x 300. Without
        // one, the normal image comes back at its own size.
        const QImage sharp = picture->image(2.0);
        if (row.doubleScale) {
            EXPECT_EQ(sharp.size(), row.size * 2) << row.name;
            EXPECT_EQ(sharp.devicePixelRatio(), 2.0) << row.name;
            EXPECT_EQ(sharp.deviceIndependentSize().toSize(), row.size) << row.name;
        } else {
            EXPECT_EQ(sharp.size(), row.size) << row.name;
        }
        EXPECT_EQ(picture->image(1.0).size(), row.size) << row.name;
        // The same address on a second call shows that the picture is shared and not loaded anew.
        EXPECT_EQ(row.accessor(), picture) << row.name;
    }
}

TEST_F(PicturesTest, AMissingFileIsTriedAgainAndALoadedPictureIsKept)
{
    QTemporaryDir folder;
    ProgramInfo::setResourcesFolder(folder.path());
    EXPECT_EQ(Pictures::Watermark(), nullptr);
    // Asked twice while the file is missing; the copy below must then be found without
    // forgetAllForTesting, so a failed load may not be remembered.
    EXPECT_EQ(Pictures::Watermark(), nullptr);

    ASSERT_TRUE(QFile::copy(kResources + "/Watermark.png", folder.filePath("Watermark.png")));
    const Pictures::Picture *loaded = Pictures::Watermark();
    ASSERT_NE(loaded, nullptr);

    // Read once: the file is not needed any more.
    ASSERT_TRUE(QFile::remove(folder.filePath("Watermark.png")));
    // The file is gone by now, so only the kept picture can give this same address.
    EXPECT_EQ(Pictures::Watermark(), loaded);
    EXPECT_FALSE(loaded->isNull());
}

TEST_F(PicturesTest, ANormalFileWithoutItsDoubleScaleStillGivesAPicture)
{
    QTemporaryDir folder;
    ProgramInfo::setResourcesFolder(folder.path());
    // Only the normal file is copied. Asking for scale 2 then falls back to its 200 x 135 pixels
    // instead of failing or enlarging it to 400 x 270.
    ASSERT_TRUE(QFile::copy(kResources + "/CompanyLogo.png", folder.filePath("CompanyLogo.png")));
    const Pictures::Picture *logo = Pictures::CompanyLogo();
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->hasDoubleScale());
    EXPECT_EQ(logo->image(2.0).size(), QSize(200, 135));
}

TEST_F(PicturesTest, AnUnreadableFileGivesNoPicture)
{
    QTemporaryDir folder;
    ProgramInfo::setResourcesFolder(folder.path());
    // The file exists but does not decode, which must give the same null as a missing file and not
    // a Picture without content.
    ASSERT_TRUE(testsupport::writeFile(folder.filePath("Folder.jpg"), "not a JPEG"));
    EXPECT_EQ(Pictures::Folder(), nullptr);
}
