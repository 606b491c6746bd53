// The interrupted-uploads window without a server: the tree of unfinished
// orders, the buttons on a validated selection only, resume, reload and
// view, the refusals for an order that an upload window sends, and the
// prompt at start.
#include "resumefixture.h"

#include "app/buttons.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/globalmethods.h"
#include "app/menubars.h"
#include "windows/aux/runsheetviewer.h"
#include "windows/resume/crashcatcher.h"
#include "app/core/apphooks.h"
#include "order/orderhooks.h"
#include "upload/imagessent.h"
#include "order/savedorderreader.h"
#include "windows/resume/unreadableorder.h"

#include "lockholder.h"
#include "loopbackservers.h"
#include "queued.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>

namespace {

class BackBurnerTest : public ResumeFixture {
protected:
    // The orders' server: that port on the loopback, over FTP.
    static void serverAt(quint16 port)
    {
        Prefs::setValue(PrefKeys::theProtocol, QStringLiteral("FTP"));
        Prefs::setValue(PrefKeys::UploadAddress, QStringLiteral("127.0.0.1"));
        Prefs::setValue(PrefKeys::ftpPort, QString::number(port));
    }
    // Waits for that many more ticks of the window's listing timer, each of
    // which may turn its buttons off, never on.
    static bool listingTicks(BackBurner *window, int ticks)
    {
        QSignalSpy spy(window->findChild<QTimer *>(QStringLiteral("ListingTimer")), &QTimer::timeout);
        return spy.isValid() && QTest::qWaitFor([&spy, ticks] { return spy.size() >= ticks; }, 30000);
    }
};

TEST_F(BackBurnerTest, TheTreeShowsEachOrderFolderWithItsFilesOnly)
{
    unfinished("Order-A");
    const QString b = unfinished("Order-B", false);
    ASSERT_TRUE(testsupport::writeFile(QDir(b).filePath(".hidden"), "x"));
    ASSERT_TRUE(testsupport::writeFile(QDir(b).filePath("sub/inside.jpg"), "x")); // a folder inside: no node
    // The upload's own records beside the order's files: no node.
    ASSERT_TRUE(testsupport::writeFile(QDir(b).filePath("Image Identities"), "x"));
    ASSERT_TRUE(testsupport::writeFile(QDir(b).filePath("Order Sent"), "x"));
    ASSERT_TRUE(testsupport::writeFile(QDir(b).filePath("Images Sent"), "x"));
    ASSERT_TRUE(testsupport::writeFile(QDir(b).filePath("Server Copies"), "x"));
    ASSERT_TRUE(QDir().mkpath(QDir(GlobalMethods::WorkingFolder()).filePath("Order-C")));
    ASSERT_TRUE(testsupport::writeFile(QDir(GlobalMethods::WorkingFolder()).filePath("stray.txt"), "x"));

    BackBurner *window = openWindow();
    EXPECT_EQ(window->windowTitle(), "Interrupted Uploads");
    EXPECT_EQ(tree(window), QStringList({"Temp", "  Order-A", "    Order Data.vedErera", "    Order-2024-06-01.txt",
                                         "  Order-B", "    .hidden", "    Order Data.vedErera", "  Order-C"}));
    EXPECT_TRUE(window->QueueListing()->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(window->QueueListing()->topLevelItem(0)->child(0)->isExpanded());
    EXPECT_EQ(buttons(window), "----");
    EXPECT_FALSE(window->DeleteLabel()->isVisible());

    // Rebuilt on request only, at the next tick of its timer.
    unfinished("Order-D");
    window->ListingTimer_Action();
    EXPECT_EQ(tree(window).size(), 8);
    window->RelistTheWindow = true;
    window->ListingTimer_Action();
    EXPECT_FALSE(window->RelistTheWindow);
    EXPECT_TRUE(tree(window).contains("  Order-D"));

    // Without a working folder: the root alone.
    ASSERT_TRUE(GlobalMethods::RemoveFolder(GlobalMethods::WorkingFolder()));
    window->ReList();
    EXPECT_EQ(tree(window), QStringList({"Temp"}));
}

// Orders of one customer begin alike: each row shows the order's whole
// name, wrapped within the list's width where it is longer, and under it
// how many images it has and when it was handed over, so that the customer
// can tell which one Cancel Order removes; the window keeps its design's
// width whatever the names.
TEST_F(BackBurnerTest, EachOrderIsShownWholeWithItsImagesAndDate)
{
    const QString first = unfinished("MiraOkonkwo-Lindqvist2026-12-17-282306");
    const QString second = unfinished("MiraOkonkwo-Lindqvist2026-12-17-273301");
    BackBurner *window = openWindow();
    QTreeWidget *list = window->QueueListing();
    const QTreeWidgetItem *root = list->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    const QFontMetrics metrics(list->font());
    for (int i = 0; i < 2; ++i) {
        const QTreeWidgetItem *order = root->child(i);
        const QString name = QFileInfo(i == 0 ? second : first).fileName();
        EXPECT_EQ(order->text(0), name);
        const QString when = QLocale().toString(
            QFileInfo(QDir(i == 0 ? second : first).filePath(GlobalMethods::kOrderDataFileName)).lastModified(),
            QLocale::ShortFormat);
        EXPECT_EQ(order->text(1), "1 image, " + when);
        EXPECT_EQ(order->toolTip(0), name + '\n' + order->text(1));
        // Whole, not elided: the row, inside the list's view, is as tall as
        // the lines of its name at its width and the line of its details.
        const QRect row = list->visualItemRect(order);
        EXPECT_LE(row.right(), list->viewport()->width()) << "the row reaches past the list";
        const int nameLines = metrics.horizontalAdvance(name) / row.width() + 1;
        EXPECT_GE(row.height(), (nameLines + 1) * metrics.height()) << name.toStdString();
    }
    EXPECT_EQ(window->width(), BackBurner::kWidth) << "the window grew for its orders' names";
}

// The row counts the order's images in words that fit the number.
TEST_F(BackBurnerTest, AnOrdersRowCountsItsImagesInTheRightNumber)
{
    const struct {
        const char *name;
        int images;
        const char *reads;
    } cases[] = {
        {"Order-One", 1, "1 image, "},
        {"Order-Two", 2, "2 images, "},
        {"Order-Eleven", 11, "11 images, "},
    };
    for (const auto &c : cases) {
        const QString folder = unfinished(c.name);
        SavedOrder order;
        order.header.target = c.name;
        for (int i = 0; i < c.images; ++i) {
            auto line = std::make_shared<OrderSummary>();
            line->setFilePath(jpeg(QStringLiteral("%1-%2.jpg").arg(c.name).arg(i)));
            line->MyUploadFolderName = QFileInfo(line->filePath()).fileName();
            line->OrderForThisFile = prints(1);
            order.lines << line;
        }
        ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName),
                                           GlobalMethods::SavedOrderDocument(order)));
    }
    BackBurner *window = openWindow();
    const QTreeWidgetItem *root = window->QueueListing()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), int(std::size(cases)));
    for (const auto &c : cases) {
        const QTreeWidgetItem *row = nullptr;
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->text(0) == c.name)
                row = root->child(i);
        }
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_TRUE(row->text(1).startsWith(c.reads)) << c.name << ": " << row->text(1).toStdString();
    }
}

TEST_F(BackBurnerTest, ButtonsActOnlyOnAValidatedSelectionAndEveryRebuildTurnsThemOff)
{
    unfinished("Order-A");
    unfinished("Order-B");
    const QString noData = QDir(GlobalMethods::WorkingFolder()).filePath("Stray");
    ASSERT_TRUE(testsupport::writeFile(QDir(noData).filePath("copy.vedErera"), "<Order/>"));
    ASSERT_TRUE(testsupport::writeFile(QDir(noData).filePath("notes.txt"), "x"));
    ASSERT_TRUE(testsupport::writeFile(QDir(GlobalMethods::WorkingFolder()).filePath("Order-A/FORM.TXT"), "x"));
    BackBurner *window = openWindow();

    const struct {
        QStringList node;
        const char *on; // Resume, reLoad, View, Cancel
    } cases[] = {
        {{"Order-A", "Order Data.vedErera"}, "RL-C"},
        {{"Order-A", "FORM.TXT"}, "--V-"},
        {{"Order-A", "Order-2024-06-01.txt"}, "--V-"},
        {{"Order-A"}, "----"},
        {{}, "----"},
        // A folder without "Order Data.vedErera" is no unfinished order: it
        // can only be removed.
        {{"Stray", "copy.vedErera"}, "---C"},
        {{"Stray", "notes.txt"}, "---C"},
        {{"Stray"}, "---C"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(select(window, c.node)) << c.node.join('/').toStdString();
        EXPECT_EQ(buttons(window), c.on) << c.node.join('/').toStdString();
    }

    // While an upload window is open only Reload stays on; its closing turns
    // nothing on until the order is selected anew.
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    GlobalMethods::UploadWindowOpened();
    window->ListingTimer_Action();
    EXPECT_EQ(buttons(window), "-L--");
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    EXPECT_EQ(buttons(window), "-L--");
    GlobalMethods::UploadWindowClosed();
    window->ListingTimer_Action();
    EXPECT_EQ(buttons(window), "-L--");
    ASSERT_TRUE(select(window, {"Order-A", "Order-2024-06-01.txt"}));
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    EXPECT_EQ(buttons(window), "RL-C");

    // A rebuild leaves nothing selected and nothing to press.
    window->RelistTheWindow = true;
    window->ListingTimer_Action();
    settled(window);
    EXPECT_EQ(buttons(window), "----");
    EXPECT_TRUE(window->QueueListing()->selectedItems().isEmpty());

    // The order folder gone from under the selection: the buttons go off.
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    ASSERT_TRUE(GlobalMethods::RemoveFolder(QDir(GlobalMethods::WorkingFolder()).filePath("Order-A")));
    window->ListingTimer_Action();
    EXPECT_EQ(buttons(window), "----");
    Notifications::instance()->clearHistory();
    window->RetrieveButton(0)->setEnabled(true); // pressed all the same: nothing happens
    window->RetrieveButton(0)->click();
    // A resume holds its order from its start.
    const QString gone = QDir(GlobalMethods::WorkingFolder()).filePath("Order-A");
    EXPECT_EQ(GlobalMethods::OrderFolderClaim(gone), GlobalMethods::OrderFolderWork::None) << "a resume started";
    // Nor does anything come of the press later. A resume pressed after it,
    // of an order that is there, takes its folder's lock after the lock a
    // resume of the first press would have taken, and starts its reading
    // after that one's; that reading is over once the workers are idle, and
    // what it would have told, once the calls queued meanwhile have run.
    ASSERT_TRUE(select(window, {"Order-B", "Order Data.vedErera"}));
    window->RetrieveButton(0)->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !uploadWindows().isEmpty(); }, 30000));
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    ASSERT_TRUE(testsupport::queuedDone());
    ASSERT_EQ(uploadWindows().size(), 1);
    EXPECT_EQ(QFileInfo(uploadWindows()[0]->handOff().workingFolder).fileName(), "Order-B");
    EXPECT_TRUE(notices().isEmpty()) << notices().join(" | ").toStdString();
}

// After Resume, Reload or Cancel the three buttons stay off, through the
// listing timer's ticks, until another node is selected: a second press
// cannot import or send the order again.
TEST_F(BackBurnerTest, AfterAnActionTheButtonsStayOffUntilTheSelectionChanges)
{
    unfinished("Order-A");
    Main *main = Main::instance();
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    window->RetrieveButton(1)->click(); // Reload
    EXPECT_EQ(buttons(window), "----");
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->FileList()->count() == 1 && !main->busy(); }, 20000));
    ASSERT_TRUE(listingTicks(window, 2));
    EXPECT_EQ(buttons(window), "----");
    window->RetrieveButton(1)->click();
    // An import keeps the main window busy from its start to its end.
    ASSERT_TRUE(QTest::qWaitFor([main] { return !main->busy(); }, 20000));
    EXPECT_EQ(main->FileList()->count(), 1) << "the order was imported twice";

    // A new selection turns them on again; Resume then turns them off, and
    // so they stay once the upload window is open and after it has gone.
    ASSERT_TRUE(select(window, {"Order-A", "Order-2024-06-01.txt"}));
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    ASSERT_EQ(buttons(window), "RL-C");
    window->RetrieveButton(0)->click();
    EXPECT_EQ(buttons(window), "----");
    ASSERT_TRUE(QTest::qWaitFor([] { return !uploadWindows().isEmpty(); }, 10000));
    delete uploadWindows()[0];
    ASSERT_TRUE(listingTicks(window, 1));
    EXPECT_EQ(buttons(window), "----");
    EXPECT_TRUE(uploadWindows().isEmpty());
}

// A resume holds its order from the press to the hand-over: Cancel cannot
// start on it meanwhile, nor can a second resume; and a cancellation holds its
// order until it is complete: the main window's resume of every order leaves
// it alone.
TEST_F(BackBurnerTest, AnOrderIsNeverResumedAndCancelledAtOnce)
{
    const QString folder = unfinished("Order-A");
    BackBurner *window = openWindow();

    // Cancel pressed while the resume reads the order: refused, nothing
    // removed, and the order goes to its one upload window.
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    window->RetrieveButton(0)->click();
    ASSERT_EQ(GlobalMethods::OrderFolderClaim(folder), GlobalMethods::OrderFolderWork::Resume);
    ASSERT_TRUE(select(window, {"Order-A", "Order-2024-06-01.txt"}));
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    EXPECT_EQ(buttons(window), "-L--");
    for (QPushButton *button : {window->CancelButton(), static_cast<QPushButton *>(window->RetrieveButton(0))}) {
        button->setEnabled(true); // pressed all the same
        button->click();
    }
    // Each press is refused as it comes: nothing was started that could
    // send or remove the order later.
    EXPECT_EQ(notices(), QStringList({"Error: " + GlobalMethods::UploadTexts::kOrderBeingResumed().arg("Order-A"),
                                      "Error: " + GlobalMethods::UploadTexts::kOrderBeingResumed().arg("Order-A")}));
    EXPECT_FALSE(window->FTPtimer()->isActive());
    EXPECT_TRUE(window->CancellingFolder().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([] { return !uploadWindows().isEmpty(); }, 10000));
    EXPECT_EQ(uploadWindows().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
    EXPECT_EQ(notices().size(), 2) << notices().join(" | ").toStdString();
    // The resume has let go of the order; its upload window holds it.
    EXPECT_EQ(GlobalMethods::OrderFolderClaim(folder), GlobalMethods::OrderFolderWork::Upload);
    delete uploadWindows()[0];
    EXPECT_EQ(GlobalMethods::OrderFolderClaim(folder), GlobalMethods::OrderFolderWork::None);
}

TEST_F(BackBurnerTest, AnOrderBeingCancelledIsNotResumed)
{
    // A server that takes the connection and never says a word: the
    // cancellation stays under way.
    testsupport::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    serverAt(silent.port());
    const QString folder = unfinished("Order-A");
    unfinished("Order-B");
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    window->CancelButton()->click();
    EXPECT_EQ(buttons(window), "----");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Deletion().isRunning() && !silent.accepted().isEmpty(); }, 5000));

    // "Resume Partial Uploads" sends the other order only.
    Main *main = Main::instance();
    main->ResumePartial();
    ASSERT_TRUE(QTest::qWaitFor([main] { return !main->resumingUploads(); }, 10000));
    ASSERT_EQ(uploadWindows().size(), 1);
    EXPECT_EQ(QFileInfo(uploadWindows()[0]->handOff().workingFolder).fileName(), "Order-B");
    EXPECT_EQ(notices(), QStringList{"Error: " + GlobalMethods::UploadTexts::kOrderBeingCancelled().arg("Order-A")});
    QString error;
    EXPECT_FALSE(GlobalMethods::ResumeUpload(folder, &error));
    EXPECT_EQ(error, GlobalMethods::UploadTexts::kOrderBeingCancelled().arg("Order-A"));
    EXPECT_EQ(uploadWindows().size(), 1);

    // Selected anew, the order can be neither resumed nor cancelled again.
    ASSERT_TRUE(select(window, {"Order-A", "Order-2024-06-01.txt"}));
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    EXPECT_EQ(buttons(window), "-L--");
    // The window gone, the order is free again once the removal's worker
    // has ended.
    delete window;
    EXPECT_TRUE(QTest::qWaitFor(
        [&folder] { return GlobalMethods::OrderFolderClaim(folder) == GlobalMethods::OrderFolderWork::None; }, 30000));
}

// An order folder whose writing was cut short (its form without its order
// data) never reached the server: Cancel removes it from "Temp" without
// asking the server, and the other orders stay.
TEST_F(BackBurnerTest, AnOrderFolderWithoutItsOrderDataIsRemovedByCancelAlone)
{
    unfinished("Order-A");
    const QString half = QDir(GlobalMethods::WorkingFolder()).filePath("Order-Half");
    ASSERT_TRUE(testsupport::writeFile(QDir(half).filePath("Order-2024-06-01.txt"), "x"));
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-Half", "Order-2024-06-01.txt"}));
    EXPECT_EQ(buttons(window), "---C");
    window->CancelButton()->click();
    EXPECT_FALSE(window->FTPtimer()->isActive());
    EXPECT_TRUE(window->CancellingFolder().isEmpty());
    // Told once the folder is gone.
    ASSERT_TRUE(QTest::qWaitFor([] { return !notices().isEmpty(); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(half));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices()[0], GlobalMethods::kGrowlOrderDeleted() + ": " + BackBurner::kIncompleteRemoved().arg("Order-Half"));
    EXPECT_TRUE(QFileInfo::exists(QDir(GlobalMethods::WorkingFolder()).filePath("Order-A/Order Data.vedErera")));
    // The tree no longer shows it.
    EXPECT_FALSE(select(window, {"Order-Half"}));
}

TEST_F(BackBurnerTest, ResumeSendsTheSelectedOrderOnceAndLeavesTheCurrentOrderAlone)
{
    const QString folder = unfinished("Order-A", true, canvas(3));
    Main *main = Main::instance();
    GlobalMethods::dropShipAddress = QStringLiteral("Name:  Current\n");
    state->GlobalOrder = prints(5);
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->QueueListing(), Qt::Key_Return); // the default button
    ASSERT_TRUE(QTest::qWaitFor([] { return !uploadWindows().isEmpty(); }, 10000));
    ASSERT_EQ(uploadWindows().size(), 1);
    const UploadHandOff &handOff = uploadWindows()[0]->handOff();
    EXPECT_EQ(handOff.workingFolder, folder);
    EXPECT_TRUE(handOff.resumed);
    EXPECT_EQ(handOff.runSheet, "Run sheet of Order-A");
    EXPECT_EQ(handOff.globalOrder, canvas(3));
    EXPECT_EQ(buttons(window), "----");

    // The order being prepared is as it was.
    EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  Current\n");
    EXPECT_EQ(state->GlobalOrder, prints(5));
    EXPECT_EQ(main->FileList()->count(), 0);
}

TEST_F(BackBurnerTest, AnOrderBeingSentIsNeitherResumedNorCancelled)
{
    const QString folder = unfinished("Order-A");
    BackBurner *window = openWindow();
    const QString sent = "Error: " + GlobalMethods::UploadTexts::kOrderBeingSent().arg("Order-A");
    for (QPushButton *button : {static_cast<QPushButton *>(window->RetrieveButton(0)), window->CancelButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        Notifications::instance()->clearHistory();
        ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
        ASSERT_EQ(buttons(window), "RL-C");
        // An upload window takes the order after it was selected.
        GlobalMethods::UploadWindowOpened(folder);
        button->click();
        // Refused as it comes: nothing was started that could send or
        // remove the order later.
        EXPECT_EQ(notices(), QStringList{sent});
        EXPECT_TRUE(uploadWindows().isEmpty());
        EXPECT_FALSE(window->FTPtimer()->isActive());
        EXPECT_TRUE(window->CancellingFolder().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
        EXPECT_EQ(notices(), QStringList{sent});
        GlobalMethods::UploadWindowClosed(folder);
    }
}

// Another copy of the program holds the order (its upload window sends it):
// neither Resume Upload nor Cancel Order works on it here, and nothing of it
// is read, sent or removed; each says why.
TEST_F(BackBurnerTest, AnOrderAnotherCopyHoldsIsNeitherResumedNorCancelledHere)
{
    const QString folder = unfinished("Order-A");
    testsupport::LockHolder other({"order", folder, "upload"});
    ASSERT_TRUE(other.held());
    BackBurner *window = openWindow();
    const QString why = "Error: " + GlobalMethods::UploadTexts::kOrderInOtherCopy().arg("Order-A");
    for (QPushButton *button : {static_cast<QPushButton *>(window->RetrieveButton(0)), window->CancelButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        Notifications::instance()->clearHistory();
        ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
        button->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return !notices().isEmpty(); }, 10000));
        EXPECT_TRUE(uploadWindows().isEmpty());
        EXPECT_FALSE(window->FTPtimer()->isActive());
        EXPECT_TRUE(window->CancellingFolder().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
        EXPECT_EQ(notices(), QStringList{why});
    }
    // The folder's lock is no file of the order's.
    EXPECT_FALSE(select(window, {"Order-A", GlobalMethods::kOrderLockFileName}));
}

TEST_F(BackBurnerTest, AnOrderWithoutItsOrderFormIsNotResumedAndTheCustomerMayReloadIt)
{
    unfinished("Order-A", false);
    Main *main = Main::instance();
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    window->RetrieveButton(0)->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !notices().isEmpty(); }, 10000));
    EXPECT_TRUE(uploadWindows().isEmpty());
    EXPECT_EQ(notices(), QStringList{"Error: " + GlobalMethods::UploadTexts::kResumeNoOrderForm().arg("Order-A")});
    EXPECT_TRUE(notices()[0].contains("Reload Order"));

    // Reload brings it into the main window through its import.
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    window->RetrieveButton(1)->click();
    EXPECT_EQ(buttons(window), "----");
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->FileList()->count() == 1 && !main->busy(); }, 20000));
    EXPECT_EQ(main->FileList()->item(0)->text(), "Order-A.jpg");
    EXPECT_EQ(GlobalMethods::CollectedOrderData[0]->OrderForThisFile, prints(1));
    EXPECT_EQ(state->GlobalOrder, prints(2));
    EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  Order-A\n");
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(uploadWindows().isEmpty());
}

// Reload pressed while the main window is still adding images: the
// customer is told why the order does not come at once, and it comes once
// the window is free, whole and once.
TEST_F(BackBurnerTest, AReloadAskedForWhileTheMainWindowIsBusyComesOnceItIsFree)
{
    unfinished("Order-A");
    jpeg("f/a.jpg");
    jpeg("f/b.jpg");
    Main *main = Main::instance();
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    main->SortFilesAndDrawThumbs(path("f"));
    ASSERT_TRUE(main->busy());
    window->RetrieveButton(1)->click();
    const QString told = Main::kReloadOrderTitle() + ": " + Main::kReloadWhenFree().arg("Order-A");
    EXPECT_EQ(notices().filter("Order-A"), QStringList{told});
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->FileList()->count() == 3 && !main->busy(); }, 20000))
        << main->FileList()->count() << " rows, busy " << main->busy() << ": " << notices().join(" | ").toStdString();
    // A second reload would be asked for at the end of the import, at once
    // or queued.
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_FALSE(main->busy()) << "imported again";
    EXPECT_EQ(rows(main), QStringList({"a.jpg", "b.jpg", "Order-A.jpg"}));
    EXPECT_EQ(notices().filter("Order-A"), QStringList{told});
}

TEST_F(BackBurnerTest, ViewShowsTheOrderFormsRunSheetInAReviewViewer)
{
    const QString folder = unfinished("Order-A");
    ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath("broken.txt"), "not an order form"));
    MainHooks::newRunSheetViewer = [](const QString &text, bool refreshable) {
        return new RunSheetViewer(text, refreshable);
    };
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-A", "Order-2024-06-01.txt"}));
    window->ReviewButton()->click();
    window->ReviewButton()->click();
    QList<RunSheetViewer *> viewers;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *viewer = qobject_cast<RunSheetViewer *>(w); viewer && viewer->isVisible())
            viewers << viewer;
    ASSERT_EQ(viewers.size(), 2);
    for (RunSheetViewer *viewer : viewers) {
        EXPECT_EQ(viewer->windowTitle(), "Review of Partially Uploaded Order");
        EXPECT_EQ(viewer->OrderDisplay()->toPlainText(), "Run sheet of Order-A");
        EXPECT_FALSE(viewer->PushButton1()->isVisible());
    }
    qDeleteAll(viewers);

    // An order form without a run sheet is reported, and opens nothing.
    ASSERT_TRUE(select(window, {"Order-A", "broken.txt"}));
    window->ReviewButton()->click();
    EXPECT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices().value(0).contains("broken.txt"));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<RunSheetViewer *>(w) && w->isVisible());
}

TEST_F(BackBurnerTest, IncompleteUploadsOpensOneWindowCentredOverTheMainWindow)
{
    unfinished("Order-A");
    BackBurner::RegisterHooks();
    MainHooks::askResumePartial = [](QWidget *) { return false; };
    Main *main = Main::instance();
    main->show();
    EXPECT_TRUE(MenuHandlers::Choose(main, QStringLiteral("WindowIncompleteOrders")));
    EXPECT_TRUE(MenuHandlers::Choose(main, QStringLiteral("WindowIncompleteOrders")));
    // It shows once its orders are read.
    ASSERT_TRUE(QTest::qWaitFor([] { return !GlobalMethods::OpenWindowsOf<BackBurnerKind>().isEmpty(); }, 10000));
    const QList<QWidget *> open = GlobalMethods::OpenWindowsOf<BackBurnerKind>();
    ASSERT_EQ(open.size(), 1);
    auto *window = qobject_cast<BackBurner *>(open[0]);
    ASSERT_NE(window, nullptr);
    // The design's size, wider where its orders' rows need it: it shows with
    // them.
    EXPECT_EQ(window->centralWidget()->height(), 372);
    EXPECT_GE(window->centralWidget()->width(), 380);
    // The two retrieve buttons show 25 high, the others 20; from the top:
    // Reload, View, Resume, Cancel.
    EXPECT_EQ(window->RetrieveButton(0)->geometry(), QRect(20, 92, 90, 25));
    EXPECT_EQ(window->RetrieveButton(1)->geometry(), QRect(20, 14, 90, 25));
    EXPECT_EQ(window->ReviewButton()->geometry(), QRect(20, 52, 90, 20));
    EXPECT_EQ(window->CancelButton()->geometry(), QRect(20, 131, 90, 20));
    window->close();
    QTest::qWait(0);
    EXPECT_TRUE(GlobalMethods::OpenWindowsOf<BackBurnerKind>().isEmpty());
}

TEST_F(BackBurnerTest, ClosingTheWindowStopsARemovalThatGetsNoAnswerAndKeepsTheOrder)
{
    // A server that takes the connection and never says a word.
    testsupport::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    serverAt(silent.port());
    const QString folder = unfinished("Order-A");
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    window->CancelButton()->click();
    EXPECT_TRUE(window->DeleteLabel()->isVisible());
    window->CancelButton()->click(); // a second press starts nothing more
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Deletion().isRunning() && !silent.accepted().isEmpty(); }, 5000));
    EXPECT_EQ(buttons(window), "----");

    QElapsedTimer timer;
    timer.start();
    window->close();
    EXPECT_LT(timer.elapsed(), 5000) << "closing waited for the server";
    // The order is free once the removal's worker has ended.
    EXPECT_TRUE(QTest::qWaitFor(
        [&folder] { return GlobalMethods::OrderFolderClaim(folder) == GlobalMethods::OrderFolderWork::None; }, 30000));
    // The removal has let go of the server, and the window has gone.
    QTcpSocket *line = silent.accepted().constFirst();
    EXPECT_TRUE(QTest::qWaitFor([line] { return line->state() == QAbstractSocket::UnconnectedState; }, 30000))
        << "the removal goes on";
    ASSERT_TRUE(QTest::qWaitFor([] { return GlobalMethods::OpenWindowsOf<BackBurnerKind>().isEmpty(); }, 10000));
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
    EXPECT_TRUE(notices().isEmpty()) << notices().join(" | ").toStdString();
}

// A quit right after the window's close, whose removal still waits for a
// server that never answers: the event loop that would have handed the
// removal's end over has stopped, yet the order's hold and its folder's lock
// are given up before the program goes on to its end.
TEST_F(BackBurnerTest, AQuitAfterTheCloseGivesTheOrderUp)
{
    testsupport::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    serverAt(silent.port());
    const QString folder = unfinished("Order-A");
    const QString lock = QDir(folder).filePath(QLatin1String(GlobalMethods::kOrderLockFileName));
    BackBurner *window = openWindow();
    ASSERT_TRUE(select(window, {"Order-A", "Order Data.vedErera"}));
    window->CancelButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->Deletion().isRunning() && !silent.accepted().isEmpty(); }, 30000));
    ASSERT_TRUE(QFileInfo::exists(lock));

    window->close();
    EXPECT_EQ(GlobalMethods::OrderFolderClaim(folder), GlobalMethods::OrderFolderWork::Cancel)
        << "given up while its removal still runs";
    // What QCoreApplication::exec() does as its loop has ended.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(GlobalMethods::OrderFolderClaim(folder), GlobalMethods::OrderFolderWork::None) << "still held";
    EXPECT_FALSE(QFileInfo::exists(lock)) << "its lock stays";
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
    EXPECT_TRUE(notices().isEmpty()) << notices().join(" | ").toStdString();
}

// The same for the cancel chosen for an order whose form the lab's key no
// longer reads: the job is the main window's, which stays to the program's
// end, so only the quit itself can stop its removal, and does, its line cut.
TEST_F(BackBurnerTest, AQuitStopsTheCancelOfAnOrderThatCannotBeRead)
{
    testsupport::SilentServer silent;
    ASSERT_TRUE(silent.listening());
    serverAt(silent.port());
    Main::instance();
    const QString folder = unfinished("Order-OtherKey");
    const QString lock = QDir(folder).filePath(QLatin1String(GlobalMethods::kOrderLockFileName));
    formInAnotherKey(folder);
    BackBurner::RegisterHooks();
    UnreadableOrder::ask = [](QWidget *, const QString &, const QString &) { return UnreadableOrder::Choice::Cancel; };
    const auto undecided = qScopeGuard([] {
        UnreadableOrder::ask = [](QWidget *, const QString &, const QString &) { return UnreadableOrder::Choice::Undecided; };
    });
    Main::existing()->ResumePartial();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.accepted().isEmpty(); }, 30000)) << "the removal never began";
    ASSERT_EQ(GlobalMethods::OrderFolderClaim(folder), GlobalMethods::OrderFolderWork::Cancel);
    ASSERT_TRUE(QFileInfo::exists(lock));

    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(GlobalMethods::OrderFolderClaim(folder), GlobalMethods::OrderFolderWork::None) << "still held";
    EXPECT_FALSE(QFileInfo::exists(lock)) << "its lock stays";
    QTcpSocket *line = silent.accepted().constFirst();
    EXPECT_TRUE(QTest::qWaitFor([line] { return line->state() == QAbstractSocket::UnconnectedState; }, 30000))
        << "the removal goes on";
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)));
    EXPECT_TRUE(notices().filter("Order-OtherKey").isEmpty()) << notices().join(" | ").toStdString();
}

// On demand: pictures of the window during a cancellation and of the prompt.
TEST_F(BackBurnerTest, Screenshot)
{
    const QString file = qEnvironmentVariable("LUMBREL_RESUME_SCREENSHOT");
    if (file.isEmpty())
        GTEST_SKIP() << "LUMBREL_RESUME_SCREENSHOT not set";
    unfinished("Lind-2024-06-01-0930");
    unfinished("Berg-2024-06-02-1410", false);
    BackBurner *window = openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(select(window, {"Lind-2024-06-01-0930", "Order Data.vedErera"}));
    window->DeleteLabel()->show();
    QTest::qWait(200);
    EXPECT_TRUE(window->grab().save(file));
    CrashCatcher prompt(CrashCatcher::MessageFor(GlobalMethods::WorkingFolder()));
    prompt.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
    EXPECT_TRUE(prompt.grab().save(QFileInfo(file).path() + "/prompt-" + QFileInfo(file).fileName()));
}

// ---- the prompt at start ------------------------------------------------------------

TEST_F(BackBurnerTest, ThePromptAsksOnceAndOnlyOKResumes)
{
    CrashCatcher prompt(CrashCatcher::MessageFor(GlobalMethods::WorkingFolder()));
    EXPECT_EQ(prompt.windowTitle(), "Problem With Prior Session");
    EXPECT_EQ(prompt.StaticText1()->text(), CrashCatcher::kMessage());
    prompt.show();
    EXPECT_EQ(prompt.ProceedButton()->geometry(), QRect(200, 68, 80, 25));
    EXPECT_EQ(prompt.DeferButton()->geometry(), QRect(50, 68, 80, 25));
    prompt.hide();

    // Answered by a key while the prompt waits (modal).
    const auto answer = [](Qt::Key key) {
        whenPromptWaits([key](CrashCatcher *prompt) { QTest::keyClick(prompt, key); });
        return CrashCatcher::Ask(nullptr);
    };
    EXPECT_TRUE(answer(Qt::Key_Return));
    EXPECT_FALSE(answer(Qt::Key_Escape));
}

// The prompt names each order that OK resumes, with its images and when it
// was handed over, and holds them whole; a folder without order data, which
// OK does not resume, is not named.
TEST_F(BackBurnerTest, ThePromptNamesTheOrdersItWouldResume)
{
    const QString first = unfinished("Lind-2024-06-01-0930");
    const QString second = unfinished("Berg-2024-06-02-1410");
    ASSERT_TRUE(QDir().mkpath(QDir(GlobalMethods::WorkingFolder()).filePath("Cut-Short")));
    ASSERT_TRUE(testsupport::writeFile(QDir(GlobalMethods::WorkingFolder()).filePath("Cut-Short/x"), "x"));
    // How much of an order is on the server, where its upload recorded it;
    // a record that does not read says nothing.
    ASSERT_TRUE(ImagesSent::Write(second, {1, 2}));
    ASSERT_TRUE(testsupport::writeFile(QDir(first).filePath(ImagesSent::kFileName), "lost"));
    EXPECT_TRUE(BackBurner::OrderDetails(QFileInfo(second)).contains(BackBurner::kImagesSent().arg(1) + ", "))
        << BackBurner::OrderDetails(QFileInfo(second)).toStdString();
    EXPECT_FALSE(BackBurner::OrderDetails(QFileInfo(first)).contains("sent"))
        << BackBurner::OrderDetails(QFileInfo(first)).toStdString();
    CrashCatcher prompt(CrashCatcher::MessageFor(GlobalMethods::WorkingFolder()));
    const QString text = prompt.StaticText1()->text();
    EXPECT_TRUE(text.startsWith(CrashCatcher::kMessage()));
    for (const QString &order : {second, first}) {
        const QString line = CrashCatcher::kOrderLine().arg(QFileInfo(order).fileName(),
                                                            BackBurner::OrderDetails(QFileInfo(order)));
        EXPECT_TRUE(text.contains(line)) << text.toStdString();
    }
    EXPECT_FALSE(text.contains("Cut-Short"));
    prompt.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
    QLabel *label = prompt.StaticText1();
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the orders are cut off";
    for (const QWidget *button : {static_cast<QWidget *>(prompt.ProceedButton()), static_cast<QWidget *>(prompt.DeferButton())}) {
        EXPECT_LE(label->geometry().bottom(), button->geometry().top()) << "the orders run under the buttons";
        EXPECT_TRUE(prompt.rect().contains(button->geometry())) << "a button lies outside the prompt";
    }
}

TEST_F(BackBurnerTest, OKAtStartResumesEveryOrderOnItsOwnPastOneThatCannotBeRead)
{
    unfinished("Order-A");
    const QString broken = unfinished("Order-B");
    ASSERT_TRUE(testsupport::writeFile(QDir(broken).filePath(GlobalMethods::kOrderDataFileName), "<Order"));
    unfinished("Order-C");
    BackBurner::RegisterHooks();
    whenPromptWaits([](CrashCatcher *prompt) { prompt->ProceedButton()->click(); });
    Main *main = Main::instance();
    ASSERT_TRUE(QTest::qWaitFor([main] { return !main->resumingUploads(); }, 10000));
    QStringList sent;
    for (HandedOver *upload : uploadWindows())
        sent << QFileInfo(upload->handOff().workingFolder).fileName();
    sent.sort();
    EXPECT_EQ(sent, QStringList({"Order-A", "Order-C"}));
    ASSERT_EQ(notices().size(), 1);
    EXPECT_TRUE(notices()[0].contains("Order-B")) << notices()[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(broken));
}

// An order whose form the lab's current key no longer reads: the customer
// is told so and chooses once; Reload brings it into the main window, and
// it is not offered again while it is there. Its folder stays in "Temp"
// until it is sent anew, and the main window counts it as not saved.
TEST_F(BackBurnerTest, AnOrderFormInAnotherKeyIsAskedAboutOnceAndReloadBringsTheOrderBack)
{
    Main *main = Main::instance();
    const QString folder = unfinished("Order-OtherKey");
    formInAnotherKey(folder);
    BackBurner::RegisterHooks();
    Notifications::instance()->clearHistory();
    QStringList asked;
    UnreadableOrder::ask = [&asked](QWidget *, const QString &title, const QString &text) {
        EXPECT_EQ(title, UnreadableOrder::kTitle());
        asked << text;
        return UnreadableOrder::Choice::Reload;
    };
    const auto resumeAll = [main] {
        main->ResumePartial();
        return QTest::qWaitFor([main] { return !main->resumingUploads() && !UnreadableOrder::busy(); }, 10000);
    };
    ASSERT_TRUE(resumeAll());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("\"Order-OtherKey\"")) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains("cannot be read with the lab's current key")) << asked[0].toStdString();
    EXPECT_FALSE(asked[0].contains("holds no run sheet"));
    EXPECT_TRUE(asked[0].contains("\"Reload Order\"") && asked[0].contains("\"Cancel Order\""));
    EXPECT_TRUE(uploadWindows().isEmpty());
    // In the main window, to be sent again; still in "Temp" meanwhile.
    ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), 1);
    EXPECT_EQ(GlobalMethods::CollectedOrderData[0]->MyUploadFolderName, "Order-OtherKey.jpg");
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    EXPECT_TRUE(GlobalMethods::OrderHasUnsavedLines());
    EXPECT_EQ(notices().filter("Order-OtherKey"), QStringList{"Success: " + UnreadableOrder::kReloaded().arg("Order-OtherKey")});

    // Not offered again.
    ASSERT_TRUE(resumeAll());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(uploadWindows().isEmpty());

    // Sent as a new order: the old folder goes.
    main->MainContainer1()->CheckForLegalOrder();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    ASSERT_EQ(uploadWindows().size(), 1);
    EXPECT_NE(uploadWindows()[0]->handOff().workingFolder, folder);
    // Removed on a worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 10000));
    GlobalMethods::setOrderFormOtherKeyHandler({});
    UnreadableOrder::ask = [](QWidget *, const QString &, const QString &) { return UnreadableOrder::Choice::Undecided; };
}

// An order one of whose pictures is no picture any more: the question says
// so under a title that names the picture, not the order form. Reloaded, it
// is in the main window and stays in "Temp" as well: closing the window
// asks about it, whatever the answer the order is not lost, and it leaves
// "Temp" only once it is on disk in a working folder of its own, which a
// full disk holds back. The program's folder is on a small disk of its own.
TEST_F(BackBurnerTest, AnOrderReloadedForAPictureThatCannotBeSentStaysInTempUntilItIsSentAnew)
{
    testsupport::SmallDisk disk(QFileInfo(GlobalMethods::WorkingFolder()).absolutePath(), 4 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system for the program's folder: " << disk.why().toStdString();
    ASSERT_TRUE(GlobalMethods::CheckPrefsFolders());
    Main *main = Main::instance();
    // Handed over by an earlier version with a picture that no longer is one.
    const auto handedOver = [this](const QString &name) {
        UploadHandOff old;
        old.workingFolder = QDir(GlobalMethods::WorkingFolder()).filePath(name);
        for (const QString &file : {jpeg(name + "/good.jpg"), path(name + "/text.jpg")}) {
            auto line = std::make_shared<OrderSummary>();
            line->setFilePath(file);
            line->MyUploadFolderName = QFileInfo(file).fileName();
            line->OrderForThisFile = prints(1);
            old.orders.append(line);
        }
        old.runSheet = QStringLiteral("Run sheet");
        old.header.target = name;
        QString error;
        EXPECT_TRUE(GlobalMethods::SecureNewOrder(old, &error)) << error.toStdString();
        EXPECT_TRUE(testsupport::writeFile(path(name + "/text.jpg"), "These are the captions, not a picture.\n"));
        return old.workingFolder;
    };
    const QString folder = handedOver("Order-Picture");
    BackBurner::RegisterHooks();
    const auto restore = qScopeGuard([] {
        GlobalMethods::setOrderFormOtherKeyHandler({});
        UnreadableOrder::ask = [](QWidget *, const QString &, const QString &) { return UnreadableOrder::Choice::Undecided; };
    });
    QStringList asked;
    UnreadableOrder::ask = [&asked](QWidget *, const QString &title, const QString &text) {
        asked << title + u'|' + text;
        return UnreadableOrder::Choice::Reload;
    };
    const auto reloadAll = [main] {
        main->ResumePartial();
        return QTest::qWaitFor([main] { return !main->resumingUploads() && !UnreadableOrder::busy() && !main->busy(); },
                               10000);
    };
    ASSERT_TRUE(reloadAll());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(UnreadableOrder::kPictureTitle() + u'|')) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(GlobalMethods::UploadTexts::kResumeUnsendable().arg(
        "Order-Picture", "text.jpg", GlobalMethods::SendableTexts::kIsNotItsNamedPicture().arg("JPEG"))))
        << asked[0].toStdString();
    ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), 2);
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile());

    // Not counted as saved: closing asks; kept open, nothing changes.
    MainHooks::askUnsavedOrder = [this](QWidget *) {
        ++unsavedOrderQuestions;
        return MainHooks::UnsavedOrderAnswer::Cancel;
    };
    EXPECT_FALSE(main->close());
    EXPECT_EQ(unsavedOrderQuestions, 1);
    EXPECT_TRUE(QFileInfo::exists(folder));

    // Without the picture, on a full disk: not handed over, and kept.
    main->RemoveOrderLines({GlobalMethods::CollectedOrderData[1].get()});
    ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), 1);
    ASSERT_TRUE(disk.fill());
    Notifications::instance()->clearHistory();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    EXPECT_TRUE(uploadWindows().isEmpty());
    EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), 1);
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    EXPECT_EQ(notices().filter("the disk is full").size(), 1) << notices().join(" | ").toStdString();

    // With room, a new order in a folder of its own; the old one goes.
    disk.makeRoom();
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    ASSERT_EQ(uploadWindows().size(), 1);
    EXPECT_NE(uploadWindows()[0]->handOff().workingFolder, folder);
    EXPECT_TRUE(QFileInfo(QDir(uploadWindows()[0]->handOff().workingFolder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    // Removed on a worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 10000));
    qDeleteAll(uploadWindows()); // that upload is over

    // Another such order reloaded and saved by the customer: kept there, it
    // leaves "Temp".
    OrderModel::RegisterAppHooks();
    const QString second = handedOver("Order-Picture-2");
    ASSERT_TRUE(reloadAll());
    ASSERT_EQ(asked.size(), 2);
    ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), 2);
    bool saved = false;
    AppHooks::writeSavedOrder({QString(), QString(), path("kept.vedErera"), QStringLiteral("Kept")},
                              [&saved](bool ok, const QString &) { saved = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&saved] { return saved; }, 10000));
    EXPECT_TRUE(QFileInfo(path("kept.vedErera")).isFile());
    // Removed on a worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(second); }, 10000));
    EXPECT_FALSE(GlobalMethods::OrderHasUnsavedLines());

    // A third, and the program quit without saving it: it is still in
    // "Temp" for the next start.
    main->EraseChosenFiles();
    const QString third = handedOver("Order-Picture-3");
    ASSERT_TRUE(reloadAll());
    ASSERT_EQ(asked.size(), 3);
    ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), 2);
    MainHooks::askUnsavedOrder = [this](QWidget *) {
        ++unsavedOrderQuestions;
        return MainHooks::UnsavedOrderAnswer::Quit;
    };
    main->close();
    EXPECT_EQ(unsavedOrderQuestions, 2);
    EXPECT_TRUE(QFileInfo(QDir(third).filePath(GlobalMethods::kOrderDataFileName)).isFile());
}

} // namespace
