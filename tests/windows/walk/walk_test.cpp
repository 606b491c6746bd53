// Every window and dialog of the program, opened with the lab's sample price
// list and catalogue (from the local lab) and an order as a customer makes
// it: several images with the chooser's longest services, a greeting card,
// instructions, a ship-to address, a card payment, two uploads of which the
// second waits in the queue, the new-version window with its release notes
// shown. Every visible text of every window is checked (textcheck.h): none
// may be cut, elided, wrapped out of sight or set below the forms' smallest
// size. LUMBREL_WALK_SCREENSHOTS=DIR keeps a picture of every window there.
#include "walkfixture.h"
#include "textcheck.h"

#include <QFileInfo>

namespace {

TEST_F(WindowWalk, EveryTextOfEveryWindowIsShownWhole)
{
    // ---- the main window with its order ----------------------------------------------
    Main *main = openMainWithOrder();
    ASSERT_FALSE(HasFailure());
    MainContainer *panel = MainContainer::Current();
    PopUpContainer *chooser = panel->PopUpContainer1();

    // The panel after each category of the list, with its last size and
    // surface: its longest rows.
    main->setListIndex(0);
    for (int row = 1; row < chooser->CategoryMenu()->count(); ++row) {
        const QString category = chooser->CategoryMenu()->itemText(row);
        chooser->QuantityField()->setText(QStringLiteral("12"));
        chooser->CategoryMenu()->setCurrentIndex(row);
        if (chooser->SizeMenu()->count() > 1)
            chooser->SizeMenu()->setCurrentIndex(chooser->SizeMenu()->count() - 1);
        if (!category.contains(QLatin1String("Cards")) && chooser->SurfaceMenu()->count() > 1)
            chooser->SurfaceMenu()->setCurrentIndex(chooser->SurfaceMenu()->count() - 1);
        walk(main, QStringLiteral("Main-") + QString(category).replace(u' ', u'-'));
    }
    chooser->QuantityField()->setText(QString());

    // The longest services of the list, each for one image; prints for all.
    main->setListIndex(0);
    chooseService("3", "Wallet Prints by Quantity", "Wallets (8 per sheet)", "Lustre");
    if (chooser->FormatMenu()->isVisible())
        choose(chooser->FormatMenu(), "Fit with White Border");
    panel->AcceptButton(0)->click();
    main->setListIndex(1);
    chooseService("1", "Canvas", "11x14", "Satin");
    if (chooser->CanvasMountMenu()->isVisible())
        choose(chooser->CanvasMountMenu(), "Stretcher Bars");
    panel->AcceptButton(0)->click();
    main->setListIndex(2);
    chooseService("12", "Gallery Canvas", "20x30", "Satin");
    panel->AcceptButton(0)->click();
    chooseService("2", "Prints", "4x6", "Glossy");
    panel->AcceptButton(1)->click();
    ASSERT_FALSE(state->GlobalOrder.isEmpty());

    // A greeting card for the last image: its window, a design, a greeting.
    main->setListIndex(3);
    chooseService("12", "Greeting Cards", "5x7 Folded", "Matte Card Stock");
    GreetingCardWindow *card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = GreetingCardWindow::openWindow()) != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->ThumbnailList()->count() > 0; }, 20000));
    card->ThumbnailList()->setCurrentRow(0);
    card->CustomText()->setPlainText(QStringLiteral("Happy birthday, Grandma!\nWith love from all of us."));
    QTest::qWait(200);
    walk(card, "GreetingCardWindow");
    if (card->AcceptButton()->isEnabled())
        card->AcceptButton()->click();

    // Delivery by mail to another address, paid by card.
    choose(panel->ShipMenu(), "Ship by mail");
    if (panel->AddressMenu()->isVisible())
        choose(panel->AddressMenu(), "To another address");
    GlobalMethods::dropShipAddress = QStringLiteral("First Name:  Bea\nLast Name:  Shipley\nAddress:  2 Harbour Road\n");
    ASSERT_TRUE(PaymentChoice::StoreCard(Prefs::root(), {"Visa", "4111111111111111", "12/39", "123"}));
    panel->CheckForLegalOrder();
    panel->UpdatePayCaption();
    main->setListIndex(0);
    walk(main, "Main");

    // ---- the windows of the order ------------------------------------------------------
    SpecialInstructions::ShowFor(0);
    SpecialInstructions *instructions = SpecialInstructions::existing();
    ASSERT_NE(instructions, nullptr);
    instructions->SpecialInstructionsField(0)->setPlainText(QStringLiteral("Crop to the horizon, please."));
    instructions->SpecialInstructionsField(1)->setPlainText(QStringLiteral("All prints with a white border."));
    walk(instructions, "SpecialInstructions");
    // The canvas's record, with its mounting, is the longest of the list.
    SpecialInstructions::ShowFor(1);
    ASSERT_EQ(SpecialInstructions::existing(), instructions);
    ASSERT_GT(instructions->OrderList(0)->count(), 0);
    EXPECT_TRUE(instructions->OrderList(0)->item(0)->text().contains(QStringLiteral("Mounting:")));
    walk(instructions, "SpecialInstructions-canvas");
    SpecialInstructions::ShowFor(0);
    {
        GlobalOrderDeletionCheck question(instructions);
        walk(&question, "GlobalOrderDeletionCheck");
    }
    instructions->close();
    {
        GlobalOrderAdditionChecker question(main);
        walk(&question, "GlobalOrderAdditionChecker");
    }
    CreditCardWindow *payment = CreditCardWindow::ShowPaymentWindow();
    walk(payment, "CreditCardWindow");
    // The card with the longest type the lab lists, its fields filled.
    payment->Termsbutton(0)->click();
    ASSERT_GT(payment->CardTypePopup()->findText(QStringLiteral("American Express")), 0);
    payment->CardTypePopup()->setCurrentIndex(payment->CardTypePopup()->findText(QStringLiteral("American Express")));
    walk(payment, "CreditCardWindow-card");
    payment->close();
    DropShipInfoWindow *shipTo = DropShipInfoWindow::ShowNew();
    ASSERT_NE(shipTo, nullptr);
    // OK with every field empty: each refusal with its reason.
    for (int i = 0; i < DropShipInfoWindow::kFields; ++i)
        shipTo->DropShipField(i)->clear();
    shipTo->PushButton1()->click();
    walk(shipTo, "DropShipInfoWindow-refusals");
    const QStringList address = {"Bea", "Shipley", "Harbour Trading Company", "2 Harbour Road", "Lumbrel Falls",
                                 "CA", "90210"};
    for (int i = 0; i < DropShipInfoWindow::kFields; ++i)
        shipTo->DropShipField(i)->setText(address.at(i));
    walk(shipTo, "DropShipInfoWindow");
    shipTo->close();
    Profiler *profileWindow = Profiler::instance();
    walk(profileWindow, "Profiler");
    {
        // Continue with a malformed e-mail address, then with every required
        // field empty: each refusal with its reason beside its field.
        const QStringList kept = profileFields(profileWindow);
        setProfileFields(profileWindow, kMalformedEmailProfile);
        profileWindow->ContinueButton()->click();
        walk(profileWindow, "Profiler-email-refused");
        setProfileFields(profileWindow, {});
        profileWindow->ContinueButton()->click();
        walk(profileWindow, "Profiler-refusals");
        setProfileFields(profileWindow, kept);
    }
    profileWindow->hide();
    {
        PrefsWindow prefs;
        walk(&prefs, "PrefsWindow");
    }

    // ---- two uploads: the second waits for the first -----------------------------------
    auto upload = [&](const QString &folder, int images) {
        OrderLines lines;
        for (int i = 0; i < images; ++i) {
            auto line = std::make_shared<OrderSummary>();
            line->setFilePath(jpeg(QStringLiteral("%1/%2.jpg").arg(folder).arg(i)));
            line->MyUploadFolderName = QStringLiteral("%1.jpg").arg(i);
            line->myFileSize = quint64(QFileInfo(line->filePath()).size());
            line->OrderForThisFile = prints(i + 1);
            lines.append(line);
        }
        const QString target = QDir(GlobalMethods::WorkingFolder()).filePath(folder);
        EXPECT_TRUE(testsupport::handOverAndWait(lines, target, QStringLiteral("Run sheet of ") + folder));
        return UploadWindow::openWindows().isEmpty() ? nullptr : UploadWindow::openWindows().constLast();
    };
    UploadWindow *first = upload(QStringLiteral("Tessary Photo Lab Order 1"), 3);
    UploadWindow *second = upload(QStringLiteral("Tessary Photo Lab Order 2"), 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->uploadstarted(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->StatusDisplay()->text().contains(u'2'); }, 10000));
    walk(first, "UploadWindow-1");
    walk(second, "UploadWindow-2");
    // Each window's status, progress bars and Pause button stay in sight:
    // no upload window covers another.
    for (UploadWindow *a : {first, second}) {
        for (UploadWindow *b : {first, second}) {
            if (a == b)
                continue;
            for (QWidget *control : std::initializer_list<QWidget *>{a->StatusDisplay(), a->PushButton2()}) {
                const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
                EXPECT_FALSE(b->frameGeometry().intersects(onScreen))
                    << a->windowTitle().toStdString() << " " << control->objectName().toStdString()
                    << " is under " << b->windowTitle().toStdString();
            }
        }
    }
    // Paused, both orders wait in "Temp" for the interrupted-uploads window.
    second->PushButton2()->click();
    first->PushButton2()->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return UploadWindow::openWindows().isEmpty(); }, 20000));

    auto *backBurner = new BackBurner;
    backBurner->setAttribute(Qt::WA_DeleteOnClose);
    backBurner->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return backBurner->QueueListing()->topLevelItemCount() > 0; }, 10000));
    backBurner->QueueListing()->setCurrentItem(backBurner->QueueListing()->topLevelItem(0));
    walk(backBurner, "BackBurner");
    backBurner->close();

    // A card order resumed after the program ended: its window waits for
    // the card's code, then stops without it, each reason shown whole.
    PaymentChoice::ForgetCardCode();
    std::function<void(const QString &)> giveCode;
    UploadWindowHooks::askCardCode = [&](QWidget *, const QString &, std::function<void(const QString &)> done) {
        giveCode = std::move(done);
    };
    ASSERT_TRUE(GlobalMethods::ResumeUpload(
        QDir(GlobalMethods::WorkingFolder()).filePath(QStringLiteral("Tessary Photo Lab Order 1"))));
    ASSERT_FALSE(UploadWindow::openWindows().isEmpty());
    UploadWindow *resumed = UploadWindow::openWindows().constLast();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(giveCode); }, 10000));
    walk(resumed, "UploadWindow-card-code");
    giveCode(QString());
    ASSERT_FALSE(resumed->stopReason().isEmpty());
    walk(resumed, "UploadWindow-no-card-code");
    resumed->close();
    ASSERT_TRUE(QTest::qWaitFor([] { return UploadWindow::openWindows().isEmpty(); }, 10000));
    {
        CrashCatcher prompt(CrashCatcher::MessageFor(GlobalMethods::WorkingFolder()));
        walk(&prompt, "CrashCatcher");
    }

    // ---- the new-version window, release notes shown ----------------------------------
    auto *fetch = newVersionAnnounced(QStringLiteral(
        "Tessary Lumbrel Client 3.9\n- Orders can be resumed after a broken connection.\n"
        "- Greeting cards take a custom greeting.\n- Every text of every window is shown whole."));
    auto *update = new UpdateAlertWindow(fetch);
    update->show();
    update->DisclosureTriangle1()->click();
    walk(update, "UpdateAlertWindow");
    update->close();
    LabModule::setNewVersionAvailable(QString());

    // ---- the auxiliary windows ---------------------------------------------------------
    auto *about = new About;
    walk(about, "About");
    about->close();
    auto *log = new ServerLog;
    walk(log, "ServerLog");
    log->close();
    auto *runSheet = new RunSheetViewer(QStringLiteral("Customer:  Zoë Lindqvist-Hargreaves\nDelivery:  Ship by mail\n"),
                                        true);
    walk(runSheet, "RunSheetViewer");
    runSheet->close();
    auto *help = new Helpviewer(QUrl::fromLocalFile(testsupport::sourceDir() + "/resources/English/readme.html").toString());
    walk(help, "Helpviewer");
    help->close();
    const auto line = GlobalMethods::CollectedOrderData[0];
    auto *inspector = new InspectorWindow(
        MainHooks::InspectorRequest{QFileInfo(line->filePath()).fileName(), line->filePath(), 0, 0, line});
    walk(inspector, "InspectorWindow");
    inspector->close();
    auto *prices = new PriceWindow;
    walk(prices, "PriceWindow");
    prices->close();
    auto *licence = new libcurlLicense;
    walk(licence, "libcurlLicense");
    licence->close();
    auto *notice = new DialogWindow(QStringLiteral("Success"), QStringLiteral("Your order was received by the lab."));
    walk(notice, "DialogWindow");
    notice->close();

    // ---- the start-up's splash screen, its network check left unanswered ----------------
    StartupHooks::checkNetwork = [](QObject *, std::function<void(bool)>) {};
    auto *splash = new splashscreen;
    walk(splash, "splashscreen");
    delete splash;

    // The 24 windows, with the panel after each of the list's categories,
    // and the states that show the longest texts and the refusals.
    EXPECT_EQ(walked.size(), 24 + (chooser->CategoryMenu()->count() - 1) + 6) << walked.join(u' ').toStdString();
}

// The card window with the longest names a customer's images have, one of
// them without a space: each image it uses is named whole in its list, and
// the window keeps the size of its design.
TEST_F(WindowWalk, TheCardWindowNamesItsImagesWholeWhateverTheyAreCalled)
{
    const QStringList names = {"Midsummer Wedding at Harbourside Hall Whole Family Group.jpg",
                               "FamilyReunionAtTheLakeHouse_Summer2026_AllTheCousinsAndAunts.jpg",
                               "Harbour at dawn from the lighthouse, family reunion 2026.jpg", "Card front.jpg"};
    Main *main = openMainWithOrder(names);
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(HasFailure());
    ASSERT_GE(rowOf(names[0]), 0);
    main->setListIndex(rowOf(names[0]));
    chooseService("12", "Greeting Cards", "5x7 Folded", "Matte Card Stock");
    GreetingCardWindow *card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = GreetingCardWindow::openWindow()) != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->ThumbnailList()->count() > 0; }, 20000));
    card->ThumbnailList()->setCurrentRow(0);
    for (const QString &name : {names[1], names[2]})
        card->AddTheImage(GlobalMethods::CollectedOrderData[rowOf(name)]->filePath());
    ASSERT_EQ(card->CardImageList()->count(), 3);
    walk(card, "GreetingCardWindow-long names");
    EXPECT_EQ(card->size(), QSize(GreetingCardWindow::kWidth, GreetingCardWindow::kHeight));
    card->CancelButton()->click();
}

} // namespace
