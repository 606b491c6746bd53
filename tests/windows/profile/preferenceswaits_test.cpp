// The saves of the preferences that a window waits for (the profile's
// Continue, a payment choice kept for future sessions, the quit) are written
// on a worker: the GUI thread syncs nothing, the window waits live, the keys
// do not let it go before the file holds its values, and a failed write is
// told with the window kept. Every sync is counted by the thread that made
// it (diskwaits.h).
#include "profilefixture.h"

#include "app/core/customerprofile.h"
#include "app/core/paymentchoice.h"
#include "diskwaits.h"
#include "windows/payment/creditcardwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <functional>
#include <optional>

namespace {

constexpr int kHangGuardMs = 60000;

class PreferencesWaits : public ProfileFixture {
protected:
    void SetUp() override
    {
        ProfileFixture::SetUp();
        PaymentChoice::ForgetCardCode();
        // A run that has its preferences file: the payment and the quit
        // write only where it exists.
        ASSERT_TRUE(state->SavePreferences());
    }
    void TearDown() override
    {
        delete CreditCardWindow::existing();
        ProfileFixture::TearDown();
        PaymentChoice::ForgetCardCode();
    }

    // Return and Escape as the customer types them, to the control that has
    // the focus (else the window).
    static void pressReturnAndEscape(QWidget *window)
    {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QWidget *target = window->focusWidget() && window->focusWidget()->isEnabled() ? window->focusWidget()
                                                                                            : window;
            QTest::keyClick(target, key);
        }
    }

    // The payment window with COD and "Remember for Future Sessions."
    // chosen; the box's own write is waited for.
    CreditCardWindow *paymentWithCodKept()
    {
        CreditCardWindow *payment = CreditCardWindow::ShowPaymentWindow();
        payment->Termsbutton(1)->click();
        if (!payment->CheckBox1()->isChecked())
            payment->CheckBox1()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Prefs::value(fileOnDisk()->root(), PrefKeys::SavePayInfoToProfile); },
                                    kHangGuardMs));
        return payment;
    }
};

// Each road that waits for its save: what it holds while it waits, what
// the file holds once it went on, and, on a disk that takes nothing, the
// customer told (the message names the file) with the window kept and the
// file as it was.
TEST_F(PreferencesWaits, EachSaveIsWrittenOffTheGuiThreadAndTheWindowActsOnItsAnswer)
{
    struct Road {
        const char *what;
        // Opens the window that is to wait, ready for its save.
        std::function<QWidget *()> open;
        // Asks for the save as the customer does.
        std::function<void(QWidget *)> ask;
        // What the window shows while it waits.
        std::function<bool(QWidget *)> waits;
        // The road went on (the window let go).
        std::function<bool()> wentOn;
        // The file holds the road's values.
        std::function<bool(plistDict *)> holds;
        QString failure; // the message's beginning when the file takes nothing
    };
    const Road roads[] = {
        {"profile",
         [&]() -> QWidget * {
             Profiler *window = filledWindow();
             window->RequiredField(0)->setText(QStringLiteral("Annelise-Marguerite"));
             return window;
         },
         [](QWidget *window) { static_cast<Profiler *>(window)->ContinueButton()->click(); },
         [](QWidget *w) {
             auto *window = static_cast<Profiler *>(w);
             return window->busy() && window->ContinueButton()->text() == Profiler::kSaving()
                    && !window->ContinueButton()->isEnabled();
         },
         [&] { return mainShown == 1 && !Profiler::existing(); },
         [](plistDict *file) { return CustomerProfile::Read(file)[CustomerProfile::FirstName] == "Annelise-Marguerite"; },
         QStringLiteral("Your profile could not be saved (")},
        {"payment kept",
         [&]() -> QWidget * { return paymentWithCodKept(); },
         [](QWidget *window) { static_cast<CreditCardWindow *>(window)->PushButton1()->click(); },
         [](QWidget *w) {
             auto *window = static_cast<CreditCardWindow *>(w);
             return !window->PushButton1()->isEnabled() && !window->PushButton2()->isEnabled()
                    && window->StaticText4()->text() == CreditCardWindow::kKeepingChoice();
         },
         [] { return !CreditCardWindow::existing(); },
         [](plistDict *file) {
             const PaymentChoice::Stored stored = PaymentChoice::Read(file);
             return stored.codStored && stored.cod && Prefs::value(file, PrefKeys::SavePayInfoToProfile);
         },
         QStringLiteral("Your payment choice could not be kept for future sessions: ")},
        {"quit",
         [&]() -> QWidget * {
             Main *window = Main::instance();
             window->show();
             return window;
         },
         [](QWidget *window) {
             Prefs::setValue(PrefKeys::AllowSimultaneous, true);
             EXPECT_FALSE(window->close()) << "the close did not wait for the preferences";
         },
         [](QWidget *w) {
             auto *window = static_cast<Main *>(w);
             return window->busy() && window->UploadUnderWay() == Main::kSavingPreferences();
         },
         [&] { return quits == 1; },
         [](plistDict *file) { return Prefs::value(file, PrefKeys::AllowSimultaneous); },
         QStringLiteral("Your preferences could not be saved (")},
    };
    for (const Road &road : roads) {
        for (const bool diskFull : {true, false}) {
            SCOPED_TRACE(std::string(road.what) + (diskFull ? ", disk full" : ""));
            mainShown = 0;
            quits = 0;
            Notifications::instance()->clearHistory();
            QPointer<QWidget> window = road.open();
            ASSERT_TRUE(window);
            const bool visibleBefore = window->isVisible();
            const QByteArray before = testsupport::readFile(prefsFile());
            std::optional<testsupport::FileSizeLimit> full;
            if (diskFull)
                full.emplace(0);

            DiskWaits::start();
            road.ask(window);
            ASSERT_TRUE(window);
            // Not before the file holds the values: the keys change nothing.
            EXPECT_FALSE(road.wentOn()) << "went on before its preferences were written";
            pressReturnAndEscape(window);
            EXPECT_FALSE(road.wentOn()) << "the keys let the window go before its preferences were written";
            ASSERT_TRUE(window);
            EXPECT_TRUE(road.waits(window)) << "the window does not show that it waits";

            if (diskFull) {
                const auto told = [&] {
                    for (const Notification &n : notifications()) {
                        if (n.message.startsWith(road.failure))
                            return true;
                    }
                    return false;
                };
                ASSERT_TRUE(QTest::qWaitFor(told, kHangGuardMs)) << messages().join('\n').toStdString();
                const QStringList shown = messages().filter(road.failure);
                ASSERT_EQ(shown.size(), 1) << messages().join('\n').toStdString();
                EXPECT_TRUE(shown[0].contains(prefsFile())) << shown[0].toStdString();
                EXPECT_FALSE(road.wentOn());
                ASSERT_TRUE(window);
                EXPECT_EQ(window->isVisible(), visibleBefore);
                EXPECT_FALSE(road.waits(window)) << "still waiting after the answer";
                EXPECT_EQ(testsupport::readFile(prefsFile()), before);
            } else {
                ASSERT_TRUE(QTest::qWaitFor(road.wentOn, kHangGuardMs));
                EXPECT_TRUE(road.holds(fileOnDisk()->root()));
                EXPECT_GE(DiskWaits::elsewhere().syncs, 1) << "the preferences were not synced";
            }
            EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "the preferences were synced on the GUI thread";
            full.reset();
            // The next case starts from no window of this one.
            delete CreditCardWindow::existing();
            delete Profiler::existing();
            delete Main::existing();
        }
    }
}

// A payment choice kept, the profile saved and the quit asked for while
// each earlier save is under way: each waits its turn, and the file ends
// with every one's values, the last save's copy taken after the earlier
// answers stored theirs.
TEST_F(PreferencesWaits, SavesInFlightTogetherKeepEveryonesValuesInTheOrderAsked)
{
    Main *main = Main::instance();
    main->show();
    Profiler *profile = filledWindow();
    profile->RequiredField(0)->setText(QStringLiteral("Annelise-Marguerite"));
    CreditCardWindow *payment = CreditCardWindow::ShowPaymentWindow();
    payment->Termsbutton(1)->click();

    DiskWaits::start();
    ASSERT_FALSE(payment->CheckBox1()->isChecked());
    payment->CheckBox1()->click();
    payment->PushButton1()->click();
    profile->ContinueButton()->click();
    Prefs::setValue(PrefKeys::AllowSimultaneous, true);
    EXPECT_FALSE(main->close());
    // None has answered yet: each window waits for its own.
    EXPECT_EQ(CreditCardWindow::existing(), payment);
    EXPECT_EQ(Profiler::existing(), profile);
    EXPECT_EQ(quits, 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, kHangGuardMs));
    EXPECT_EQ(CreditCardWindow::existing(), nullptr);
    EXPECT_EQ(Profiler::existing(), nullptr);
    EXPECT_EQ(mainShown, 1);
    for (const QString &failure : {Profiler::kProfileNotSaved().section(u'(', 0, 0), Main::kPreferencesNotSaved().section(u'(', 0, 0),
                                   CreditCardWindow::kChoiceNotKept().section(u':', 0, 0)})
        EXPECT_TRUE(messages().filter(failure).isEmpty()) << messages().join('\n').toStdString();

    const auto file = fileOnDisk();
    EXPECT_EQ(CustomerProfile::Read(file->root())[CustomerProfile::FirstName], "Annelise-Marguerite");
    const PaymentChoice::Stored stored = PaymentChoice::Read(file->root());
    EXPECT_TRUE(stored.codStored && stored.cod) << "the payment kept was lost";
    EXPECT_TRUE(Prefs::value(file->root(), PrefKeys::SavePayInfoToProfile));
    EXPECT_TRUE(Prefs::value(file->root(), PrefKeys::AllowSimultaneous)) << "the quit's values were lost";
    EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0) << "the preferences were synced on the GUI thread";
    EXPECT_GE(DiskWaits::elsewhere().syncs, 4) << "not every save was written";
}

// While the quit waits for its save, no control of the main window opens a
// window, starts an order or changes the preferences: each one tried (its
// button, its menu item, its shortcut, a drop onto the list) does nothing,
// and the file ends with what the quit was asked with. A save that fails
// gives the controls back with the window.
TEST_F(PreferencesWaits, TheQuitsWaitTakesEveryControlOfTheMainWindow)
{
    QStringList opened;
    QList<QPointer<QWidget>> made;
    const auto window = [&](const char *what) -> QWidget * {
        opened << QString::fromLatin1(what);
        made << new QWidget;
        return made.constLast();
    };
    MainHooks::chooseFile = [&](QWidget *) { return opened << "file", QString(); };
    MainHooks::chooseFolder = [&](QWidget *) { return opened << "folder", QString(); };
    MainHooks::chooseSavedOrder = [&](QWidget *) { return opened << "saved order", QString(); };
    MainHooks::askResumePartial = [&](QWidget *) { return opened << "resume", false; };
    MainHooks::showProfileWindow = [&] { opened << "profile"; };
    MainHooks::newRunSheetViewer = [&](const QString &, bool) { return window("summary"); };
    MainHooks::newServerLog = [&] { return window("server log"); };
    MainHooks::newBackBurner = [&] { return window("incomplete uploads"); };
    OrderEntryHooks::showPaymentWindow = [&] { opened << "payment"; };
    OrderEntryHooks::showSpecialInstructions = [&](qint64) { opened << "instructions"; };
    OrderEntryHooks::showDropShipWindow = [&] { opened << "ship-to"; };

    const auto panel = [](Main *main) { return static_cast<MainContainer *>(main->MainContainer1()); };
    const auto item = [](const char *name) { return MenuBar1::instance()->item(QLatin1String(name)); };
    struct Control {
        const char *what;
        std::function<void(Main *)> tryIt;
        // The control is offered (enabled) as the customer sees it.
        std::function<bool(Main *)> offered;
    };
    std::vector<Control> controls = {
        {"Payment", [&](Main *m) { QTest::mouseClick(panel(m)->PayButton(), Qt::LeftButton); },
         [&](Main *m) { return panel(m)->PayButton()->isEnabled(); }},
        {"upload in line", [&](Main *m) { QTest::mouseClick(panel(m)->QueueButton(0), Qt::LeftButton); },
         [&](Main *m) { return panel(m)->QueueButton(0)->isEnabled(); }},
        {"Ctrl+O", [](Main *m) { QTest::keyClick(m, Qt::Key_O, Qt::ControlModifier); }, nullptr},
        {"Ctrl+B", [](Main *m) { QTest::keyClick(m, Qt::Key_B, Qt::ControlModifier); }, nullptr},
        {"Ctrl+I", [](Main *m) { QTest::keyClick(m, Qt::Key_I, Qt::ControlModifier); }, nullptr},
        {"drop", [&](Main *m) { m->Event_DropObject(GlobalMethods::WorkingFolder()); }, nullptr},
    };
    for (const char *name : {"FileOpen", "FileSelectFolder", "FileImportOrder", "EditUserProfile",
                             "EditResumePartial", "WindowIncompleteOrders", "WindowOrderSummary", "UploadLogger",
                             "PriceViewer", "HelpCheckForUpdate", "InstructionManual", "PrefsLink",
                             "AppleAboutLumbrel"})
        controls.push_back({name, [item, name](Main *) { item(name)->trigger(); },
                            [item, name](Main *) { return item(name)->isEnabled(); }});

    for (const bool diskFull : {false, true}) {
        SCOPED_TRACE(diskFull ? "disk full" : "written");
        quits = 0;
        Notifications::instance()->clearHistory();
        Main *main = Main::instance();
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        // A working folder with an unfinished order: its menu items are on.
        ASSERT_TRUE(QDir().mkpath(GlobalMethods::WorkingFolder() + QStringLiteral("/unfinished")));
        MenuBar1::instance()->refresh(main);
        QTest::mouseClick(panel(main)->QueueButton(1), Qt::LeftButton);
        ASSERT_TRUE(Prefs::value(PrefKeys::AllowSimultaneous));
        for (const Control &control : controls)
            ASSERT_TRUE(!control.offered || control.offered(main)) << control.what << " is not offered before the quit";
        const QList<QWidget *> windowsBefore = QApplication::topLevelWidgets();
        std::optional<testsupport::FileSizeLimit> full;
        if (diskFull)
            full.emplace(0);

        opened.clear();
        EXPECT_FALSE(main->close()) << "the close did not wait for the preferences";
        ASSERT_EQ(main->UploadUnderWay(), Main::kSavingPreferences());
        // No event loop runs from the close to the last control: the save's
        // answer cannot come in between.
        for (const Control &control : controls) {
            SCOPED_TRACE(control.what);
            if (control.offered)
                EXPECT_FALSE(control.offered(main)) << "offered while the quit waits";
            control.tryIt(main);
            EXPECT_TRUE(opened.isEmpty()) << opened.join(u", ").toStdString();
            opened.clear();
        }
        EXPECT_EQ(QApplication::topLevelWidgets(), windowsBefore) << "a window opened while the quit waits";
        EXPECT_TRUE(Prefs::value(PrefKeys::AllowSimultaneous)) << "the preferences changed while the quit waits";

        if (!diskFull) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, kHangGuardMs));
            EXPECT_TRUE(Prefs::value(fileOnDisk()->root(), PrefKeys::AllowSimultaneous));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return main->UploadUnderWay().isEmpty(); }, kHangGuardMs));
            EXPECT_EQ(quits, 0);
            // The window stays, its controls given back.
            for (const Control &control : controls) {
                SCOPED_TRACE(control.what);
                if (control.offered)
                    EXPECT_TRUE(control.offered(main)) << "not given back after the failed save";
            }
        }
        full.reset();
        delete Main::existing();
        qDeleteAll(made);
        made.clear();
    }
}

} // namespace
