// One work at a time on an order's working folder, in this process and
// across processes (another process holds the folder's lock as another copy
// of the program does), and the takeover of a lock whose holder is gone.
#include "app/core/folderlock.h"
#include "app/core/globalmethods.h"

#include "diskwaits.h"
#include "lockholder.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

using namespace GlobalMethods;
using testsupport::LockHolder;

namespace {

class OrderFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CheckPrefsFolders());
        folder = QDir(WorkingFolder()).filePath("Lind-2024-05-01-1234");
        ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath(kOrderDataFileName), "<Order/>"));
    }
    void TearDown() override { QDir(folder).removeRecursively(); }

    QString lockFile() const { return QDir(folder).filePath(kOrderLockFileName); }
    bool orderIsWhole() const { return QFileInfo::exists(QDir(folder).filePath(kOrderDataFileName)); }

    static constexpr char kOrderDataFileName[] = "Order Data.vedErera";
    QString folder;
};

// The lock file's holder as QLockFile reads it.
qint64 holderOf(const QString &file)
{
    qint64 pid = 0;
    QString host, program;
    QLockFile(file).getLockInfo(&pid, &host, &program);
    return pid;
}

// A lock file in QLockFile's layout, written by hand.
void writeLock(const QString &file, qint64 pid, const QString &program, const QByteArray &boot)
{
    const QByteArray text = QByteArray::number(pid) + '\n' + program.toUtf8() + '\n'
                            + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
                            + boot + '\n';
    ASSERT_TRUE(testsupport::writeFile(file, text));
}

QString programOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().section(u'/', -1);
}

} // namespace

TEST_F(OrderFolders, OneWorkAtATimeHere)
{
    // Held by the first work, the second one: may it join, or what refuses it.
    struct Case {
        OrderFolderWork first, second;
        bool joins;
        OrderFolderWork heldBy;
    };
    using W = OrderFolderWork;
    const Case cases[] = {
        {W::Resume, W::Upload, true, W::None},  // the resume opens the order's window
        {W::Upload, W::Upload, true, W::None},  // two windows on one order
        {W::Resume, W::Resume, false, W::Resume}, {W::Resume, W::Cancel, false, W::Resume},
        {W::Upload, W::Resume, false, W::Upload}, {W::Upload, W::Cancel, false, W::Upload},
        {W::Cancel, W::Upload, false, W::Cancel}, {W::Cancel, W::Resume, false, W::Cancel},
        {W::Cancel, W::Cancel, false, W::Cancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.first) << " then " << int(c.second));
        ASSERT_TRUE(ClaimOrderFolder(folder, c.first));
        W heldBy = W::None;
        EXPECT_EQ(ClaimOrderFolder(folder + "/", c.second, &heldBy), c.joins);
        EXPECT_EQ(heldBy, c.heldBy);
        EXPECT_TRUE(QFileInfo::exists(lockFile()));
        if (c.joins)
            ReleaseOrderFolder(folder, c.second);
        EXPECT_EQ(OrderFolderClaim(folder), c.first);
        ReleaseOrderFolder(folder, c.first);
        EXPECT_EQ(OrderFolderClaim(folder), W::None);
        // Its lock goes with the last hold.
        EXPECT_FALSE(QFileInfo::exists(lockFile()));
    }
}

TEST_F(OrderFolders, AFolderAnotherProcessHoldsIsRefusedEveryWorkAndNotRemoved)
{
    LockHolder other({"order", folder, "upload"});
    ASSERT_TRUE(other.held());
    EXPECT_EQ(holderOf(lockFile()), other.pid());
    EXPECT_EQ(testsupport::modeOf(lockFile()), 0600);

    for (OrderFolderWork work : {OrderFolderWork::Upload, OrderFolderWork::Resume, OrderFolderWork::Cancel}) {
        SCOPED_TRACE(int(work));
        OrderFolderWork heldBy = OrderFolderWork::None;
        EXPECT_FALSE(ClaimOrderFolder(folder, work, &heldBy));
        EXPECT_EQ(heldBy, OrderFolderWork::OtherCopy);
        EXPECT_EQ(OrderFolderClaim(folder), OrderFolderWork::None);
    }
    // An upload window refused its folder counts as open, holding none.
    OrderFolderWork heldBy = OrderFolderWork::None;
    EXPECT_FALSE(UploadWindowOpened(folder, &heldBy));
    EXPECT_EQ(heldBy, OrderFolderWork::OtherCopy);
    EXPECT_FALSE(UploadFolderInUse(folder));
    EXPECT_TRUE(CheckForUploadsInProgress());
    UploadWindowClosed();
    EXPECT_FALSE(CheckForUploadsInProgress());
    // Nothing of it is removed.
    EXPECT_FALSE(RemoveFolder(folder));
    EXPECT_TRUE(orderIsWhole());

    // Let go of, it is this process's to work on, and to remove.
    other.release();
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
    ASSERT_TRUE(ClaimOrderFolder(folder, OrderFolderWork::Resume));
    EXPECT_EQ(holderOf(lockFile()), QCoreApplication::applicationPid());
    {
        // Meanwhile the other process is refused.
        LockHolder later({"order", folder, "cancel"});
        EXPECT_FALSE(later.held());
    }
    EXPECT_TRUE(RemoveFolder(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    ReleaseOrderFolder(folder, OrderFolderWork::Resume);
}

TEST_F(OrderFolders, WhileAFolderIsBeingRemovedItIsRefusedAndTheOtherHoldsAnswer)
{
    const QString other = QDir(WorkingFolder()).filePath("Lind-2024-05-02-5678");
    ASSERT_TRUE(QDir().mkpath(other));
    DiskWaits::holdRemoval(DiskWaits::kOrderData);
    QFuture<bool> removed = QtConcurrent::run([this] { return RemoveFolder(folder); });
    ASSERT_TRUE(QTest::qWaitFor(DiskWaits::removalHeld, 30000));

    // Asked from another thread while the removal waits in its erase: each
    // answers, and the folder being removed is refused to every work.
    using W = OrderFolderWork;
    struct Case {
        const char *what;
        std::function<bool()> answersRightly;
    };
    const Case cases[] = {
        {"what holds it", [this] { return OrderFolderClaim(folder) == W::Cancel; }},
        {"no upload window on it", [this] { return !UploadFolderInUse(folder); }},
        {"no upload in progress", [] { return !CheckForUploadsInProgress(); }},
        {"a resume of it refused",
         [this] {
             W heldBy = W::None;
             return !ClaimOrderFolder(folder, W::Resume, &heldBy) && heldBy == W::Cancel;
         }},
        {"an upload window on it refused",
         [this] {
             W heldBy = W::None;
             const bool held = UploadWindowOpened(folder, &heldBy);
             UploadWindowClosed(held ? folder : QString()); // refused: one without a folder
             return !held && heldBy == W::Cancel;
         }},
        {"another folder claimed and given up",
         [&other] {
             const bool held = ClaimOrderFolder(other, W::Resume);
             ReleaseOrderFolder(other, W::Resume);
             return held;
         }},
    };
    QList<QFuture<bool>> answers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answers << QtConcurrent::run(c.answersRightly);
        const bool answered = QTest::qWaitFor([&] { return answers.last().isFinished(); }, 30000);
        EXPECT_TRUE(answered);
        if (!answered)
            break;
        EXPECT_TRUE(answers.last().result());
    }
    DiskWaits::letRemovalGo();
    for (QFuture<bool> &answer : answers)
        answer.waitForFinished();
    EXPECT_TRUE(removed.result());
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Its hold went with it.
    EXPECT_EQ(OrderFolderClaim(folder), W::None);
    EXPECT_FALSE(CheckForUploadsInProgress());
    QDir(other).removeRecursively();
}

TEST_F(OrderFolders, AKilledProcesssLockIsTakenOver)
{
    {
        LockHolder killed({"order", folder, "resume"});
        ASSERT_TRUE(killed.held());
        killed.kill();
    }
    ASSERT_TRUE(QFileInfo::exists(lockFile())); // stale, left behind
    ASSERT_TRUE(ClaimOrderFolder(folder, OrderFolderWork::Cancel));
    EXPECT_EQ(holderOf(lockFile()), QCoreApplication::applicationPid());
    ReleaseOrderFolder(folder, OrderFolderWork::Cancel);

    // A folder whose holder was killed is removed as any other.
    {
        LockHolder killed({"order", folder, "upload"});
        ASSERT_TRUE(killed.held());
        killed.kill();
    }
    EXPECT_TRUE(RemoveFolder(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Process numbers come round again after a restart of the machine: a lock
// of an earlier boot, or one that names this very process, has no holder.
TEST_F(OrderFolders, ALockFromAnEarlierBootOrNamingThisProcessIsTakenOver)
{
    const QByteArray boot = QSysInfo::bootUniqueId();
    if (boot.isEmpty())
        GTEST_SKIP() << "this system tells no boot id";
    // A live process that holds a lock of its own elsewhere.
    const QString elsewhere = QDir(folder).filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    LockHolder live({"order", elsewhere, "upload"});
    ASSERT_TRUE(live.held());
    const QString liveProgram = programOf(live.pid());
    ASSERT_FALSE(liveProgram.isEmpty());
    const qint64 self = QCoreApplication::applicationPid();

    struct Case {
        const char *what;
        qint64 pid;
        QString program;
        QByteArray boot;
        bool takenOver;
    };
    const Case cases[] = {
        {"a live process of this boot", live.pid(), liveProgram, boot, false},
        {"a live process's number from an earlier boot", live.pid(), liveProgram, "0f0e0d0c-other-boot", true},
        {"this very process, which holds no lock there", self, programOf(self), boot, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeLock(lockFile(), c.pid, c.program, c.boot);
        // However old a live holder's lock is, it stays its own.
        QFile file(lockFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        file.close();

        FolderLock lock(lockFile());
        EXPECT_EQ(lock.tryTake(), c.takenOver ? FolderLock::Outcome::Taken : FolderLock::Outcome::HeldElsewhere);
        EXPECT_EQ(holderOf(lockFile()), c.takenOver ? self : c.pid);
        lock.release();
        QFile::remove(lockFile());
    }
}
