// The GUI thread while an order of many images goes to the local lab: it
// waits for no sync of the disk and reads no picture. Every fsync and
// fdatasync of the process, and every opening of a picture, is counted by
// the thread that made it (diskwaits.h), Qt's own in QSaveFile::commit() as
// well as the program's.
#include "labuploadfixture.h"

#include "diskwaits.h"
#include "upload/curluploadthread.h"
#include "upload/imagessent.h"

namespace {

using UploadWindowWaits = LabUploadFixture;

// While the images go, the record of how many arrived ("Images Sent") is
// kept up to date off the GUI thread: no sync there and no picture read,
// however many images, and the record is whole when the upload's end is
// told.
TEST_F(UploadWindowWaits, TheGuiThreadWaitsForNoDiskSyncWhileTheImagesGo)
{
    constexpr int kImages = 300;
    QStringList files;
    for (int i = 0; i < kImages; ++i)
        files << jpeg(QStringLiteral("Many/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), QSize(16, 12));
    UploadWindow *window = handOver(QStringLiteral("Lind%1-many").arg(testsupport::runToken()), linesFor(files));
    ASSERT_NE(window, nullptr);
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->uploadstarted(); }, 30000));
    DiskWaits::start({".jpg"});

    // Taken as the window hears of the end, before it turns to the mail.
    DiskWaits::Counts gui, others;
    std::optional<ImagesSent::Count> recorded;
    bool ended = false;
    QObject::connect(window->myCURLuploadThread(), &CURLUploadThread::finished, window, [&] {
        gui = DiskWaits::onGuiThread();
        others = DiskWaits::elsewhere();
        recorded = ImagesSent::Read(folder);
        ended = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 300000));
    EXPECT_EQ(window->myCURLuploadThread()->outcome(), UploadOutcome::Succeeded);
    EXPECT_EQ(gui.syncs, 0) << "syncs on the GUI thread while " << kImages << " images went";
    EXPECT_EQ(gui.reads, 0) << "pictures opened on the GUI thread while they went";
    EXPECT_GE(others.syncs, 1) << "the record was never written";
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(*recorded, (ImagesSent::Count{kImages, kImages}));
    ASSERT_TRUE(closes(window, 60000));
    for (const QString &file : {files.constFirst(), files.constLast()})
        EXPECT_EQ(QFileInfo(onServer(folder, QFileInfo(file).fileName())).size(), QFileInfo(file).size());
}


} // namespace
