// The order folder's lock is taken off the GUI thread: taking it writes the
// lock file and waits for the disk to have it (QLockFile syncs it). Every
// fsync and fdatasync of the process is counted by the thread that made it
// (diskwaits.h).
#include "uploadwindowfixture.h"

#include "diskwaits.h"
#include "order/uploadhandoff.h"

#include <QLockFile>

namespace {

using FolderLocks = UploadWindowFixture;

// The process that holds the folder's lock; 0 for none.
qint64 holderOf(const QString &folder)
{
    qint64 pid = 0;
    QString host, program;
    QLockFile(QDir(folder).filePath(GlobalMethods::kOrderLockFileName)).getLockInfo(&pid, &host, &program);
    return pid;
}

// An upload window opening on an order and a resume starting on one: the
// GUI thread syncs nothing and the lock is taken by another thread; the
// window holds the folder's lock once its kick-off goes on.
TEST_F(FolderLocks, TheGuiThreadWaitsForNoLockFile)
{
    const QString window = QDir(GlobalMethods::WorkingFolder()).filePath("Order-Window");
    const QString resume = QDir(GlobalMethods::WorkingFolder()).filePath("Order-Resume");
    for (const QString &folder : {window, resume})
        ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName), "<Order/>"));

    {
        SCOPED_TRACE("an upload window");
        UploadHandOff order;
        order.workingFolder = window;
        order.orders = linesFor({jpeg("a.jpg")});
        order.resumed = true;
        DiskWaits::start();
        auto *upload = new UploadWindow(order);
        EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "the window's opening waited for the disk";
        upload->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return holderOf(window) == QCoreApplication::applicationPid(); }, 20000));
        ASSERT_TRUE(preparedOrStopped(upload));
        EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0);
        EXPECT_GE(DiskWaits::elsewhere().syncs, 1) << "the lock was never taken";
        upload->close();
        ASSERT_TRUE(closes(upload));
    }
    {
        SCOPED_TRACE("a resume");
        UploadResumer resumer(resume);
        bool ended = false;
        QObject::connect(&resumer, &UploadResumer::finished, &resumer, [&] { ended = true; });
        DiskWaits::start();
        resumer.Run();
        EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "the resume's start waited for the disk";
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
        EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0);
        EXPECT_GE(DiskWaits::elsewhere().syncs, 1) << "the lock was never taken";
    }
}

} // namespace
