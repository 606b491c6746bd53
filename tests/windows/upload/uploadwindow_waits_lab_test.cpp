// The GUI thread while an order of many images goes to the local lab: it
// waits for no sync of the disk and reads no picture. Every fsync and
// fdatasync of the process, and every opening of a picture, is counted by
// the thread that made it (diskwaits.h), Qt's own in QSaveFile::commit() as
// well as the program's.
#include "labuploadfixture.h"

#include "diskwaits.h"
#include "upload/curluploadthread.h"
#include "order/sendable.h"
#include "app/core/notifications.h"
#include "app/core/paymentchoice.h"
#include "order/sentregister.h"
#include "upload/imagessent.h"
#include "upload/sentorder.h"
#include "windows/upload/mailthread.h"

#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>

#include <atomic>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

using UploadWindowWaits = LabUploadFixture;

// The GUI thread on an order's road, from its hand-over to its mail: no
// sync of the disk there and no picture or order file opened, however many
// images. The order is written to disk whole before an upload window has
// it, the form with the public address is written, the record of
// how many images arrived ("Images Sent") kept up to date, and the order
// marked sent and registered, each off the GUI thread and each before the
// step it guards: the record is whole when the upload's end is told, the
// register has the order when the mail starts, and the confirmed order's
// folder goes.
TEST_F(UploadWindowWaits, TheGuiThreadWaitsForNoDiskSyncOnTheOrdersRoad)
{
    constexpr int kImages = 300;
    QStringList files;
    for (int i = 0; i < kImages; ++i)
        files << jpeg(QStringLiteral("Many/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), QSize(16, 12));
    const QString order = QStringLiteral("Lind%1-many").arg(testsupport::runToken());
    // Counted once from here on; a stage's counts are what the totals grew
    // by since the stage before. A stage ends on the thread that tells of
    // its end, and nothing counted is lost between two stages.
    DiskWaits::start({".jpg", DiskWaits::kOrderData, ".txt", "/Order Sent"});
    struct Stage {
        const char *what;
        DiskWaits::Counts gui, others; // totals at its end
    };
    QMutex stagesLock;
    QList<Stage> stages;
    const auto stageEnds = [&](const char *what) {
        const QMutexLocker locker(&stagesLock);
        stages.append({what, DiskWaits::onGuiThread(), DiskWaits::elsewhere()});
    };
    UploadWindow *window = handOver(order, linesFor(files));
    ASSERT_NE(window, nullptr);
    stageEnds("the hand-over, the order written whole");
    const QString folder = window->myWorkingFolder();
    ASSERT_TRUE(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile());

    // Taken on the upload's thread, as it begins and as it tells its end:
    // before the window can hear of the end and turn to the mail, whose
    // records a worker may write before a receiver on the GUI thread gets
    // its turn.
    std::optional<UploadOutcome> outcome;
    std::optional<ImagesSent::Count> recorded;
    std::atomic<bool> ended = false;
    bool begun = false; // the upload's thread's alone
    CURLUploadThread *upload = window->myCURLuploadThread();
    const auto onBegin = QObject::connect(upload, &CURLUploadThread::statusChanged, upload, [&] {
        if (!std::exchange(begun, true))
            stageEnds("the window's start, its order form written anew");
    }, Qt::DirectConnection);
    const auto onEnd = QObject::connect(upload, &CURLUploadThread::finished, upload, [&](UploadOutcome told) {
        stageEnds("the images");
        outcome = told;
        recorded = ImagesSent::Read(folder);
        ended = true;
    }, Qt::DirectConnection);
    const auto disconnect = qScopeGuard([&] {
        QObject::disconnect(onBegin);
        QObject::disconnect(onEnd);
    });
    // The success notice comes as the mail starts. The mail ends with the
    // client's QUIT, once the order is marked confirmed on disk.
    bool mailing = false;
    std::optional<SentOrder::State> stateAtMailEnd;
    QObject::connect(Notifications::instance(), &Notifications::requested, window, [&](const QString &title) {
        if (!ended || mailing || title != GlobalMethods::kGrowlSuccess())
            return;
        stageEnds("the order marked sent and registered");
        mailing = true;
        // The mail is made right after the notice, and its end is many
        // replies away.
        QMetaObject::invokeMethod(window, [&, window] {
            ASSERT_NE(window->myMailThread(), nullptr);
            QObject::connect(window->myMailThread(), &mailthread::finished, window, [&] {
                stageEnds("the mail, its confirmation marked");
                stateAtMailEnd = SentOrder::StateOf(folder);
            });
        }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 300000));
    EXPECT_EQ(outcome, UploadOutcome::Succeeded);
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(*recorded, (ImagesSent::Count{kImages, kImages}));
    ASSERT_TRUE(closes(window, 60000));
    EXPECT_TRUE(mailing);
    EXPECT_EQ(stateAtMailEnd, SentOrder::State::MailSent);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the confirmed order was kept";
    EXPECT_TRUE(SentRegister::SentOn(order).has_value());

    QStringList stageNames;
    for (const Stage &stage : stages)
        stageNames << QString::fromLatin1(stage.what);
    ASSERT_EQ(stageNames, QStringList({"the hand-over, the order written whole",
                                       "the window's start, its order form written anew", "the images",
                                       "the order marked sent and registered", "the mail, its confirmation marked"}));
    DiskWaits::Counts gui, others; // at the stage's start
    for (const Stage &stage : stages) {
        SCOPED_TRACE(stage.what);
        EXPECT_EQ(stage.gui.syncs - gui.syncs, 0) << "syncs on the GUI thread";
        EXPECT_EQ(stage.gui.reads - gui.reads, 0) << "pictures or order files opened on the GUI thread";
        EXPECT_GE(stage.others.syncs - others.syncs, 1) << "nothing was written";
        gui = stage.gui;
        others = stage.others;
    }
    for (const QString &file : {files.constFirst(), files.constLast()})
        EXPECT_EQ(QFileInfo(onServer(folder, QFileInfo(file).fileName())).size(), QFileInfo(file).size());
}

// An order that an earlier run sent whole and whose mail the lab took, found
// again (that run ended before its folder went): its mark is read, and its
// line written in the register of sent orders, off the GUI thread, and its
// folder goes.
TEST_F(UploadWindowWaits, AnOrderConfirmedInAnEarlierRunIsFinishedOffTheGuiThread)
{
    const QString order = QStringLiteral("Lind%1-confirmed").arg(testsupport::runToken());
    UploadWindow *first = handOver(order, linesFor({jpeg(QStringLiteral("Confirmed/IMG_1.jpg"))}));
    ASSERT_NE(first, nullptr);
    const QString folder = first->myWorkingFolder();
    ASSERT_TRUE(preparedOrStopped(first));
    first->PushButton2()->click();
    ASSERT_TRUE(closes(first));
    ASSERT_TRUE(SentOrder::MarkPending(folder, QStringLiteral("<1@lab.example>")));
    ASSERT_TRUE(SentOrder::MarkConfirmed(folder));
    ASSERT_FALSE(SentRegister::SentOn(order).has_value());
    Notifications::instance()->clearHistory();

    DiskWaits::start({"/Order Sent", "/Sent Orders", DiskWaits::kOrderData, ".txt"});
    UploadResumer resumer(folder);
    QSignalSpy resumed(&resumer, &UploadResumer::finished);
    resumer.Run();
    ASSERT_TRUE(resumed.wait(60000));
    ASSERT_TRUE(resumer.succeeded()) << resumer.errorString().toStdString();
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    ASSERT_TRUE(closes(UploadWindow::openWindows().constFirst(), 60000));
    EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "syncs on the GUI thread";
    EXPECT_EQ(DiskWaits::onGuiThread().reads, 0) << "order files opened on the GUI thread";
    EXPECT_GE(DiskWaits::elsewhere().syncs, 1) << "the register was not written";
    EXPECT_TRUE(SentRegister::SentOn(order).has_value());
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the confirmed order was kept";
}

// An interrupted order whose form is gone (the program ended between its
// order data and its form) is resumed with its form made anew from its
// order data: the form is written, and read again to be sent, off the GUI
// thread; the upload window has the order only once the form is on disk,
// and the form reaches the lab's server with the images.
TEST_F(UploadWindowWaits, AResumedOrderWhoseFormIsMadeAnewIsWrittenOffTheGuiThread)
{
    // The payment kept for every order: the form is made whole at once.
    PaymentChoice::StoreCOD(Prefs::root());
    Prefs::setValue(PrefKeys::SavePayInfoToProfile, true);
    const QString order = QStringLiteral("Lind%1-anew").arg(testsupport::runToken());
    const QString picture = jpeg(QStringLiteral("Anew/IMG_1.jpg"));
    UploadWindow *first = handOver(order, linesFor({picture}));
    ASSERT_NE(first, nullptr);
    const QString folder = first->myWorkingFolder();
    ASSERT_TRUE(preparedOrStopped(first));
    first->PushButton2()->click();
    ASSERT_TRUE(closes(first));
    const QStringList forms = QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_EQ(forms.size(), 1);
    const QString form = QDir(folder).filePath(forms.constFirst());
    ASSERT_TRUE(QFile::remove(form));

    DiskWaits::start({".txt", DiskWaits::kOrderData, "/File Digests"});
    UploadResumer resumer(folder);
    qint64 formAtHandOver = -1;
    QObject::connect(&resumer, &UploadResumer::finished, [&] {
        formAtHandOver = QFileInfo(form).isFile() ? QFileInfo(form).size() : 0;
    });
    QSignalSpy resumed(&resumer, &UploadResumer::finished);
    resumer.Run();
    ASSERT_TRUE(resumed.wait(60000));
    ASSERT_TRUE(resumer.succeeded()) << resumer.errorString().toStdString();
    EXPECT_GT(formAtHandOver, 0) << "handed over before its form was on disk";
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *window = UploadWindow::openWindows().constFirst();
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->uploadstarted() || !isOpen(window); }, 30000));
    EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "syncs on the GUI thread";
    EXPECT_EQ(DiskWaits::onGuiThread().reads, 0) << "order files opened on the GUI thread";
    EXPECT_GE(DiskWaits::elsewhere().syncs, 1) << "the form was not written";
    ASSERT_TRUE(closes(window, 60000));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the order was not sent";
    EXPECT_EQ(QFileInfo(onServer(folder, forms.constFirst())).size(), formAtHandOver);
    EXPECT_EQ(QFileInfo(onServer(folder, QFileInfo(picture).fileName())).size(), QFileInfo(picture).size());
}

// At the Upload, the pictures that changed since they were listed are read
// again on a worker, and the order is written to disk on one, the main
// window busy and live meanwhile: the GUI thread opens none of them and
// waits for no sync. A cut one among them keeps the order back, named, its
// row marked; whole ones go.
TEST_F(UploadWindowWaits, TheUploadReadsThePicturesThatChangedOffTheGuiThread)
{
    using T = GlobalMethods::SendableTexts;
    Main *main = Main::instance();
    constexpr int kImages = 20;
    // As many as the Upload reads again.
    constexpr int kChanged = 16;
    const struct {
        const char *what;
        bool cutOne;
    } cases[] = {{"every one whole", false}, {"the first one cut short", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QStringLiteral("Changed-%1").arg(c.cutOne);
        for (int i = 0; i < kImages; ++i)
            jpeg(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0')), QSize(300, 200));
        ASSERT_TRUE(listAndWait(main, path(folder)));
        ASSERT_EQ(lines().size(), kImages);
        for (qsizetype i = 0; i < lines().size(); ++i) {
            lines()[i]->OrderForThisFile = prints(1);
            CalculateOrder::ParseOrderString(lines()[i]->OrderForThisFile, 1);
            if (i >= kChanged)
                continue;
            // Touched since its listing: an hour older.
            const QByteArray file = QFile::encodeName(lines()[i]->filePath());
            struct stat st;
            ASSERT_EQ(::stat(file.constData(), &st), 0);
            const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec - 3600, st.st_mtim.tv_nsec}};
            ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, 0), 0);
        }
        const QString first = lines()[0]->filePath();
        if (c.cutOne) {
            ASSERT_EQ(::truncate(QFile::encodeName(first).constData(), QFileInfo(first).size() - 2), 0);
        }
        main->MainContainer1()->CheckForLegalOrder();
        Notifications::instance()->clearHistory();

        DiskWaits::start({".jpg"});
        main->UploadInitiator_Action();
        ASSERT_TRUE(waitIdle(main));
        const DiskWaits::Counts gui = DiskWaits::onGuiThread();
        const DiskWaits::Counts others = DiskWaits::elsewhere();
        EXPECT_EQ(gui.reads, 0) << "pictures opened on the GUI thread at the Upload";
        EXPECT_EQ(gui.syncs, 0) << "syncs on the GUI thread at the Upload";
        EXPECT_GE(others.reads, kChanged) << "the changed pictures were not read again";
        if (c.cutOne) {
            EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
            const QString refusal = GlobalMethods::kGrowlError() + ": "
                                    + GlobalMethods::UploadTexts::kNotSent().arg(GlobalMethods::CannotBeSent(
                                        QFileInfo(first).fileName(), T::kIsCutShort().arg("JPEG")));
            EXPECT_EQ(notices(), QStringList({refusal}));
            EXPECT_EQ(lines().size(), kImages) << "the order left the main window";
            EXPECT_EQ(lines()[0]->FileProblem, T::kIsCutShort().arg("JPEG"));
            EXPECT_FALSE(main->LineReadable(0));
            main->EraseChosenFiles();
            continue;
        }
        EXPECT_TRUE(lines().isEmpty());
        ASSERT_EQ(UploadWindow::openWindows().size(), 1);
        UploadWindow *window = UploadWindow::openWindows().constFirst();
        const QString working = window->myWorkingFolder();
        ASSERT_TRUE(closes(window, 120000));
        EXPECT_EQ(QFileInfo(onServer(working, QFileInfo(first).fileName())).size(), QFileInfo(first).size());
    }
}

} // namespace
