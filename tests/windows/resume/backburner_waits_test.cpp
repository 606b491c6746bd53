// The interrupted uploads and the prompt at start with many unfinished
// orders of many images: the GUI thread opens none of their order data.
// Every opening of an "Order Data.vedErera" for reading is counted by the
// thread that made it (diskwaits.h).
#include "resumefixture.h"

#include "diskwaits.h"
#include "app/core/notificationtexts.h"
#include "order/orderstate.h"
#include "order/savedorder.h"
#include "order/sentregister.h"
#include "unfinishedorders.h"
#include "upload/sentorder.h"
#include "windows/resume/crashcatcher.h"
#include "windows/resume/sentorders.h"

#include <QLabel>
#include <QTreeWidget>

namespace {

class BackBurnerWaits : public ResumeFixture {
protected:
    // count unfinished orders of `images` images each, the upload of each
    // having seen some of them arrive.
    void manyOrders(int count, int images)
    {
        testsupport::writeUnfinishedOrders(GlobalMethods::WorkingFolder(), count, images,
                                           jpeg(QStringLiteral("picture.jpg")), prints(1));
    }
};

// Opened, and rebuilt as upload windows ask, the window reads its orders'
// details on a worker and shows each order's count.
TEST_F(BackBurnerWaits, InterruptedUploadsReadNoOrderDataOnTheGuiThread)
{
    constexpr int kOrders = 30;
    constexpr int kImages = 1000;
    manyOrders(kOrders, kImages);
    DiskWaits::start();
    BackBurner *window = openWindow();
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        window->RelistTheWindow = true;
        window->ListingTimer_Action();
        settled(window);
    }
    EXPECT_EQ(DiskWaits::onGuiThread().reads, 0);
    EXPECT_GE(DiskWaits::elsewhere().reads, 4 * kOrders);
    const QTreeWidgetItem *root = window->QueueListing()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), kOrders);
    for (int n = 0; n < kOrders; ++n)
        EXPECT_TRUE(root->child(n)->text(1).startsWith(
            BackBurner::kOrderDetails().arg(kImages).arg(BackBurner::kImagesSent().arg(n))))
            << root->child(n)->text(1).toStdString();
}

// The prompt at start names every order with its count, read on a worker
// before the prompt shows.
TEST_F(BackBurnerWaits, ThePromptAtStartReadsNoOrderDataOnTheGuiThread)
{
    constexpr int kOrders = 30;
    manyOrders(kOrders, 200);
    DiskWaits::start();
    QString shown;
    whenPromptWaits([&](CrashCatcher *prompt) {
        shown = prompt->StaticText1()->text();
        prompt->DeferButton()->click();
    });
    EXPECT_FALSE(CrashCatcher::Ask(nullptr));
    EXPECT_EQ(DiskWaits::onGuiThread().reads, 0);
    EXPECT_GE(DiskWaits::elsewhere().reads, kOrders);
    EXPECT_EQ(shown, CrashCatcher::MessageFor(GlobalMethods::WorkingFolder()));
    EXPECT_EQ(shown.count(BackBurner::kOrderDetails().arg(200).left(10)), kOrders) << shown.toStdString();
}

// An order brought back unchanged into the main window and sent from there
// goes on from its own folder: the register of sent orders, its order data
// and form and the folder's lock are read and taken on workers, the main
// window busy and live meanwhile, holding the order until the upload has it.
TEST_F(BackBurnerWaits, TheUploadOfAReloadedOrderReadsItsFolderOffTheGuiThread)
{
    const QString folder = unfinished("Order-Reloaded");
    Main *main = Main::instance();
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-Reloaded", "Order Data.vedErera"}));
    window->RetrieveButton(1)->click(); // Reload
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->FileList()->count() == 1 && !main->busy(); }, 20000));
    ASSERT_EQ(GlobalMethods::UnchangedReloadedOrder(), folder);
    main->MainContainer1()->CheckForLegalOrder();
    DiskWaits::start({DiskWaits::kOrderData, ".txt", "/Sent Orders", "/File Digests"});
    main->UploadInitiator_Action();
    EXPECT_TRUE(main->busy());
    EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), 1);
    ASSERT_TRUE(waitIdle(main));
    EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "syncs on the GUI thread";
    EXPECT_EQ(DiskWaits::onGuiThread().reads, 0) << "order files opened on the GUI thread";
    EXPECT_GE(DiskWaits::elsewhere().reads, 2);
    ASSERT_EQ(uploadWindows().size(), 1);
    EXPECT_EQ(uploadWindows()[0]->handOff().workingFolder, folder);
    EXPECT_TRUE(uploadWindows()[0]->handOff().resumed);
    EXPECT_TRUE(GlobalMethods::CollectedOrderData.isEmpty());
}

// An order folder that nothing of this program holds goes under its lock,
// which is taken, and the folder removed, on a worker: the Cancel of an
// order whose writing was cut short (its tree row stays until the folder is
// gone, then the customer is told), at the start an order an earlier run
// sent and had confirmed (recorded as sent first), and the old folder of an
// order brought back and then sent or saved as a new one. The GUI thread
// waits for no sync and reads no mark.
TEST_F(BackBurnerWaits, AnOrderFolderNotHeldIsRemovedOffTheGuiThread)
{
    const QDir working(GlobalMethods::WorkingFolder());
    const struct {
        const char *what;
        const char *name;
        std::function<void(const QString &folder)> make;
        std::function<void(const QString &folder)> remove;
        QString told;
        bool registered; // recorded as sent before it went
    } cases[] = {
        {"Cancel of an order without its order data", "Order-Half",
         [](const QString &folder) {
             ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath("Order-2024-06-01.txt"), "x"));
         },
         [this](const QString &folder) {
             BackBurner *window = openWindow();
             ASSERT_TRUE(select(window, {"Order-Half", "Order-2024-06-01.txt"}));
             const QTreeWidgetItem *root = window->QueueListing()->topLevelItem(0);
             const int rows = root->childCount();
             window->CancelButton()->click();
             EXPECT_FALSE(window->CancelButton()->isEnabled());
             ASSERT_TRUE(QTest::qWaitFor([] { return !notices().isEmpty(); }, 20000));
             EXPECT_FALSE(QFileInfo::exists(folder));
             settled(window);
             EXPECT_EQ(window->QueueListing()->topLevelItem(0)->childCount(), rows - 1);
             EXPECT_FALSE(select(window, {"Order-Half"}));
         },
         GlobalMethods::kGrowlOrderDeleted() + ": " + BackBurner::kIncompleteRemoved().arg("Order-Half"), false},
        {"an order sent and confirmed, finished at the start", "Order-Confirmed",
         [this](const QString &folder) {
             unfinished("Order-Confirmed");
             ASSERT_TRUE(SentOrder::MarkPending(folder, QStringLiteral("<1@lab.example>")));
             ASSERT_TRUE(SentOrder::MarkConfirmed(folder));
         },
         [](const QString &folder) {
             EXPECT_TRUE(SentOrders::FinishAll(nullptr)) << "the other order was not left";
             EXPECT_FALSE(QFileInfo::exists(folder));
         },
         QString(), true},
        {"the old folder of an order brought back and kept elsewhere", "Order-KeptElsewhere",
         [this](const QString &) { unfinished("Order-KeptElsewhere"); },
         [](const QString &folder) {
             GlobalMethods::ReloadedFrom = {folder, "fingerprint", true};
             GlobalMethods::ReloadedOrderKeptElsewhere();
             EXPECT_TRUE(GlobalMethods::ReloadedFrom.workingFolder.isEmpty());
             EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 20000));
         },
         QString(), false},
    };
    // Stays as it is throughout.
    unfinished("Order-Other");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = working.filePath(c.name);
        c.make(folder);
        ASSERT_TRUE(QFileInfo(folder).isDir());
        Notifications::instance()->clearHistory();
        DiskWaits::start({"/Order Sent", "/Sent Orders", DiskWaits::kOrderData, ".txt"});
        c.remove(folder);
        EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "syncs on the GUI thread";
        EXPECT_EQ(DiskWaits::onGuiThread().reads, 0) << "order files opened on the GUI thread";
        EXPECT_GE(DiskWaits::elsewhere().syncs, 1) << "no lock was taken";
        EXPECT_EQ(notices(), c.told.isEmpty() ? QStringList() : QStringList{c.told});
        EXPECT_EQ(SentRegister::SentOn(c.name).has_value(), c.registered);
        EXPECT_TRUE(QFileInfo(working.filePath("Order-Other/Order Data.vedErera")).isFile());
    }
}

} // namespace
