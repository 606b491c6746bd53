// Handing orders to upload windows: the upload start of a new order, the
// resumption of unfinished ones, and the registry that keeps one order from
// being sent twice at once.
#include "mainfixture.h"

#include "handedover.h"

#include "app/core/bletchleypark.h"
#include "app/core/notificationtexts.h"
#include "app/globalmethods.h"
#include "app/menubars.h"
#include "app/windowhooks.h"
#include "order/filedigests.h"
#include "order/uploadhandoff.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/mainhooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>

namespace {

const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

QList<HandedOver *> uploadWindows() { return HandedOver::windows(); }

class MainUpload : public MainFixture {
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        ASSERT_TRUE(CalculateOrder::setXmlstring(priceList()));
        HandedOver::Register();
        // Cash on delivery: the payment is settled.
        Prefs::setValue(PrefKeys::COD, true);
        BletchleyPark::setKeyTextForTesting(QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
    }
    void TearDown() override
    {
        qDeleteAll(uploadWindows());
        EXPECT_FALSE(GlobalMethods::CheckForUploadsInProgress());
        GlobalMethods::setUploadWindowFactory({});
        BletchleyPark::setKeyTextForTesting(QString());
        MainFixture::TearDown();
        CalculateOrder::setXmlstring(QString());
    }

    // Resumed orders are read on workers: waits until the window has
    // handed over (or refused) every one.
    static bool resumed(Main *window)
    {
        return QTest::qWaitFor([window] { return !window->resumingUploads(); }, 10000);
    }

    // Lists the files, gives each image an order and prices it.
    void listWithOrders(Main *window, const QString &item)
    {
        const qsizetype first = lines().size();
        ASSERT_TRUE(listAndWait(window, item));
        for (qsizetype i = first; i < lines().size(); ++i) {
            lines()[i]->OrderForThisFile = prints(int(i) + 1);
            CalculateOrder::ParseOrderString(lines()[i]->OrderForThisFile, 1);
        }
        window->MainContainer1()->CheckForLegalOrder();
    }

    // Lists one picture with an order and answers its path; a changed one
    // is touched since its listing (an hour older), so that the Upload reads
    // it again before it sends.
    QString listOnePicture(Main *window, bool changed)
    {
        const QString file = jpeg(changed ? "changed.jpg" : "same.jpg");
        listWithOrders(window, file);
        if (changed) {
            QFile touched(file);
            EXPECT_TRUE(touched.open(QIODevice::ReadWrite));
            EXPECT_TRUE(touched.setFileTime(QFileInfo(file).lastModified().addSecs(-3600),
                                            QFileDevice::FileModificationTime));
        }
        return file;
    }

    // An unfinished order in the working folder: its saved order (with the
    // order for all images given) and, unless formless, its order form.
    QString unfinished(const QString &name, const QString &globalOrder, bool withOrderData = true)
    {
        const QString folder = QDir(GlobalMethods::WorkingFolder()).filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        if (!withOrderData)
            return folder;
        SavedOrderHeader header;
        header.orderAllFiles = globalOrder;
        header.dropShipAddress = QStringLiteral("Name:  ") + name + u'\n';
        header.shipOption = QStringLiteral("2"); // "To another address"
        header.target = name;
        auto line = std::make_shared<OrderSummary>();
        line->setFilePath(jpeg(name + QStringLiteral(".jpg")));
        line->MyUploadFolderName = name + QStringLiteral(".jpg");
        // Each recorded as the program writes it.
        EXPECT_TRUE(FileDigests::WriteWhole(folder, GlobalMethods::kOrderDataFileName,
                                            GlobalMethods::SavedOrderDocument(SavedOrder{header, {line}}))
                        .ok);
        EXPECT_TRUE(FileDigests::WriteWhole(
                        folder, "Order-2024-06-01.txt",
                        BletchleyPark().DoEncryption("header\n###########\nRun sheet of " + name).toUtf8())
                        .ok);
        return folder;
    }
};

TEST_F(MainUpload, UploadStartHandsTheOrderToANewWindowAndClearsTheMainWindow)
{
    Main *window = Main::instance();
    MainContainerKind *panel = window->MainContainer1();
    panel->ShipMenu()->addItems({"Pick-up", "Mail"});
    panel->AddressMenu()->addItems({"To me", "To this address"});
    int specialClosed = 0;
    MainHooks::closeSpecialInstructions = [&] { ++specialClosed; };
    jpeg("f/a.jpg");
    jpeg("f/b.jpg");
    listWithOrders(window, path("f"));
    state->GlobalInstructions = QStringLiteral("All matte.");
    panel->ShipMenu()->setCurrentIndex(2);
    panel->AddressMenu()->setCurrentIndex(2);
    GlobalMethods::dropShipAddress = QStringLiteral("Name:  Jo Lind\n");
    panel->POCheck()->setChecked(true);
    panel->POfield()->setText(QStringLiteral("PO-9"));
    ASSERT_TRUE(panel->UploadButton()->isEnabled());

    panel->UploadButton()->click();
    EXPECT_FALSE(panel->UploadButton()->isEnabled());
    EXPECT_TRUE(window->UploadInitiator()->isActive());
    ASSERT_TRUE(QTest::qWaitFor([] { return uploadWindows().size() == 1; }, 60000)) << "no upload window";
    EXPECT_FALSE(window->UploadInitiator()->isActive());
    const UploadHandOff &sent = uploadWindows()[0]->handOff();

    // The upload has the whole order, its run sheet and its header.
    ASSERT_EQ(sent.orders.size(), 2);
    EXPECT_EQ(sent.orders[1]->MyUploadFolderName, "b.jpg");
    EXPECT_EQ(sent.orders[1]->OrderForThisFile, prints(2));
    EXPECT_TRUE(sent.runSheet.contains("PO-9"));
    EXPECT_TRUE(sent.runSheet.contains("Jo Lind"));
    EXPECT_TRUE(sent.runSheet.contains("Photo Print"));
    EXPECT_EQ(sent.globalInstructions, "All matte.");
    EXPECT_EQ(sent.header.purchaseOrder, "PO-9");
    EXPECT_EQ(sent.header.dropShipAddress, "Name:  Jo Lind\n");
    EXPECT_EQ(sent.header.shipOption, "2");
    EXPECT_EQ(QFileInfo(sent.workingFolder).absolutePath(), QFileInfo(GlobalMethods::WorkingFolder()).absoluteFilePath());
    EXPECT_TRUE(GlobalMethods::UploadFolderInUse(sent.workingFolder));
    EXPECT_EQ(specialClosed, 1);

    // The main window starts the next order; the PO stays, the ship-to
    // address (not kept) does not.
    EXPECT_EQ(window->FileList()->count(), 0);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(window->ListText()->toPlainText().isEmpty());
    EXPECT_TRUE(window->PathWindow()->text().isEmpty());
    EXPECT_TRUE(CalculateOrder::Summary().isEmpty());
    EXPECT_TRUE(state->GlobalInstructions.isEmpty());
    EXPECT_EQ(state->PurchaseOrder, "PO-9");
    EXPECT_TRUE(GlobalMethods::dropShipAddress.isEmpty());
    EXPECT_EQ(panel->AddressMenu()->currentIndex(), 1);
    EXPECT_TRUE(aligned(window));

    // A kept address stays for the next order; a second start gets a
    // folder of its own.
    listWithOrders(window, jpeg("c.jpg"));
    GlobalMethods::dropShipAddress = QStringLiteral("Name:  Kept\n");
    GlobalMethods::SaveDropShipAddress = true;
    window->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(window));
    ASSERT_EQ(uploadWindows().size(), 2);
    EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  Kept\n");
    QStringList folders;
    for (HandedOver *upload : uploadWindows())
        folders << upload->handOff().workingFolder;
    EXPECT_NE(folders[0], folders[1]);

    // The registry follows the windows.
    delete uploadWindows()[0];
    EXPECT_TRUE(GlobalMethods::CheckForUploadsInProgress());
    delete uploadWindows()[0];
    EXPECT_FALSE(GlobalMethods::CheckForUploadsInProgress());
    for (const QString &folder : folders)
        EXPECT_FALSE(GlobalMethods::UploadFolderInUse(folder));
}

// An order brought back from "Interrupted Uploads" and sent unchanged goes
// on as itself; the next order starts without its ship-to address and
// destination, as after any other upload start, unless the customer keeps
// them.
TEST_F(MainUpload, AReloadedOrderSentUnchangedLeavesNoShipToAddressForTheNextOrder)
{
    Main *window = Main::instance();
    MainContainerKind *panel = window->MainContainer1();
    panel->ShipMenu()->addItems({"Pick-up", "Mail"});
    panel->AddressMenu()->addItems({"To me", "To another address"});
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        const QString name = keep ? QStringLiteral("Order-Kept") : QStringLiteral("Order-Reloaded");
        const QString folder = unfinished(name, prints(1));
        window->reloadInterruptedOrder(folder);
        ASSERT_TRUE(QTest::qWaitFor([window] { return !window->busy() && !lines().isEmpty(); }, 10000));
        ASSERT_EQ(GlobalMethods::dropShipAddress, "Name:  " + name + "\n");
        ASSERT_EQ(panel->AddressMenu()->currentIndex(), 2);
        GlobalMethods::SaveDropShipAddress = keep;
        ASSERT_EQ(GlobalMethods::UnchangedReloadedOrder(), folder);

        const qsizetype before = uploadWindows().size();
        window->UploadInitiator_Action();
        ASSERT_TRUE(waitIdle(window));
        ASSERT_EQ(uploadWindows().size(), before + 1);
        int sent = 0;
        for (HandedOver *upload : uploadWindows())
            sent += QFileInfo(upload->handOff().workingFolder).fileName() == name && upload->handOff().resumed;
        EXPECT_EQ(sent, 1) << "not sent as itself";
        EXPECT_TRUE(lines().isEmpty());
        if (keep) {
            EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  " + name + "\n");
            EXPECT_EQ(panel->AddressMenu()->currentIndex(), 2);
        } else {
            EXPECT_TRUE(GlobalMethods::dropShipAddress.isEmpty());
            EXPECT_EQ(panel->AddressMenu()->currentIndex(), 1);
        }
    }
}

// Upload is the main window's default button: Return or Enter presses it
// wherever the focus is, unless a control takes the key itself, and only
// while the order can be sent.
TEST_F(MainUpload, ReturnPressesUploadWhileTheOrderCanBeSent)
{
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    MainContainerKind *panel = window->MainContainer1();
    panel->ShipMenu()->addItems({"Pick-up", "Mail"});
    panel->AddressMenu()->addItems({"To me", "To another address"});
    panel->ShipMenu()->setCurrentIndex(1);
    QAbstractButton *upload = panel->UploadButton();
    QWidget *places[] = {window->FileList(), window->MainContainer1()->QuantityField(), window->ListText()};
    // Nothing to send yet: Return presses nothing.
    for (QWidget *place : places) {
        place->setFocus();
        QTest::keyClick(place, Qt::Key_Return);
    }
    EXPECT_FALSE(window->UploadInitiator()->isActive());

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Return, Qt::NoModifier}};
    int sent = 0;
    for (size_t i = 0; i < std::size(keys); ++i) {
        listWithOrders(window, jpeg(QStringLiteral("r%1.jpg").arg(i)));
        ASSERT_TRUE(upload->isEnabled()) << i;
        QWidget *place = places[i];
        place->setFocus();
        QTest::keyClick(place, keys[i].key, keys[i].modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(uploadWindows().size()) == sent + 1; }, 60000)) << i;
        ++sent;
        EXPECT_TRUE(lines().isEmpty()) << i;
    }
    // A modified Return is not the default button's.
    listWithOrders(window, jpeg("last.jpg"));
    window->FileList()->setFocus();
    QTest::keyClick(window->FileList(), Qt::Key_Return, Qt::ControlModifier);
    // An Upload keeps the window busy from the press to the hand-over.
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->busy(); }, 60000));
    EXPECT_EQ(int(uploadWindows().size()), sent);
    EXPECT_FALSE(lines().isEmpty()) << "the order went";
}

// A picture that changed since its listing is read again before the order
// goes: meanwhile the status line says that the Upload is under way, the
// Upload button is off, and another press is no second order.
TEST_F(MainUpload, WhileTheUploadReadsAChangedPictureAgainItSaysSoAndAnotherPressSendsNothingMore)
{
    Main *window = Main::instance();
    auto *panel = dynamic_cast<MainContainer *>(window->MainContainer1());
    ASSERT_NE(panel, nullptr);
    listOnePicture(window, true);
    ASSERT_FALSE(HasFailure());

    window->UploadInitiator_Action();
    EXPECT_TRUE(window->CheckingFilesForUpload());
    EXPECT_EQ(panel->ThumbsUp()->text().toStdString(), Main::kCheckingChangedPictures().toStdString());
    EXPECT_FALSE(panel->UploadButton()->isEnabled());
    window->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(uploadWindows().size(), 1);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_NE(panel->ThumbsUp()->text().toStdString(), Main::kCheckingChangedPictures().toStdString());
}

// Each step the Upload takes before the order goes to its upload window,
// the window busy and live meanwhile: the status line says that step, as
// does the list's text where the order is held for it, and a reload asked
// for meanwhile is told it waits for the order to go, never for previews.
TEST_F(MainUpload, WhileTheUploadMakesTheOrderReadyEveryTextSaysWhatItDoes)
{
    Main *window = Main::instance();
    auto *panel = dynamic_cast<MainContainer *>(window->MainContainer1());
    ASSERT_NE(panel, nullptr);
    enum class Road { Changed, New, Reloaded };
    const struct {
        const char *what;
        Road road;
        QString step;
        bool listSaysIt;
    } cases[] = {
        {"a changed picture read again", Road::Changed, Main::kCheckingChangedPictures(), false},
        {"a new order written to disk", Road::New, Main::kWritingOrder(), true},
        {"a reloaded order's folder read", Road::Reloaded, Main::kReadingReloadedOrder(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.road == Road::Reloaded) {
            window->reloadInterruptedOrder(unfinished("Order-Again", prints(1)));
            ASSERT_TRUE(QTest::qWaitFor([window] { return !window->busy() && !lines().isEmpty(); }, 10000));
            ASSERT_FALSE(GlobalMethods::UnchangedReloadedOrder().isEmpty());
        } else {
            listOnePicture(window, c.road == Road::Changed);
            ASSERT_FALSE(HasFailure());
        }
        const qsizetype before = uploadWindows().size();
        window->UploadInitiator_Action();
        ASSERT_TRUE(window->busy());
        EXPECT_EQ(window->UploadUnderWay().toStdString(), c.step.toStdString());
        EXPECT_EQ(panel->ThumbsUp()->text().toStdString(), c.step.toStdString());
        if (c.listSaysIt) {
            EXPECT_EQ(window->ListText()->toPlainText().toStdString(), c.step.toStdString());
        }
        Notifications::instance()->clearHistory();
        const QString later = QStringLiteral("Order-Later-%1").arg(int(c.road));
        window->reloadInterruptedOrder(QDir(GlobalMethods::WorkingFolder()).filePath(later));
        const QString told = Main::kReloadOrderTitle() + ": " + Main::kReloadAfterUpload().arg(later);
        EXPECT_EQ(notices().filter(later).join(u'\n').toStdString(), told.toStdString());

        ASSERT_TRUE(waitIdle(window));
        EXPECT_EQ(uploadWindows().size(), before + 1);
        EXPECT_TRUE(lines().isEmpty());
        EXPECT_TRUE(window->UploadUnderWay().isEmpty());
        EXPECT_NE(panel->ThumbsUp()->text().toStdString(), c.step.toStdString());
    }
}

// A look at a row's file and the Upload's reading of the changed files
// overlap, the file changed between the two, and the older one answers last:
// the row and its charge in the totals are what the newer one found. The
// row is not the one shown (the greeting-card window asks for such a look);
// the Upload refuses the order for the emptied file it read.
TEST_F(MainUpload, OfALookAndTheUploadsReadingOfARowsFileTheNewerOneHolds)
{
    enum class Reading { Look, Upload };
    QFile otherFile(jpeg("other.jpg", QSize(160, 120), Qt::darkRed));
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    const QByteArray picture = otherFile.readAll();
    const struct {
        const char *what;
        Reading older;
        QByteArray first;  // the file as the older reading sees it
        QByteArray second; // as the newer one sees it
    } cases[] = {
        {"a look, then the Upload", Reading::Look, picture, QByteArray()},
        {"the Upload, then a look", Reading::Upload, QByteArray(), picture},
    };
    Main *window = Main::instance();
    int folders = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        window->EraseChosenFiles();
        const QString folder = QStringLiteral("f%1").arg(++folders);
        const QString file = jpeg(folder + QStringLiteral("/a.jpg"));
        jpeg(folder + QStringLiteral("/b.jpg"));
        listWithOrders(window, path(folder));
        ASSERT_EQ(rows(window), QStringList({"a.jpg", "b.jpg"}));
        ASSERT_TRUE(choose(window, 1));
        const bool readable = !c.second.isEmpty();
        const Reading newer = c.older == Reading::Look ? Reading::Upload : Reading::Look;
        const auto start = [window](Reading reading) {
            if (reading == Reading::Look) {
                window->CallFile(0);
                return true;
            }
            window->UploadInitiator_Action();
            return window->CheckingFilesForUpload();
        };

        HeldLook held;
        ASSERT_TRUE(testsupport::writeFile(file, c.first));
        ASSERT_TRUE(start(c.older));
        ASSERT_TRUE(held.waitHeld());
        ASSERT_TRUE(testsupport::writeFile(file, c.second));
        QSignalSpy looked(window, &Main::fileLookedAt);
        ASSERT_TRUE(start(newer));
        if (newer == Reading::Look)
            ASSERT_TRUE(looked.wait(30000));
        else
            ASSERT_TRUE(QTest::qWaitFor([window] { return !window->CheckingFilesForUpload(); }, 30000));
        held.release();
        ASSERT_TRUE(waitIdle(window));
        ASSERT_TRUE(QTest::qWaitFor([window] { return !window->LookingAtFiles(); }, 30000));

        EXPECT_TRUE(uploadWindows().isEmpty());
        EXPECT_EQ(window->LineReadable(0), readable);
        EXPECT_EQ(lines()[0]->FileProblem, readable ? QString() : GlobalMethods::SendableTexts::kIsEmpty());
        EXPECT_EQ(lines()[0]->CheckedSize, qint64(c.second.size()));
        // Charged only while it can be sent.
        const QStringList shown = sortedSummary();
        CalculateOrder::ClearSummary();
        if (readable)
            CalculateOrder::ParseOrderString(lines()[0]->OrderForThisFile, 1);
        CalculateOrder::ParseOrderString(lines()[1]->OrderForThisFile, 1);
        EXPECT_EQ(shown, sortedSummary());
    }
}

// A quit while the Upload makes the order ready (the changed pictures read
// again, the order written to disk) waits for it: the order is neither left
// to be kept a second time beside its upload nor cut off half written.
TEST_F(MainUpload, AQuitWhileTheUploadMakesTheOrderReadyIsRefusedUntilAnUploadHasIt)
{
    Main::RegisterHooks();
    const auto hooks = qScopeGuard([] { WindowHooks::resetToDefaults(); });
    Main *window = Main::instance();
    ASSERT_NO_FATAL_FAILURE(showSettled(window));
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a changed picture read again" : "the order written");
        const QString file = listOnePicture(window, changed);
        ASSERT_FALSE(HasFailure());
        const qsizetype before = uploadWindows().size();
        window->UploadInitiator_Action();
        ASSERT_TRUE(window->busy());
        Notifications::instance()->clearHistory();
        EXPECT_FALSE(window->close());
        EXPECT_FALSE(WindowHooks::keepOrderBeforeQuit());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(unsavedOrderQuestions, 0);
        EXPECT_EQ(quits, 0);
        const QString told = GlobalMethods::kGrowlError() + ": " + Main::kStillHandingOver();
        EXPECT_EQ(notices().join(u'\n').toStdString(), QStringList({told, told}).join(u'\n').toStdString());
        ASSERT_TRUE(waitIdle(window));
        EXPECT_EQ(uploadWindows().size(), before + 1);
        EXPECT_TRUE(lines().isEmpty());
    }
}

TEST_F(MainUpload, WithoutAnUploadWindowTheOrderStays)
{
    GlobalMethods::setUploadWindowFactory({});
    Main *window = Main::instance();
    listWithOrders(window, jpeg("a.jpg"));
    const QStringList summary = sortedSummary();
    window->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(rows(window), QStringList({"a.jpg"}));
    EXPECT_EQ(lines().size(), 1);
    EXPECT_EQ(sortedSummary(), summary);
    EXPECT_TRUE(window->PathWindow()->text().startsWith("a.jpg\n"));
    EXPECT_TRUE(notices().contains(GlobalMethods::kGrowlError() + ": " + GlobalMethods::UploadTexts::kNoUploadWindow()));
}

TEST_F(MainUpload, UploadFolderRegistryComparesCleanedPaths)
{
    const QString folder = QDir(GlobalMethods::WorkingFolder()).filePath("Order-1");
    GlobalMethods::UploadWindowOpened(folder);
    GlobalMethods::UploadWindowOpened(folder);
    EXPECT_TRUE(GlobalMethods::UploadFolderInUse(folder + "/"));
    EXPECT_TRUE(GlobalMethods::UploadFolderInUse(GlobalMethods::WorkingFolder() + "/x/../Order-1"));
    EXPECT_FALSE(GlobalMethods::UploadFolderInUse(folder + "0"));
    EXPECT_FALSE(GlobalMethods::UploadFolderInUse(QString()));
    GlobalMethods::UploadWindowClosed(folder);
    EXPECT_TRUE(GlobalMethods::UploadFolderInUse(folder)); // two windows, one closed
    GlobalMethods::UploadWindowOpened();                   // a window without a folder
    GlobalMethods::UploadWindowClosed(folder);
    EXPECT_FALSE(GlobalMethods::UploadFolderInUse(folder));
    EXPECT_TRUE(GlobalMethods::CheckForUploadsInProgress());
    GlobalMethods::UploadWindowClosed(folder); // one close too many changes nothing
    EXPECT_TRUE(GlobalMethods::CheckForUploadsInProgress());
    GlobalMethods::UploadWindowClosed();
    EXPECT_FALSE(GlobalMethods::CheckForUploadsInProgress());
}

// ---- resuming ---------------------------------------------------------------------

TEST_F(MainUpload, ResumeSendsEachUnfinishedOrderOnceAndLeavesTheCurrentOrderAlone)
{
    const QString first = unfinished("Order-A", prints(1));
    const QString second = unfinished("Order-B", canvas(1));
    unfinished("Order-C", QString(), false); // no saved order: passed over
    ASSERT_TRUE(testsupport::writeFile(QDir(GlobalMethods::WorkingFolder()).filePath("stray.txt"), "x"));

    Main *window = Main::instance();
    listWithOrders(window, jpeg("mine.jpg"));
    GlobalMethods::dropShipAddress = QStringLiteral("Name:  Current\n");
    state->GlobalOrder = canvas(2);
    const QStringList summary = sortedSummary();

    MenuBar1::instance()->refresh(window);
    EXPECT_TRUE(MenuBar1::instance()->item("EditResumePartial")->isEnabled());
    EXPECT_TRUE(MenuHandlers::Choose(window, QStringLiteral("EditResumePartial")));
    ASSERT_TRUE(resumed(window));
    ASSERT_EQ(uploadWindows().size(), 2);
    QHash<QString, const UploadHandOff *> byFolder;
    for (HandedOver *upload : uploadWindows())
        byFolder.insert(QFileInfo(upload->handOff().workingFolder).fileName(), &upload->handOff());
    ASSERT_TRUE(byFolder.contains("Order-A") && byFolder.contains("Order-B"));
    EXPECT_TRUE(byFolder["Order-A"]->resumed);
    EXPECT_EQ(byFolder["Order-A"]->globalOrder, prints(1));
    EXPECT_EQ(byFolder["Order-B"]->globalOrder, canvas(1));
    EXPECT_EQ(byFolder["Order-B"]->runSheet, "Run sheet of Order-B");
    EXPECT_EQ(byFolder["Order-B"]->header.dropShipAddress, "Name:  Order-B\n");

    // The current order, its ship-to address included, is as it was.
    EXPECT_EQ(rows(window), QStringList({"mine.jpg"}));
    EXPECT_EQ(sortedSummary(), summary);
    EXPECT_EQ(state->GlobalOrder, canvas(2));
    EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  Current\n");

    // Orders whose upload windows are open are not sent a second time.
    window->ResumePartial();
    ASSERT_TRUE(resumed(window));
    EXPECT_EQ(uploadWindows().size(), 2);
    for (HandedOver *upload : uploadWindows())
        if (upload->handOff().workingFolder == first)
            delete upload;
    window->ResumePartial();
    ASSERT_TRUE(resumed(window));
    ASSERT_EQ(uploadWindows().size(), 2);
    int sentFirst = 0, sentSecond = 0;
    for (HandedOver *upload : uploadWindows()) {
        sentFirst += upload->handOff().workingFolder == first;
        sentSecond += upload->handOff().workingFolder == second;
    }
    EXPECT_EQ(sentFirst, 1);
    EXPECT_EQ(sentSecond, 1);
}

// Resume chosen again while the first choice's orders are still being read
// sends each order once all the same.
TEST_F(MainUpload, ResumeChosenTwiceWhileReadingSendsEachOrderOnce)
{
    unfinished("Order-A", prints(1));
    unfinished("Order-B", canvas(1));
    Main *window = Main::instance();
    window->ResumePartial();
    EXPECT_TRUE(window->resumingUploads());
    EXPECT_TRUE(uploadWindows().isEmpty()); // read on workers: nothing handed over yet
    window->ResumePartial();
    ASSERT_TRUE(resumed(window));
    EXPECT_EQ(uploadWindows().size(), 2);
}

TEST_F(MainUpload, ResumeGoesOnPastAnOrderThatCannotBeRead)
{
    const QString broken = unfinished("Order-A", prints(1));
    ASSERT_TRUE(testsupport::writeFile(QDir(broken).filePath(GlobalMethods::kOrderDataFileName), "<Order"));
    unfinished("Order-B", canvas(1));
    Main *window = Main::instance();
    window->ResumePartial();
    ASSERT_TRUE(resumed(window));
    ASSERT_EQ(uploadWindows().size(), 1);
    EXPECT_EQ(QFileInfo(uploadWindows()[0]->handOff().workingFolder).fileName(), "Order-B");
    EXPECT_FALSE(notices().filter("Order-A").isEmpty()) << notices().join(" | ").toStdString();

    // An empty working folder: nothing to resume, the menu items are off.
    qDeleteAll(uploadWindows());
    GlobalMethods::EraseScratchFiles(GlobalMethods::WorkingFolder());
    window->ResumePartial();
    ASSERT_TRUE(resumed(window));
    EXPECT_TRUE(uploadWindows().isEmpty());
    MenuBar1::instance()->refresh(window);
    EXPECT_FALSE(MenuBar1::instance()->item("EditResumePartial")->isEnabled());
    EXPECT_FALSE(MenuBar1::instance()->item("WindowIncompleteOrders")->isEnabled());
}

TEST_F(MainUpload, TheStartUpPromptResumesThroughTheWindowBeingOpened)
{
    unfinished("Order-A", prints(1));
    MainHooks::askResumePartial = [this](QWidget *) {
        ++resumePrompts;
        return true;
    };
    Main *window = Main::instance();
    EXPECT_EQ(resumePrompts, 1);
    ASSERT_TRUE(resumed(window));
    EXPECT_EQ(uploadWindows().size(), 1);
}

TEST_F(MainUpload, IncompleteUploadsShowsOneWindow)
{
    // The interrupted-uploads window of the resume subsystem, as a bare
    // window of its kind.
    struct Window : QWidget, BackBurnerKind {};
    int made = 0;
    MainHooks::newBackBurner = [&made] {
        ++made;
        return new Window;
    };
    unfinished("Order-A", prints(1));
    Main *window = Main::instance();
    window->show();
    EXPECT_TRUE(MenuHandlers::Choose(window, QStringLiteral("WindowIncompleteOrders")));
    const QList<QWidget *> open = GlobalMethods::OpenWindowsOf<BackBurnerKind>();
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(MenuHandlers::Choose(window, QStringLiteral("WindowIncompleteOrders")));
    EXPECT_EQ(made, 1);
    EXPECT_EQ(GlobalMethods::OpenWindowsOf<BackBurnerKind>(), open);
    delete open[0];
}

} // namespace
