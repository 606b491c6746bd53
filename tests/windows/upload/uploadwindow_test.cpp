// The upload window offscreen, with file servers of the test's own that
// never get an order through: one that refuses connections and one that
// takes them and says nothing (so that an upload runs until it is paused).
// What happens before the transfer (the form, the kick-off, the queue, the
// pause, the quit while uploads run) does not need the lab.
#include "uploadwindowfixture.h"

#include "app/buttons.h"
#include "labdata/startuphooks.h"
#include "windows/profile/profiler.h"

#include "app/core/paymentchoice.h"
#include "order/filedigests.h"
#include "order/savedorder.h"
#include "upload/orderform.h"

#include "lockholder.h"
#include "loopbackservers.h"
#include "loopbackupload.h"
#include "queued.h"

#include <QBuffer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

#include <cstdio>

namespace {

const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

class UploadWindowTest : public UploadWindowFixture {
protected:
    void SetUp() override
    {
        UploadWindowFixture::SetUp();
        BletchleyPark::setKeyTextForTesting(kKey);
        ASSERT_TRUE(silent.listening());
        closedPort = testsupport::closedPort();
        ASSERT_NE(closedPort, 0);
        testsupport::uploadsGoTo(silent.port());
    }
    void TearDown() override
    {
        UploadWindowFixture::TearDown();
        BletchleyPark::setKeyTextForTesting(QString());
    }

    QStringList twoImages() { return {bigJpeg("a.jpg", 3000), jpeg("b.jpg")}; }
    // Waits for the next tick of a running timer of the window.
    static bool ticked(QTimer *timer)
    {
        QSignalSpy ticks(timer, &QTimer::timeout);
        return timer->isActive() && ticks.wait(30000);
    }
    // An order paid by a card whose code was kept, paused before anything
    // was sent, the code then forgotten: resumed, it asks for the code
    // again. Its folder; empty, with a failure, when it could not be made.
    QString pausedCardOrder(const QString &name)
    {
        const auto failed = [](const char *why) {
            ADD_FAILURE() << why;
            return QString();
        };
        if (!PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}))
            return failed("the card was not stored");
        UploadWindow *first = handOver(name, linesFor(twoImages()), QStringLiteral("Card run sheet\n"));
        if (!preparedOrStopped(first))
            return failed("the order was not prepared");
        first->PushButton2()->click();
        if (!closes(first))
            return failed("the paused window stayed");
        PaymentChoice::ForgetCardCode();
        return folderOf(name);
    }
    // Lists two images in the main window, each with an order, with an
    // order for all images, a ship-to address and a card payment, ready for
    // its Upload button.
    Main *orderInMain()
    {
        Main *main = Main::instance();
        bigJpeg("order/a.jpg", 3000);
        jpeg("order/b.jpg");
        EXPECT_TRUE(listAndWait(main, path("order")));
        for (qsizetype i = 0; i < GlobalMethods::CollectedOrderData.size(); ++i) {
            GlobalMethods::CollectedOrderData[i]->OrderForThisFile = prints(int(i) + 1);
            CalculateOrder::ParseOrderString(GlobalMethods::CollectedOrderData[i]->OrderForThisFile, 1);
        }
        state->GlobalOrder = canvas(1);
        GlobalMethods::dropShipAddress = QStringLiteral("Name:  Bea Ship\n");
        EXPECT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
        main->MainContainer1()->CheckForLegalOrder();
        return main;
    }
    QStringList inTemp() const
    {
        return QDir(GlobalMethods::WorkingFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                              | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString folderOf(const QString &name) const { return QDir(GlobalMethods::WorkingFolder()).filePath(name); }

    testsupport::SilentServer silent;
    quint16 closedPort = 0;
};

// An order whose folder another copy of the program holds (it sends the
// order meanwhile) is refused at the kick-off: nothing is sent, the window
// says why, and the folder stays as it is when the window closes.
TEST_F(UploadWindowTest, AnOrderAnotherCopyHoldsIsRefusedAndNothingOfItIsSent)
{
    const QString folder = folderOf("Order-Elsewhere");
    const QString data = QDir(folder).filePath(GlobalMethods::kOrderDataFileName);
    ASSERT_TRUE(testsupport::writeFile(data, "<Order/>"));
    testsupport::LockHolder other({"order", folder, "upload"});
    ASSERT_TRUE(other.held());

    UploadHandOff order;
    order.workingFolder = folder;
    order.orders = linesFor({jpeg("a.jpg")});
    order.resumed = true;
    auto *window = new UploadWindow(order);
    window->show();
    ASSERT_TRUE(preparedOrStopped(window));
    EXPECT_EQ(window->stopReason(), GlobalMethods::UploadTexts::kOrderInOtherCopy().arg("Order-Elsewhere"));
    EXPECT_FALSE(window->UploadTimer()->isActive());
    EXPECT_FALSE(GlobalMethods::UploadFolderInUse(folder));
    window->close();
    ASSERT_TRUE(closes(window));
    EXPECT_TRUE(silent.accepted().isEmpty()) << "the window connected to the server";
    EXPECT_TRUE(QFileInfo::exists(data));
    EXPECT_FALSE(GlobalMethods::CheckForUploadsInProgress());
}

TEST_F(UploadWindowTest, TheFormOpensCollapsedAndTheTriangleShowsTheDetails)
{
    UploadHandOff order;
    order.workingFolder = folderOf("Order-Form");
    order.orders = linesFor({jpeg("a.jpg")});
    auto *window = new UploadWindow(order);

    // As the form builds it.
    EXPECT_EQ(window->windowTitle(), "Uploading Order");
    EXPECT_EQ(window->ContentHeight(), 342);
    EXPECT_EQ(window->windowIndex, 0);
    struct Placed {
        const char *name;
        QRect geometry;
    };
    const Placed controls[] = {
        {"Canvas1", {10, 10, 150, 150}},           {"FileProgressBar", {172, 56, 211, 20}},
        {"UploadProgressBar", {172, 122, 212, 20}}, {"FileNameHere", {172, 31, 212, 20}},
        {"StatusDisplay", {172, 10, 226, 20}},     {"DisclosureTriangle1", {14, 172, 18, 18}},
        {"TriangleLabel", {44, 172, 134, 20}},     {"OrderSizeHere", {172, 97, 208, 20}},
        {"ThisFileOrderField", {10, 196, 384, 138}}, {"PushButton2", {304, 164, 80, 20}},
    };
    // The status line wraps in its width and has the room of the statuses
    // of an order under way from the start; what stands below it stands as
    // far below it as it must, the preview beside it stays.
    QLabel *status = window->StatusDisplay();
    EXPECT_EQ(status->width(), 226);
    EXPECT_GE(status->height(), status->heightForWidth(226));
    const QRect below = status->geometry();
    for (const Placed &c : controls) {
        auto *control = window->centralWidget()->findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        if (control == status)
            continue;
        EXPECT_TRUE(PlacedFrom(control->geometry(), c.geometry)) << c.name;
        EXPECT_EQ(control->x(), c.geometry.x()) << c.name;
        EXPECT_EQ(control->size(), c.geometry.size()) << c.name;
        if (control->x() < below.right() && control->geometry().right() > below.left()) {
            EXPECT_GT(control->y(), below.bottom()) << c.name;
        }
    }
    EXPECT_EQ(window->Canvas1()->geometry(), QRect(10, 10, 150, 150));
    const int grown = window->centralWidget()->height() - window->ContentHeight();
    EXPECT_GE(grown, 0);
    EXPECT_LE(grown, status->height() - 20);
    EXPECT_EQ(window->StatusDisplay()->text(), "Status");
    EXPECT_EQ(window->TriangleLabel()->text(), "Hide Order Details");
    EXPECT_EQ(window->OrderSizeHere()->text(), "Total to upload:");
    EXPECT_TRUE(window->FileNameHere()->font().bold());
    EXPECT_EQ(window->PushButton2()->text(), "Pause");
    EXPECT_EQ(window->PushButton2()->toolTip(),
              "Pause the order to finish later.  The partial upload stays on the server.");
    EXPECT_EQ(window->FileProgressBar()->maximum(), 100);
    EXPECT_TRUE(window->ThisFileOrderField()->isReadOnly());
    EXPECT_TRUE(window->KickoffTimer()->isActive());
    for (QTimer *timer : {window->UploadTimer(), window->MailTimer(), window->CompletionTimer(),
                          window->ScratchFileTimer()})
        EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();

    // Opened: collapsed, numbered.
    window->show();
    EXPECT_EQ(window->windowIndex, 1);
    EXPECT_EQ(window->ContentHeight(), 195);
    EXPECT_EQ(window->TriangleLabel()->text(), "Show Order Details");
    EXPECT_EQ(window->StatusDisplay()->text(), "Waiting my turn.  I am upload #1");
    // The queue notice shows its number whole, up to two digits (it lost
    // the number).
    EXPECT_GE(window->StatusDisplay()->contentsRect().width(),
              window->StatusDisplay()->fontMetrics().horizontalAdvance(UploadWindow::QueueNotice() + "99"));
    EXPECT_GT(window->ThisFileOrderField()->y(), window->centralWidget()->height());
    EXPECT_EQ(window->centralWidget()->height(), window->ContentHeight() + grown);

    window->DisclosureTriangle1()->click();
    EXPECT_EQ(window->ContentHeight(), 342);
    EXPECT_EQ(window->TriangleLabel()->text(), "Hide Order Details");
    EXPECT_EQ(window->ThisFileOrderField()->geometry().bottom() + 1, window->centralWidget()->height() - 8);
    window->DisclosureTriangle1()->click();
    EXPECT_EQ(window->ContentHeight(), 195);
    EXPECT_EQ(window->TriangleLabel()->text(), "Show Order Details");

    // Escape presses Pause; Return does not.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(window->Aborting);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->Aborting);
    // Paused before its turn came: it closes without sending anything, and
    // says nothing of a partial upload on the server.
    EXPECT_TRUE(closes(window));
    EXPECT_TRUE(silent.accepted().isEmpty());
    EXPECT_EQ(notices().filter("Upload Paused: "),
              QStringList({"Upload Paused: " + UploadWindow::kGrowlPausedBeforeSending()}));
}

// Each menu-item accessor gives the entry of that name in the window's own
// menu bar: a menu as its action on the bar, an item inside its menu.
TEST_F(UploadWindowTest, MenuItemAccessorsFindTheEntriesOfTheWindowsMenuBar)
{
    UploadHandOff order;
    order.workingFolder = folderOf("Order-Menus");
    order.orders = linesFor({jpeg("a.jpg")});
    auto *window = new UploadWindow(order);
    const struct {
        const char *name;
        QAction *(UploadWindow::*accessor)() const;
        const char *menu; // the menu that holds the item; nullptr for a menu
        QString caption;
        const char *shortcut;
    } entries[] = {
        {"EditMenu", &UploadWindow::EditMenu, nullptr, "&Edit", ""},
        {"EditSelectAll", &UploadWindow::EditSelectAll, "EditMenu", AppState::kSelectAll(), "Ctrl+A"},
        {"UntitledMenu0", &UploadWindow::UntitledMenu0, "EditMenu", QString(), ""},
        {"EditClear", &UploadWindow::EditClear, "EditMenu", AppState::keditClear(), ""},
        {"EditPaste", &UploadWindow::EditPaste, "EditMenu", AppState::kEditPaste(), "Ctrl+V"},
        {"EditCopy", &UploadWindow::EditCopy, "EditMenu", AppState::kEditCopy(), "Ctrl+C"},
        {"EditCut", &UploadWindow::EditCut, "EditMenu", AppState::kEditCut(), "Ctrl+X"},
        {"FileMenu", &UploadWindow::FileMenu, nullptr, "&File", ""},
        {"FileSave", &UploadWindow::FileSave, "FileMenu", AppState::kSaveText(), "Ctrl+S"},
        {"FilePrint", &UploadWindow::FilePrint, "FileMenu", AppState::kPrint(), "Ctrl+P"},
        {"FilePageSetup", &UploadWindow::FilePageSetup, "FileMenu", AppState::kPageSetup(), "Ctrl+Shift+P"},
    };
    QMenuBar *bar = window->menuBar();
    ASSERT_NE(bar, nullptr);
    for (const auto &e : entries) {
        SCOPED_TRACE(e.name);
        QAction *action = (window->*e.accessor)();
        ASSERT_NE(action, nullptr);
        if (!e.menu) {
            ASSERT_NE(action->menu(), nullptr);
            EXPECT_EQ(action->menu()->objectName(), e.name);
            EXPECT_TRUE(bar->actions().contains(action));
            EXPECT_EQ(action->text(), e.caption);
            continue;
        }
        EXPECT_EQ(action->objectName(), e.name);
        QMenu *menu = bar->findChild<QMenu *>(QLatin1String(e.menu));
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->actions().contains(action));
        if (e.caption.isNull())
            EXPECT_TRUE(action->isSeparator());
        else
            EXPECT_EQ(action->text(), e.caption);
        EXPECT_EQ(action->shortcut(), QKeySequence(QLatin1String(e.shortcut)));
    }
    delete window;
}

TEST_F(UploadWindowTest, ANewOrderIsWrittenBeforeItQueuesAndPausingKeepsItForLater)
{
    state->GlobalOrder = canvas(1);
    // Paid by card: its code, never stored, reaches the form all the same.
    ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
    UploadWindow *window = handOver("Order-New", linesFor(twoImages()), QStringLiteral("The run sheet\n"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(GlobalMethods::UploadFolderInUse(folderOf("Order-New")));
    ASSERT_TRUE(preparedOrStopped(window));
    ASSERT_TRUE(window->stopReason().isEmpty()) << window->stopReason().toStdString();
    EXPECT_EQ(window->OrderSizeHere()->text(), "Total to upload:  " + GlobalMethods::FormatBytes(qint64(window->myUploadSize)));
    EXPECT_EQ(window->myUploadSize, quint64(QFileInfo(path("a.jpg")).size() + QFileInfo(path("b.jpg")).size()));

    // The order form, enciphered, then the order data.
    const QDir folder(folderOf("Order-New"));
    const QString formName = OrderForm::FileName(QDate::currentDate());
    const QString plain = BletchleyPark().DoDecryption(QString::fromUtf8(testsupport::readFile(folder.filePath(formName))));
    EXPECT_TRUE(plain.startsWith("Tessary Photo Lab FTP Order Placed" + QDate::currentDate().toString("yyyy-MM-dd") + "\n"));
    EXPECT_TRUE(plain.contains("\nLogon from IP  by Lumbrel 3.8.5 ("));
    EXPECT_TRUE(plain.contains("\nFirst Name:  Zoë\n"));
    // The kept form has no card code; the form as it is sent has it.
    EXPECT_TRUE(plain.contains("\nPayment terms:  Visa 4111111111111111, Expires 12/39, V-Code:  \n"));
    EXPECT_FALSE(plain.contains("123\n"));
    const QString sent = BletchleyPark().DoDecryption(QString::fromUtf8(window->formAsSent()));
    EXPECT_EQ(sent, QString(plain).replace("V-Code:  \n", "V-Code:  123\n"));
    EXPECT_TRUE(plain.contains("The name of the folder enclosing this order is Order-New\n"
                               "There should be 2 files in this order folder.\n\n###########\n"));
    EXPECT_TRUE(plain.endsWith("###########\nThe run sheet\n"));
    const std::optional<SavedOrder> data =
        GlobalMethods::ParseSavedOrder(testsupport::readFile(window->theOrderData()));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->header.target, "Order-New");
    EXPECT_EQ(data->header.orderAllFiles, canvas(1));
    ASSERT_EQ(data->lines.size(), 2);
    EXPECT_EQ(data->lines[1]->MyUploadFolderName, "b.jpg");

    // Its turn: the upload starts (the server says nothing), and the window
    // cannot be closed meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->uploadstarted(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.accepted().isEmpty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->StatusDisplay()->text() == "Sending Order Form\u2026"; }, 60000))
        << window->StatusDisplay()->text().toStdString();
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(isOpen(window));

    window->PushButton2()->click();
    EXPECT_TRUE(closes(window));
    EXPECT_TRUE(notices().filter("Error").isEmpty()) << notices().join(" | ").toStdString();
    EXPECT_FALSE(GlobalMethods::UploadFolderInUse(folderOf("Order-New")));
    // Resumable: the form and the order data stay.
    EXPECT_TRUE(QFileInfo(folder.filePath(formName)).isFile());
    EXPECT_TRUE(QFileInfo(folder.filePath(GlobalMethods::kOrderDataFileName)).isFile());
    EXPECT_EQ(programQuits, 0);
}

// The main window lets go of an order only once the order is on disk whole:
// a program that ends right after the Upload button loses nothing.
TEST_F(UploadWindowTest, TheOrderIsWholeOnDiskBeforeTheMainWindowLetsGoOfIt)
{
    Main *main = orderInMain();
    ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), 2);
    // The order stays in the main window, held, until it is on disk; the
    // moment it leaves, what is on disk is what a kill would leave.
    QStringList onDiskAsItLeft;
    bool left = false;
    GlobalMethods::setUploadWindowFactory([&](const UploadHandOff &handOff) {
        onDiskAsItLeft = inTemp();
        left = true;
        EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), 2);
        (new UploadWindow(handOff))->show();
    });
    main->UploadInitiator_Action();
    EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), 2);
    EXPECT_TRUE(main->busy());
    ASSERT_TRUE(waitIdle(main));
    ASSERT_TRUE(left);
    ASSERT_TRUE(GlobalMethods::CollectedOrderData.isEmpty());
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *window = UploadWindow::openWindows().constFirst();
    const QString folder = window->myWorkingFolder();
    EXPECT_EQ(onDiskAsItLeft, QStringList({QFileInfo(folder).fileName()})); // no half-made folder beside it
    const std::optional<SavedOrder> data = GlobalMethods::ReadSavedOrder(QDir(folder).filePath(GlobalMethods::kOrderDataFileName));
    ASSERT_TRUE(data.has_value());
    ASSERT_EQ(data->lines.size(), 2);
    EXPECT_EQ(data->lines[1]->OrderForThisFile, prints(2));
    EXPECT_EQ(data->header.orderAllFiles, canvas(1));
    EXPECT_EQ(data->header.dropShipAddress, "Name:  Bea Ship\n");
    const QString form = QDir(folder).filePath(OrderForm::FileName(QDate::currentDate()));
    const QString plain = BletchleyPark().DoDecryption(QString::fromUtf8(testsupport::readFile(form)));
    EXPECT_TRUE(plain.contains("\nPayment terms:  Visa 4111111111111111, Expires 12/39, V-Code:  \n")) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith(window->myOrder()));
    // The folder it names is the order's own, not the hidden one it was written in.
    EXPECT_TRUE(plain.contains("\nThe name of the folder enclosing this order is " + QFileInfo(folder).fileName() + "\n"))
        << plain.toStdString();
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Offered at the next start, whole.
    QString error;
    EXPECT_EQ(GlobalMethods::RetrieveOrderFormFromTempFolder(folder, &error), window->myOrder().trimmed())
        << error.toStdString();
}

// A disk that fills up while the order is written: the customer is told, the
// order stays in the main window to be sent again, and "Temp" holds nothing
// of it.
TEST_F(UploadWindowTest, ADiskThatFillsUpKeepsTheOrderInTheMainWindowAndLeavesNothingHalfMade)
{
    Main *main = orderInMain();
    const SavedOrder snapshot = GlobalMethods::SnapshotCurrentOrder(state->GlobalOrder, state->GlobalInstructions,
                                                                    QStringLiteral("Order-with-a-long-name-0000"));
    const qsizetype dataSize = GlobalMethods::SavedOrderDocument(snapshot).size();
    // A long profile entry makes the form larger than the order data.
    Prefs::child(Prefs::root(), PrefKeys::CustomerContactInfo)
        ->SetString(QStringLiteral("Notes"), QString(int(dataSize) + 4000, u'n'));
    struct Case {
        const char *what;
        rlim_t limit;
        const char *reasonHolds;
    };
    const Case cases[] = {
        {"the order data does not fit", 200, "Order Data.vedErera"},
        {"only the order data fits", rlim_t(dataSize + 512), "Order-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Notifications::instance()->clearHistory();
        {
            testsupport::FileSizeLimit full(c.limit);
            main->UploadInitiator_Action();
            ASSERT_TRUE(waitIdle(main));
        }
        EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
        EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), 2);
        EXPECT_EQ(state->GlobalOrder, canvas(1));
        EXPECT_EQ(GlobalMethods::dropShipAddress, "Name:  Bea Ship\n");
        EXPECT_EQ(inTemp(), QStringList());
        const QStringList errors = notices().filter(GlobalMethods::kGrowlError());
        ASSERT_EQ(errors.size(), 1) << notices().join(" | ").toStdString();
        EXPECT_TRUE(errors[0].contains(QLatin1String(c.reasonHolds))) << errors[0].toStdString();
    }
    // Every quit after the failed writes is heard: each asks about the order
    // still in the main window (Cancel keeps it there).
    Main::RegisterHooks();
    int asked = 0;
    MainHooks::askUnsavedOrder = [&](QWidget *) {
        ++asked;
        return MainHooks::UnsavedOrderAnswer::Cancel;
    };
    for (int i = 1; i <= 2; ++i) {
        MenuHandlers::Choose(main, QStringLiteral("FileQuit"));
        EXPECT_EQ(asked, i);
    }
    EXPECT_EQ(stopQuestions, 0);
    EXPECT_EQ(Main::existing(), main);
    EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), 2);
    // With room again the same order goes.
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    EXPECT_TRUE(GlobalMethods::CollectedOrderData.isEmpty());
    ASSERT_TRUE(preparedOrStopped(UploadWindow::openWindows().constFirst()));
    EXPECT_TRUE(UploadWindow::openWindows().constFirst()->stopReason().isEmpty());
}

// A new order that the disk of "Temp" cannot take at its hand-off: the
// notice names the file and the cause in words (no "contact the developer"
// for a full disk), and that the order stays in the main window, where it
// is, to be sent again.
TEST_F(UploadWindowTest, AnOrderTheDiskCannotTakeAtItsHandOffSaysWhy)
{
    testsupport::SmallDisk disk(GlobalMethods::WorkingFolder(), 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system for \"Temp\": " << disk.why().toStdString();
    Main *main = orderInMain();
    const SavedOrder snapshot = GlobalMethods::SnapshotCurrentOrder(state->GlobalOrder, state->GlobalInstructions,
                                                                    QStringLiteral("Order-with-a-long-name-0000"));
    const qsizetype dataSize = GlobalMethods::SavedOrderDocument(snapshot).size();
    const QString form = OrderForm::FileName(QDate::currentDate());
    const QString stays = QStringLiteral(" The order was not sent; it stays in the main window.");
    const struct {
        const char *what;
        std::function<bool()> fault;
        std::function<void()> undo;
        QString notice;
    } cases[] = {
        {"a full disk", [&] { return disk.fill(); }, [&] { disk.makeRoom(); },
         "The order could not be saved as \"Order Data.vedErera\": the disk is full." + stays},
        // The order data's record ("File Digests") takes a page of its own.
        {"room for the order data alone", [&] { return disk.fill(dataSize + 4096); }, [&] { disk.makeRoom(); },
         "The order form \"" + form + "\" could not be written: the disk is full." + stays},
        {"a read-only disk", [&] { return disk.setReadOnly(true); }, [&] { disk.setReadOnly(false); },
         "could not be made (the folder is read-only)." + stays},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Notifications::instance()->clearHistory();
        ASSERT_TRUE(c.fault()) << disk.why().toStdString();
        main->UploadInitiator_Action();
        ASSERT_TRUE(waitIdle(main));
        c.undo();
        EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
        EXPECT_EQ(GlobalMethods::CollectedOrderData.size(), 2);
        EXPECT_EQ(inTemp(), QStringList());
        ASSERT_EQ(notices().size(), 1) << notices().join(" | ").toStdString();
        EXPECT_TRUE(notices()[0].startsWith(GlobalMethods::kGrowlError() + ": "));
        EXPECT_TRUE(notices()[0].endsWith(c.notice)) << notices()[0].toStdString();
        EXPECT_FALSE(notices()[0].contains("developer")) << notices()[0].toStdString();
    }
}

// The pause's notice tells what the server holds of the order as far as the
// window knows: a new order paused before anything went holds nothing
// there; a resumed one may hold what an earlier session sent.
TEST_F(UploadWindowTest, APauseSaysWhatTheServerHoldsOfTheOrder)
{
    UploadWindow *first = handOver("Order-Paused", linesFor(twoImages()));
    ASSERT_TRUE(preparedOrStopped(first));
    first->PushButton2()->click();
    ASSERT_TRUE(closes(first));
    const QString folder = folderOf("Order-Paused");
    ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
    UploadWindow *resumed = UploadWindow::openWindows().constLast();
    ASSERT_TRUE(preparedOrStopped(resumed));
    resumed->PushButton2()->click();
    ASSERT_TRUE(closes(resumed));
    EXPECT_EQ(notices().filter("Upload Paused: "),
              QStringList({"Upload Paused: " + UploadWindow::kGrowlPausedBeforeSending(),
                           "Upload Paused: " + UploadWindow::kGrowlPausedNothingMore()}));
}

// The question at the Quit says the uploads have ended once they have,
// while it is still open.
TEST_F(UploadWindowTest, TheQuitQuestionFollowsTheUploadsWhileItIsOpen)
{
    const auto quit = UploadWindowHooks::quit;
    const auto settings = UploadWindowHooks::transferSettings;
    UploadWindowHooks::resetToDefaults();
    UploadWindowHooks::quit = quit;
    UploadWindowHooks::transferSettings = settings;
    UploadWindow *window = handOver("Order-Quit", linesFor(twoImages()));
    ASSERT_TRUE(preparedOrStopped(window));
    Main::instance()->show();
    window->activateWindow();
    QStringList asked;
    QTimer::singleShot(0, [&] {
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked << box->text();
        window->PushButton2()->click();
        if (closes(window) && QTest::qWaitFor([&] { return !box || box->text() != asked.constFirst(); }, 5000) && box)
            asked << box->text();
        if (box)
            box->reject();
    });
    EXPECT_FALSE(UploadWindow::StopUploadsForQuit());
    EXPECT_EQ(asked, QStringList({UploadWindow::kStopUploadsQuestion(), UploadWindow::kUploadsEndedQuestion()}));
    EXPECT_EQ(programQuits, 0);
}

// The close box did nothing while the window waited for the customer's
// card code or payment: the order is on disk whole then, and the window
// closes with it left for the interrupted-uploads window.
TEST_F(UploadWindowTest, AWindowThatWaitsForTheCustomerClosesAndLeavesTheOrderResumable)
{
    ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
    UploadWindow *first = handOver("Order-Waits", linesFor(twoImages()), QStringLiteral("Waiting run sheet\n"));
    ASSERT_TRUE(preparedOrStopped(first));
    first->PushButton2()->click();
    ASSERT_TRUE(closes(first));
    PaymentChoice::ForgetCardCode();
    const QString folder = folderOf("Order-Waits");
    const QString form = QDir(folder).filePath(OrderForm::FileName(QDate::currentDate()));
    const QByteArray kept = testsupport::readFile(form);
    const QByteArray orderData = testsupport::readFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName));

    // The card code is asked for and never given.
    std::function<void(const QString &)> answer;
    UploadWindowHooks::askCardCode = [&](QWidget *, const QString &, std::function<void(const QString &)> done) {
        answer = std::move(done);
    };
    const qsizetype connections = silent.accepted().size();
    ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
    UploadWindow *window = UploadWindow::openWindows().constLast();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(answer); }, 60000));
    EXPECT_TRUE(window->waitingForCustomerOrPage());
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(closes(window));
    EXPECT_FALSE(GlobalMethods::UploadFolderInUse(folder));
    // A code given after that sends nothing.
    answer(QStringLiteral("4567"));
    QTest::qWait(300);
    EXPECT_EQ(silent.accepted().size(), connections);
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_EQ(testsupport::readFile(form), kept);
    EXPECT_EQ(testsupport::readFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)), orderData);
    EXPECT_TRUE(notices().filter(GlobalMethods::kGrowlError()).isEmpty()) << notices().join(" | ").toStdString();
    EXPECT_EQ(programQuits, 0);
}

// A card order resumed after a restart: its kept form has no code, so the
// customer gives it again before the form is sent; without it nothing is
// sent and the order stays.
TEST_F(UploadWindowTest, AResumedCardOrderAsksForTheCodeAgainBeforeItsFormIsSent)
{
    ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
    UploadWindow *first = handOver("Order-Card", linesFor(twoImages()), QStringLiteral("Card run sheet\n"));
    ASSERT_TRUE(preparedOrStopped(first));
    first->PushButton2()->click();
    ASSERT_TRUE(closes(first));
    // The program ends: the code is gone with it.
    PaymentChoice::ForgetCardCode();
    const QString folder = folderOf("Order-Card");
    const QString form = QDir(folder).filePath(OrderForm::FileName(QDate::currentDate()));
    const QByteArray kept = testsupport::readFile(form);
    ASSERT_FALSE(BletchleyPark().DoDecryption(QString::fromUtf8(kept)).contains("123"));

    struct Case {
        const char *what;
        QString answer;
    };
    const Case cases[] = {{"no code given", QString()}, {"the code given", QStringLiteral("4567")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Notifications::instance()->clearHistory();
        QStringList asked;
        UploadWindowHooks::askCardCode = [&](QWidget *, const QString &order, std::function<void(const QString &)> done) {
            asked << order;
            QTimer::singleShot(50, [done, answer = c.answer] { done(answer); });
        };
        const qsizetype connections = silent.accepted().size();
        ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
        UploadWindow *window = UploadWindow::openWindows().constLast();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 60000));
        EXPECT_EQ(asked, QStringList({"Order-Card"}));
        EXPECT_FALSE(window->uploadstarted());
        ASSERT_TRUE(preparedOrStopped(window));
        if (c.answer.isEmpty()) {
            EXPECT_EQ(window->stopReason(), UploadWindow::kNoCardCode().arg("Order-Card"));
            // Stopped: its turn in the queue is never looked for.
            ASSERT_TRUE(testsupport::queuedDone());
            EXPECT_FALSE(window->UploadTimer()->isActive());
            EXPECT_FALSE(window->uploadstarted());
            EXPECT_EQ(silent.accepted().size(), connections);
            EXPECT_TRUE(window->close());
        } else {
            EXPECT_TRUE(window->stopReason().isEmpty()) << window->stopReason().toStdString();
            const QString sent = BletchleyPark().DoDecryption(QString::fromUtf8(window->formAsSent()));
            EXPECT_TRUE(sent.contains("\nPayment terms:  Visa 4111111111111111, Expires 12/39, V-Code:  4567\n"))
                << sent.toStdString();
            EXPECT_TRUE(sent.endsWith("Card run sheet\n"));
            ASSERT_TRUE(QTest::qWaitFor([window] { return window->uploadstarted(); }, 60000));
            window->PushButton2()->click();
            ASSERT_TRUE(closes(window));
        }
        // The kept form is as it was: no code reached the disk.
        EXPECT_EQ(testsupport::readFile(form), kept);
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    }
}

// Counts the resizes of a window and of its form.
class ResizeCounter : public QObject {
public:
    explicit ResizeCounter(QMainWindow *window) : m_window(window)
    {
        window->installEventFilter(this);
        window->centralWidget()->installEventFilter(this);
    }
    ~ResizeCounter() override
    {
        if (m_window) {
            m_window->removeEventFilter(this);
            m_window->centralWidget()->removeEventFilter(this);
        }
    }
    int resizes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        resizes += event->type() == QEvent::Resize;
        return false;
    }

private:
    QPointer<QMainWindow> m_window;
};

// A window that waits for the customer (the payment window open for the
// card's code) or that stopped with a reason longer than its status line
// holds still for as long as it stands: its form was fitted once, and the
// fit never feeds on its own growth.
TEST_F(UploadWindowTest, AWindowThatWaitsOrStoppedHoldsStill)
{
    const QString name = QStringLiteral("Tessary Photo Lab Order of the Harbour Festival");
    const QString folder = pausedCardOrder(name);
    ASSERT_FALSE(folder.isEmpty());

    struct Case {
        const char *what;
        bool answered;
    };
    for (const Case &c : {Case{"waiting for the card's code", false}, Case{"stopped without the code", true}}) {
        SCOPED_TRACE(c.what);
        std::function<void(const QString &)> answer;
        UploadWindowHooks::askCardCode = [&](QWidget *, const QString &, std::function<void(const QString &)> done) {
            answer = std::move(done);
        };
        ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
        UploadWindow *window = UploadWindow::openWindows().constLast();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(answer); }, 5000));
        if (c.answered) {
            answer(QString());
            EXPECT_EQ(window->stopReason(), UploadWindow::kNoCardCode().arg(name));
        } else {
            EXPECT_EQ(window->StatusDisplay()->text(), UploadWindow::kCardCodeNeeded().arg(name));
        }
        QCoreApplication::processEvents();
        const QSize size = window->size();
        const QRect status = window->StatusDisplay()->geometry();
        ResizeCounter counter(window);
        QTest::qWait(10000);
        std::printf("%s: %d resizes in 10 s, window %d x %d\n", c.what, counter.resizes, window->width(),
                    window->height());
        EXPECT_EQ(counter.resizes, 0);
        EXPECT_EQ(window->size(), size);
        EXPECT_EQ(window->StatusDisplay()->geometry(), status);
        // The whole reason shows in the status line's width, in lines.
        EXPECT_EQ(window->StatusDisplay()->width(), 226);
        EXPECT_GE(window->StatusDisplay()->height(), window->StatusDisplay()->heightForWidth(226));
        EXPECT_LE(window->width(), UploadWindow::kWidth);
        if (!c.answered)
            answer(QString());
        EXPECT_TRUE(window->close());
        ASSERT_TRUE(closes(window));
    }
}

// The name of the file under way shows whole however long it is (a
// sentence, one word wider than its line), and the window keeps the size it
// opened with as the files go: its room is that of the order's longest name.
TEST_F(UploadWindowTest, LongFileNamesShowWholeAndTheWindowKeepsItsSizeAsTheFilesGo)
{
    const QStringList names = {
        QStringLiteral("b.jpg"),
        QStringLiteral("Harbour Festival 2026, second weekend, the crew of the Mira at the quay before the race.jpg"),
        QStringLiteral("MiraOkonkwoLindqvistHarbourFestival2026SecondWeekendPortrait0001.jpg"),
    };
    QStringList files;
    for (const QString &name : names)
        files << jpeg(name);
    testsupport::uploadsGoTo(silent.port());
    UploadWindow *window = handOver(QStringLiteral("Order-Long-Names"), linesFor(files));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->uploadstarted(); }, 5000));
    const QSize size = window->size();
    QLabel *label = window->FileNameHere();
    ResizeCounter counter(window);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        window->currentFileName = name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == name; }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(label->width(), 212);
        EXPECT_GE(label->height(), label->heightForWidth(212));
        EXPECT_EQ(window->size(), size);
    }
    EXPECT_EQ(counter.resizes, 0);
    EXPECT_LE(window->width(), UploadWindow::kWidth);
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
    if (const QString shot = qEnvironmentVariable("LUMBREL_UPLOAD_SCREENSHOT"); !shot.isEmpty()) {
        EXPECT_TRUE(window->grab().save(QFileInfo(shot).path() + QStringLiteral("/long-name-") + QFileInfo(shot).fileName()));
    }
    window->PushButton2()->click();
    ASSERT_TRUE(closes(window));
}

// The reasons a stopped window shows: those it holds room for from the
// start, and those that name a folder or carry the system's words, which
// can be longer than any held text. Each shows whole in the status line's
// width, in lines; one longer than the room held grows the window once,
// within the screen, and then it holds still.
TEST_F(UploadWindowTest, EveryStopReasonShowsWholeAndTheWindowThenHoldsStill)
{
    // A window stopped for want of the card's code, whose status line then
    // shows each reason in turn.
    const QString name = QStringLiteral("Tessary Photo Lab Order of the Harbour Festival");
    const QString folder = pausedCardOrder(name);
    ASSERT_FALSE(folder.isEmpty());
    UploadWindowHooks::askCardCode = [](QWidget *, const QString &, std::function<void(const QString &)> done) {
        done(QString());
    };
    ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
    UploadWindow *window = UploadWindow::openWindows().constLast();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->stopReason().isEmpty(); }, 5000));
    const QString deep = QDir(GlobalMethods::WorkingFolder()).filePath(
        QStringLiteral("Tessary Photo Lab Orders/2026/December/The Harbour Festival, second weekend/Portraits"));
    const struct {
        const char *what;
        QString reason;
    } cases[] = {
        {"no card code", UploadWindow::kNoCardCode().arg(name)},
        {"no payment", UploadWindow::kNoPayment().arg(name)},
        {"no cipher", OrderForm::NotWritten(OrderForm::FileName(QDate::currentDate()), OrderForm::Texts::kNoCipher())},
        {"form not written, a system reason with a path",
         OrderForm::NotWritten(OrderForm::FileName(QDate::currentDate()),
                               QStringLiteral("Cannot create file %1/.Order.txt.XXXXXX: Disk quota exceeded").arg(deep))},
        {"folder not created", QStringLiteral("The folder \"%1\" could not be created.").arg(deep)},
        // An order's folder is named after the customer and the time: one
        // word wider than the line.
        {"form not written, in the order's folder",
         OrderForm::NotWritten(OrderForm::FileName(QDate::currentDate()),
                               QStringLiteral("Cannot create file %1/.Order.txt.XXXXXX: No space left on device")
                                   .arg(folderOf(QStringLiteral("MiraOkonkwoLindqvist20261217193212345678"))))},
    };
    const QRect screen = window->screen()->availableGeometry();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        window->currentStatus = c.reason;
        window->showStatus();
        QCoreApplication::processEvents();
        QLabel *status = window->StatusDisplay();
        EXPECT_EQ(status->text(), c.reason);
        EXPECT_EQ(status->width(), 226);
        // In lines of the width, a word wider than a line (a path) broken
        // inside it rather than running past the edge.
        EXPECT_GE(status->height(), status->heightForWidth(226)) << status->height();
        EXPECT_TRUE(screen.contains(window->frameGeometry())) << window->height();
        EXPECT_LE(window->width(), UploadWindow::kWidth);
    }
    // For a look under Xvfb: the window with the last, longest reason.
    if (const QString shot = qEnvironmentVariable("LUMBREL_UPLOAD_SCREENSHOT"); !shot.isEmpty()) {
        EXPECT_TRUE(window->grab().save(QFileInfo(shot).path() + QStringLiteral("/stopped-") + QFileInfo(shot).fileName()));
    }
    const QSize size = window->size();
    ResizeCounter counter(window);
    QTest::qWait(10000);
    std::printf("%d resizes in 10 s, window %d x %d\n", counter.resizes, window->width(), window->height());
    EXPECT_EQ(counter.resizes, 0);
    EXPECT_EQ(window->size(), size);
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(closes(window));
}

// A program ended after a new order's data was on disk but before its form
// was: the next start resumes it all the same, with a form made from the
// order data (the same run sheet, no card code kept), and asks for the code
// of the card the customer kept for future sessions.
TEST_F(UploadWindowTest, AnOrderWhoseFormWasNeverWrittenIsResumedWithAFormMadeFromItsData)
{
    Main *main = orderInMain();
    Prefs::setValue(Prefs::root(), PrefKeys::SavePayInfoToProfile, true);
    // The totals as the program keeps them: the order for all images once
    // per image.
    CalculateOrder::RetotalOrder(GlobalMethods::CollectedOrderData.lines(), state->GlobalOrder);
    main->UploadInitiator_Action();
    ASSERT_TRUE(waitIdle(main));
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *first = UploadWindow::openWindows().constFirst();
    const QString folder = first->myWorkingFolder();
    const QString runSheet = first->myOrder();
    ASSERT_TRUE(runSheet.contains("2:  Canvas 11x14 @ 69.00\n")) << runSheet.toStdString();
    ASSERT_TRUE(preparedOrStopped(first));
    first->PushButton2()->click();
    ASSERT_TRUE(closes(first));
    const QString form = QDir(folder).filePath(OrderForm::FileName(QDate::currentDate()));
    const QString keptBefore = BletchleyPark().DoDecryption(QString::fromUtf8(testsupport::readFile(form)));
    // What the end between the two writes leaves: the order data alone.
    ASSERT_TRUE(QFile::remove(form));
    PaymentChoice::ForgetCardCode();
    // Another order is being prepared meanwhile; it stays as it is.
    state->GlobalOrder = prints(7);
    CalculateOrder::ClearSummary();
    CalculateOrder::ParseOrderString(prints(7), 1);
    const QStringList currentSummary = CalculateOrder::Summary();

    QStringList asked;
    UploadWindowHooks::askCardCode = [&](QWidget *, const QString &order, std::function<void(const QString &)> done) {
        asked << order;
        QTimer::singleShot(50, [done] { done(QStringLiteral("4567")); });
    };
    Notifications::instance()->clearHistory();
    QString error;
    ASSERT_TRUE(GlobalMethods::ResumeUpload(folder, &error)) << error.toStdString();
    UploadWindow *window = UploadWindow::openWindows().constLast();
    EXPECT_EQ(window->myOrder(), runSheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 60000));
    EXPECT_EQ(asked, QStringList({QFileInfo(folder).fileName()}));
    ASSERT_TRUE(preparedOrStopped(window));
    EXPECT_TRUE(window->stopReason().isEmpty()) << window->stopReason().toStdString();
    const QString kept = BletchleyPark().DoDecryption(QString::fromUtf8(testsupport::readFile(form)));
    EXPECT_EQ(kept, keptBefore);
    EXPECT_TRUE(kept.contains("\nPayment terms:  Visa 4111111111111111, Expires 12/39, V-Code:  \n")) << kept.toStdString();
    const QString sent = BletchleyPark().DoDecryption(QString::fromUtf8(window->formAsSent()));
    EXPECT_EQ(sent, QString(kept).replace("V-Code:  \n", "V-Code:  4567\n"));
    EXPECT_EQ(CalculateOrder::Summary(), currentSummary);
    EXPECT_EQ(state->GlobalOrder, prints(7));
    EXPECT_TRUE(notices().filter(GlobalMethods::kGrowlError()).isEmpty()) << notices().join(" | ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->uploadstarted(); }, 60000));
    window->PushButton2()->click();
    ASSERT_TRUE(closes(window));
}

// The same end between the two writes, with a payment the preferences do
// not keep: a card chosen for that session only is gone after the restart,
// and "COD" is no one's choice then. The customer chooses the payment
// before the form is written; going away without one sends nothing and
// leaves the order data alone, to be resumed again. Only a choice kept for
// future sessions (COD too) is taken without asking.
TEST_F(UploadWindowTest, AnOrderWhoseFormWasNeverWrittenTakesOnlyAKeptPaymentAndAsksForAnyOther)
{
    const QString name = QStringLiteral("Order-No-Form");
    const QString folder = folderOf(name);
    SavedOrderHeader header;
    header.target = name;
    ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName),
                                       GlobalMethods::SavedOrderDocument(SavedOrder{header, linesFor(twoImages())})));
    const QByteArray orderData = testsupport::readFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName));
    const auto formsIn = [&] { return QDir(folder).entryList({"*.txt"}, QDir::Files); };
    const auto plainOf = [](const QByteArray &cipher) { return BletchleyPark().DoDecryption(QString::fromUtf8(cipher)); };
    int codesAsked = 0;
    UploadWindowHooks::askCardCode = [&](QWidget *, const QString &, std::function<void(const QString &)> done) {
        ++codesAsked;
        done(QString());
    };

    struct Case {
        const char *what;
        std::function<void()> prefs;
        bool asked;
    };
    const Case cases[] = {
        {"nothing stored", [] {}, true},
        {"a card for this session only",
         [] { ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"})); },
         true},
        {"COD for this session only", [] { PaymentChoice::StoreCOD(Prefs::root()); }, true},
        {"COD kept for future sessions",
         [] {
             PaymentChoice::StoreCOD(Prefs::root());
             Prefs::setValue(Prefs::root(), PrefKeys::SavePayInfoToProfile, true);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::root()->Remove(QStringLiteral("CustomerPaymentInfo"));
        Prefs::setValue(Prefs::root(), PrefKeys::SavePayInfoToProfile, false);
        c.prefs();
        Notifications::instance()->clearHistory();
        QStringList asked;
        UploadWindowHooks::askPayment = [&](QWidget *, const QString &order, std::function<void(bool)> done) {
            asked << order;
            QTimer::singleShot(50, [done] { done(false); }); // the payment window cancelled
        };
        const qsizetype connections = silent.accepted().size();
        QString error;
        ASSERT_TRUE(GlobalMethods::ResumeUpload(folder, &error)) << error.toStdString();
        UploadWindow *window = UploadWindow::openWindows().constLast();
        ASSERT_TRUE(preparedOrStopped(window));
        EXPECT_EQ(codesAsked, 0);
        if (c.asked) {
            EXPECT_EQ(asked, QStringList({name}));
            EXPECT_EQ(window->stopReason(), UploadWindow::kNoPayment().arg(name));
            // Stopped: its turn in the queue is never looked for.
            ASSERT_TRUE(testsupport::queuedDone());
            EXPECT_FALSE(window->UploadTimer()->isActive());
            EXPECT_FALSE(window->uploadstarted());
            EXPECT_EQ(silent.accepted().size(), connections);
            EXPECT_TRUE(formsIn().isEmpty()) << formsIn().join(' ').toStdString();
            EXPECT_TRUE(window->close());
        } else {
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_TRUE(window->stopReason().isEmpty()) << window->stopReason().toStdString();
            ASSERT_EQ(formsIn().size(), 1);
            const QString kept = plainOf(testsupport::readFile(QDir(folder).filePath(formsIn()[0])));
            EXPECT_TRUE(kept.contains("\nPayment terms:  COD\n")) << kept.toStdString();
            ASSERT_TRUE(QTest::qWaitFor([window] { return window->uploadstarted(); }, 60000));
            window->PushButton2()->click();
            ASSERT_TRUE(closes(window));
            // Back to the order data alone for the next case.
            ASSERT_TRUE(QFile::remove(QDir(folder).filePath(formsIn()[0])));
        }
        ASSERT_TRUE(closes(window));
        EXPECT_EQ(testsupport::readFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)), orderData);
    }

    // The card chosen in the payment window (OK stores it, its code in
    // memory) is the one the form names, and the one sent.
    Prefs::root()->Remove(QStringLiteral("CustomerPaymentInfo"));
    Prefs::setValue(Prefs::root(), PrefKeys::SavePayInfoToProfile, false);
    QStringList asked;
    UploadWindowHooks::askPayment = [&](QWidget *, const QString &order, std::function<void(bool)> done) {
        asked << order;
        QTimer::singleShot(50, [done] {
            ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Mastercard", "5555555555554444", "11/38", "987"}));
            done(true);
        });
    };
    const qsizetype connections = silent.accepted().size();
    ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
    UploadWindow *window = UploadWindow::openWindows().constLast();
    ASSERT_TRUE(preparedOrStopped(window));
    EXPECT_EQ(asked, QStringList({name}));
    EXPECT_EQ(codesAsked, 0);
    ASSERT_TRUE(window->stopReason().isEmpty()) << window->stopReason().toStdString();
    ASSERT_EQ(formsIn(), QStringList({OrderForm::FileName(QDate::currentDate())}));
    const QString kept = plainOf(testsupport::readFile(QDir(folder).filePath(formsIn()[0])));
    EXPECT_TRUE(kept.contains("\nPayment terms:  Mastercard 5555555555554444, Expires 11/38, V-Code:  \n"))
        << kept.toStdString();
    EXPECT_FALSE(kept.contains("987"));
    EXPECT_TRUE(kept.endsWith(window->myOrder()));
    const QString sent = plainOf(window->formAsSent());
    EXPECT_EQ(sent, QString(kept).replace("V-Code:  \n", "V-Code:  987\n"));
    EXPECT_FALSE(sent.contains("COD"));
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->uploadstarted(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.accepted().size() > connections; }, 5000));
    window->PushButton2()->click();
    ASSERT_TRUE(closes(window));
}

// A card order kept by an earlier version, whose form held the card's code:
// that version kept no record to check its form by, so the form is made
// anew from the order data, in place of the old one and with its day (the
// lab's copy has that name), without the code: the code of a card kept for
// future sessions is asked for again, any other payment chosen anew.
TEST_F(UploadWindowTest, AnEarlierVersionsFormIsMadeAnewWithItsDayAndItsPaymentAskedForAgain)
{
    struct Case {
        const char *what;
        bool cardKept;
        QString card; // the payment line's card, as kept
        QString code; // the code sent
    };
    const Case cases[] = {
        {"the card kept for future sessions", true, "Visa 4111111111111111, Expires 12/39", "4567"},
        {"no payment kept", false, "Mastercard 5555555555554444, Expires 11/38", "987"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Order-Old-Card-%1").arg(++n);
        const QString folder = folderOf(name);
        SavedOrderHeader header;
        header.target = name;
        ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName),
                                           GlobalMethods::SavedOrderDocument(SavedOrder{header, linesFor(twoImages())})));
        ASSERT_TRUE(testsupport::writeFile(QDir(folder).filePath("Order-2024-06-01.txt"),
                                           BletchleyPark()
                                               .DoEncryption("h\nPayment terms:  Visa 4111111111111111, Expires 12/39, "
                                                             "V-Code:  123\n\n\n###########\nOld run sheet")
                                               .toUtf8()));
        Prefs::root()->Remove(QStringLiteral("CustomerPaymentInfo"));
        Prefs::setValue(Prefs::root(), PrefKeys::SavePayInfoToProfile, c.cardKept);
        if (c.cardKept) {
            ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
        }
        PaymentChoice::ForgetCardCode(); // a new start
        QStringList asked;
        UploadWindowHooks::askCardCode = [&](QWidget *, const QString &order, std::function<void(const QString &)> done) {
            asked << "code of " + order;
            done(QStringLiteral("4567"));
        };
        UploadWindowHooks::askPayment = [&](QWidget *, const QString &order, std::function<void(bool)> done) {
            asked << "payment of " + order;
            QTimer::singleShot(50, [done] {
                ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Mastercard", "5555555555554444", "11/38", "987"}));
                done(true);
            });
        };
        ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
        UploadWindow *window = UploadWindow::openWindows().constLast();
        ASSERT_TRUE(preparedOrStopped(window));
        EXPECT_TRUE(window->stopReason().isEmpty()) << window->stopReason().toStdString();
        EXPECT_EQ(asked, QStringList{(c.cardKept ? "code of " : "payment of ") + name});
        const QStringList forms = QDir(folder).entryList({"*.txt"}, QDir::Files);
        ASSERT_EQ(forms, QStringList{"Order-2024-06-01.txt"});
        const QString kept =
            BletchleyPark().DoDecryption(QString::fromUtf8(testsupport::readFile(QDir(folder).filePath(forms[0]))));
        EXPECT_TRUE(kept.section(u'\n', 0, 0).endsWith(UploadWindow::kVEDEreraPlaced() + "2024-06-01")) << kept.toStdString();
        EXPECT_TRUE(kept.contains("\nPayment terms:  " + c.card + ", V-Code:  \n")) << kept.toStdString();
        EXPECT_FALSE(kept.contains("Old run sheet"));
        EXPECT_TRUE(kept.endsWith(window->myOrder()));
        const QString sent = BletchleyPark().DoDecryption(QString::fromUtf8(window->formAsSent()));
        EXPECT_EQ(sent, QString(kept).replace("V-Code:  \n", "V-Code:  " + c.code + "\n"));
        window->PushButton2()->click();
        ASSERT_TRUE(closes(window));
    }
}

// A failed upload is shown and left for the customer: the order stays, its
// window keeps the reason in sight until the customer closes it (out of the
// queue, the order free for "Interrupted Uploads"), and a program asked to
// quit after the uploads waits for that close, then quits, without saying
// that the uploads succeeded.
TEST_F(UploadWindowTest, AResumedOrderGoesStraightOnAndAFailureIsLeftForTheCustomer)
{
    Main *main = Main::instance();
    main->MainContainer1()->AutoQuitButton()->setChecked(true);
    const QString folder = folderOf("Order-Old");
    SavedOrderHeader header;
    header.target = QStringLiteral("Order-Old");
    const OrderLines lines = linesFor(twoImages());
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(FileDigests::WriteWhole(folder, GlobalMethods::kOrderDataFileName,
                                        GlobalMethods::SavedOrderDocument(SavedOrder{header, lines}))
                    .ok);
    ASSERT_TRUE(FileDigests::WriteWhole(folder, "Order-2024-06-01.txt",
                                        BletchleyPark().DoEncryption("h\n###########\nOld run sheet").toUtf8())
                    .ok);
    testsupport::uploadsGoTo(closedPort);

    const QByteArray orderData = testsupport::readFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName));

    ASSERT_TRUE(GlobalMethods::ResumeUpload(folder));
    ASSERT_EQ(UploadWindow::openWindows().size(), 1);
    UploadWindow *window = UploadWindow::openWindows().constFirst();
    EXPECT_EQ(window->myOrder(), "Old run sheet");
    const QPointer<UploadWindow> failed = window;
    ASSERT_TRUE(closes(window)); // out of the queue
    // A deletion or a quit is queued as it leaves the queue.
    ASSERT_TRUE(testsupport::queuedDone());
    ASSERT_TRUE(failed) << "the order's window went with the failure";
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->StatusDisplay()->text(), UploadWindow::kOrderNotSent());
    EXPECT_TRUE(failed->ThisFileOrderField()->isVisible());
    EXPECT_TRUE(failed->ThisFileOrderField()->toPlainText().startsWith(UploadWindow::kNetworkError()));
    // The reason, told of the server that cannot be reached.
    EXPECT_TRUE(failed->ThisFileOrderField()->toPlainText().contains(TransferFailure::kUnreachable()));
    EXPECT_FALSE(failed->PushButton2()->isEnabled());
    EXPECT_FALSE(GlobalMethods::UploadFolderInUse(folder));
    EXPECT_EQ(programQuits, 0) << "quit while the failure was shown";
    failed->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return programQuits == 1; }, 60000));
    // Nothing was written again: the first attempt's form and order data.
    EXPECT_EQ(QDir(folder).entryList({"*.txt"}, QDir::Files), QStringList({"Order-2024-06-01.txt"}));
    EXPECT_EQ(testsupport::readFile(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)), orderData);
    const QStringList errors = notices().filter(GlobalMethods::kGrowlError() + ": " + UploadWindow::kNetworkError());
    ASSERT_EQ(errors.size(), 1) << notices().join(" | ").toStdString();
    // The reason: a server that cannot be reached, told of the server, not
    // of the order form that was to go first.
    EXPECT_TRUE(errors[0].contains(TransferFailure::kUnreachable())) << errors[0].toStdString();
    EXPECT_FALSE(errors[0].contains("Order-2024-06-01.txt")) << errors[0].toStdString();
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).isFile());
    EXPECT_TRUE(notices().filter("Session Completed").isEmpty());
}

// A write that fails at the hand-off: nothing is handed over, the customer
// is told why, and nothing of the order is left in "Temp".
TEST_F(UploadWindowTest, AWriteThatFailsAtTheHandOffKeepsTheOrderAndSaysWhy)
{
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> spoil;
        const char *reasonHolds;
        QStringList left; // in "Temp" afterwards
    };
    const Case cases[] = {
        {"no cipher key", [](const QString &) { BletchleyPark::setKeyTextForTesting(QString()); },
         "cannot be enciphered", {}},
        {"folder taken", [](const QString &folder) {
             QDir().mkpath(QDir(folder).filePath(GlobalMethods::kOrderDataFileName) + "/x");
         }, "Order-folder-taken", {"Order-folder-taken"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Notifications::instance()->clearHistory();
        GlobalMethods::EraseScratchFiles(GlobalMethods::WorkingFolder());
        BletchleyPark::setKeyTextForTesting(kKey);
        const QString name = QStringLiteral("Order-") + QString::fromLatin1(c.name).replace(' ', '-');
        c.spoil(folderOf(name));
        EXPECT_FALSE(testsupport::handOverAndWait(linesFor({jpeg("a.jpg")}), folderOf(name), QStringLiteral("Run sheet")));
        EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
        ASSERT_EQ(notices().size(), 1) << notices().join(" | ").toStdString();
        EXPECT_TRUE(notices()[0].startsWith(GlobalMethods::kGrowlError() + ": "));
        EXPECT_TRUE(notices()[0].contains(QLatin1String(c.reasonHolds))) << notices()[0].toStdString();
        EXPECT_EQ(inTemp(), c.left);
    }
    EXPECT_TRUE(silent.accepted().isEmpty());
}

TEST_F(UploadWindowTest, OrdersQueueOneAtATimeAndMoveUpAsOthersClose)
{
    // "Orders upload in line".
    Prefs::setValue(PrefKeys::AllowSimultaneous, false);
    QList<UploadWindow *> windows;
    for (int i = 1; i <= 3; ++i)
        windows << handOver(QStringLiteral("Order-%1").arg(i), linesFor({jpeg(QStringLiteral("%1.jpg").arg(i))}));
    for (UploadWindow *window : windows)
        ASSERT_TRUE(preparedOrStopped(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows[0]->uploadstarted(); }, 60000));
    // Each of the others has looked for its turn since, and waits.
    ASSERT_TRUE(ticked(windows[1]->UploadTimer()));
    ASSERT_TRUE(ticked(windows[2]->UploadTimer()));
    EXPECT_FALSE(windows[1]->uploadstarted());
    EXPECT_FALSE(windows[2]->uploadstarted());
    EXPECT_FALSE(Prefs::value(PrefKeys::AllowSimultaneous));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(windows[i]->windowIndex, i + 1);
    EXPECT_EQ(windows[2]->StatusDisplay()->text(), "Waiting my turn.  I am upload #3");
    EXPECT_LT(windows[0]->y(), windows[1]->y());
    EXPECT_LT(windows[1]->y(), windows[2]->y());
    // Waiting counts as working: the close box does nothing.
    EXPECT_FALSE(windows[2]->close());

    // Number 2 paused while it waits: it closes without starting, and
    // number 3 moves up and says so.
    windows[1]->PushButton2()->click();
    ASSERT_TRUE(closes(windows[1]));
    EXPECT_EQ(windows[0]->windowIndex, 1);
    EXPECT_EQ(windows[2]->windowIndex, 2);
    EXPECT_EQ(windows[2]->StatusDisplay()->text(), "Waiting my turn.  I am upload #2");
    EXPECT_FALSE(windows[2]->uploadstarted());

    // Number 1 paused: the last window's turn comes.
    windows[0]->PushButton2()->click();
    ASSERT_TRUE(closes(windows[0]));
    EXPECT_EQ(windows[2]->windowIndex, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows[2]->uploadstarted(); }, 60000));

    // Allowed to upload at once, a new order does not wait.
    Prefs::setValue(PrefKeys::AllowSimultaneous, true);
    UploadWindow *fourth = handOver("Order-4", linesFor({jpeg("4.jpg")}));
    ASSERT_TRUE(preparedOrStopped(fourth));
    EXPECT_EQ(fourth->windowIndex, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fourth->uploadstarted(); }, 60000));
}

// The Quit command while uploads run asks once; yes pauses every upload,
// each order stays resumable, and the quit goes on when the last window has
// closed.
TEST_F(UploadWindowTest, QuittingWhileUploadsRunAsksOnceAndKeepsEveryOrderResumable)
{
    Main *main = Main::instance();
    UploadWindow *first = handOver("Order-1", linesFor({jpeg("1.jpg")}));
    UploadWindow *second = handOver("Order-2", linesFor({jpeg("2.jpg")}));
    ASSERT_TRUE(preparedOrStopped(first));
    ASSERT_TRUE(preparedOrStopped(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->uploadstarted(); }, 60000));

    stopAnswer = false;
    EXPECT_TRUE(MenuHandlers::Choose(main, QStringLiteral("FileQuit")));
    EXPECT_EQ(stopQuestions, 1);
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_TRUE(isOpen(first) && isOpen(second));
    EXPECT_TRUE(first->uploadstarted() && !first->Aborting);
    EXPECT_EQ(quits, 0);

    stopAnswer = true;
    MenuHandlers::Choose(main, QStringLiteral("FileQuit"));
    MenuHandlers::Choose(main, QStringLiteral("FileQuit")); // again while they stop: not asked again
    EXPECT_EQ(stopQuestions, 2);
    ASSERT_TRUE(closes(first));
    ASSERT_TRUE(closes(second));
    EXPECT_TRUE(QTest::qWaitFor([this] { return programQuits == 1; }, 60000));
    // Each window's close queues a quit at most.
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(programQuits, 1);
    EXPECT_TRUE(notices().filter("Upload Paused").isEmpty());
    for (const char *name : {"Order-1", "Order-2"})
        EXPECT_TRUE(QFileInfo(QDir(folderOf(name)).filePath(GlobalMethods::kOrderDataFileName)).isFile()) << name;
    EXPECT_FALSE(GlobalMethods::CheckForUploadsInProgress());
}

// Quit while an order is being prepared: its data is on disk since the
// hand-off, so the window never holds the quit up. It closes at once, the
// quit goes on, and the order is whole for the next start. A write that
// fails happens before any window opens (the order stays in the main
// window), so no quit can wait on it.
TEST_F(UploadWindowTest, AQuitWhileAnOrderIsPreparedIsNeverSwallowed)
{
    Main *main = Main::instance();
    stopQuestions = 0;
    programQuits = 0;
    int failureQuestions = 0;
    UploadWindowHooks::askQuitAfterFailure = [&](QWidget *, const QString &) {
        ++failureQuestions;
        return false;
    };
    UploadWindow *window = handOver(QStringLiteral("Order-quit"), linesFor({jpeg("a.jpg")}));
    ASSERT_TRUE(window);
    const QString folder = window->myWorkingFolder();
    stopAnswer = true;
    MenuHandlers::Choose(main, QStringLiteral("FileQuit"));
    EXPECT_EQ(stopQuestions, 1);
    ASSERT_TRUE(closes(window, 2000)) << window->StatusDisplay()->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([this] { return programQuits == 1; }, 60000));
    EXPECT_EQ(failureQuestions, 0);
    EXPECT_FALSE(GlobalMethods::CheckForUploadsInProgress());
    EXPECT_TRUE(GlobalMethods::ReadSavedOrder(QDir(folder).filePath(GlobalMethods::kOrderDataFileName)).has_value());
    EXPECT_TRUE(GlobalMethods::RetrieveOrderFormFromTempFolder(folder).has_value());
}

// The profile's second Continue with a required field empty quits as its
// warning says, but over an order through the Quit command's own road: its
// question about running uploads comes first, and a No keeps the program
// and the upload going.
TEST_F(UploadWindowTest, TheProfilesSecondContinueQuitsThroughTheQuitCommand)
{
    Main *main = Main::instance();
    main->show();
    int startupQuits = 0;
    StartupHooks::quit = [&] { ++startupQuits; };
    UploadWindow *window = handOver("Order-profile", linesFor({jpeg("p.jpg")}));
    ASSERT_TRUE(preparedOrStopped(window));
    Profiler *profile = Profiler::instance();
    profile->show();
    profile->ContinueButton()->click();
    ASSERT_TRUE(profile->SecondAttempt);
    EXPECT_EQ(stopQuestions, 0);

    stopAnswer = false;
    profile->ContinueButton()->click();
    EXPECT_EQ(stopQuestions, 1);
    EXPECT_EQ(startupQuits, 0) << "quit without the Quit command's questions";
    EXPECT_TRUE(isOpen(window));
    ASSERT_TRUE(testsupport::queuedDone());
    EXPECT_EQ(programQuits, 0);
    EXPECT_FALSE(profile->isVisible());
    StartupHooks::resetToDefaults();
}

// The upload's worker never outlives its window: the window's end stops it
// (the connection goes) and waits for it.
TEST_F(UploadWindowTest, AWindowThatGoesStopsItsUploadFirst)
{
    UploadWindow *window = handOver("Order-1", linesFor({jpeg("1.jpg")}));
    ASSERT_TRUE(preparedOrStopped(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.accepted().isEmpty(); }, 5000));
    QPointer<CURLUploadThread> worker = window->myCURLuploadThread();
    ASSERT_TRUE(worker->isRunning());

    UploadWindow::EndAllUploads();
    EXPECT_TRUE(UploadWindow::openWindows().isEmpty());
    EXPECT_TRUE(worker.isNull());
    EXPECT_FALSE(GlobalMethods::UploadFolderInUse(folderOf("Order-1")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return silent.accepted()[0]->state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(QFileInfo(QDir(folderOf("Order-1")).filePath(GlobalMethods::kOrderDataFileName)).isFile());
}

// A picture of an upload window in progress with its details shown, for
// looking at the layout under a real display (xvfb-run).
TEST_F(UploadWindowTest, Screenshot)
{
    const QString file = qEnvironmentVariable("LUMBREL_UPLOAD_SCREENSHOT");
    if (file.isEmpty())
        GTEST_SKIP() << "LUMBREL_UPLOAD_SCREENSHOT not set";
    state->GlobalInstructions = QStringLiteral("Please print all on matte paper.");
    OrderLines lines = linesFor({jpeg("sunset.jpg", QSize(150, 100), Qt::darkYellow), jpeg("b.jpg")});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImage thumbnail(150, 100, QImage::Format_RGB32);
    thumbnail.fill(Qt::darkYellow);
    thumbnail.save(&buffer, "JPEG");
    lines[0]->myThumbnail = buffer.data();
    lines[0]->Details = QStringLiteral("Crop to the horizon.");
    UploadWindow *window = handOver("Order-Screenshot", lines);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->uploadstarted(); }, 5000));
    window->currentFileName = QStringLiteral("sunset.jpg");
    window->currentStatus = QStringLiteral("Sending file 1 of 2");
    window->UploadSoFar = window->myUploadSize / 3;
    window->DisclosureTriangle1()->click();
    QTest::qWait(400);
    EXPECT_TRUE(window->grab().save(file));
}

} // namespace
