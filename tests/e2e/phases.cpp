// The customer of the end-to-end test: the whole program started in this
// process (Bootstrap::Start, as the program's entry does), its real windows
// driven through their controls and the event loop. A failure ends the
// process at once with "E2E FAIL: ..." on stderr and exit code 3; the test
// reads what the program left behind.
#include "road.h"

#include "app/app.h"
#include "app/menubars.h"
#include "app/bootstrap/bootstrap.h"
#include "app/core/appstate.h"
#include "app/core/notifications.h"
#include "app/core/notificationtexts.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "app/core/transcript.h"
#include "app/orderentrycontrols.h"
#include "labdata/splashscreen.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "windows/upload/uploadwindow.h"
#include "windows/greetingcard/greetingcardwindow.h"
#include "windows/instructions/specialinstructions.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/cardcache.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/popupcontainer.h"
#include "windows/payment/creditcardwindow.h"
#include "windows/profile/dropshipinfowindow.h"
#include "windows/profile/profiler.h"
#include "app/core/globalmethods.h"
#include "windows/resume/crashcatcher.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace e2e {

namespace {

constexpr int kLong = 180000; // ms: listing 1,000 images, a whole upload
constexpr int kShort = 30000; // ms: a window opening, a fetch from the lab

// Set once at the top of runPhase, before any helper runs; the label falls back to the phase when
// its environment variable is not set.
QString g_roadFolder;
QString g_phase;
QString g_label;
QString g_roadName;
QString g_screenshots;
// Counted up just before use, so the first picture of a process is 01.
int g_shots = 0;
// Points at a local of runPhase. It is null until that file is open, and null again before the
// file is removed after a hand-over, so fail must test it.
QFile *g_transcript = nullptr;

// Being [[noreturn]], it lets callers go on as if their condition held, without a path for the
// other case.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "E2E FAIL (%s, %s): %s\n", qPrintable(g_phase),
                 qPrintable(QDir(g_roadFolder).dirName()), qPrintable(what));
    // What the program told its customer often explains a time-out, so the whole history goes out
    // with the failure.
    for (const Notification &n : Notifications::instance()->history())
        std::fprintf(stderr, "E2E notification: %s: %s\n", qPrintable(n.title), qPrintable(n.message));
    // _Exit below runs no destructors and flushes no streams; whatever is still buffered has to be
    // written by hand first.
    if (g_transcript)
        g_transcript->flush();
    std::fflush(stderr);
    // Leaves without unwinding, so it also works from inside a timer or a nested event loop, where
    // a return would only go back to the program.
    std::_Exit(3);
}

// An ordinary call and not an assert, so the check stays in release builds. The text is built even
// when the condition holds.
void require(bool condition, const QString &what)
{
    if (!condition)
        fail(what);
}

// qWaitFor handles events between its looks at the condition, so the program's timers, threads'
// signals and windows move on meanwhile. Any pointer taken before a wait may be stale after it,
// unless the condition itself vouches for it.
void waitFor(const std::function<bool()> &condition, const QString &what, int timeoutMs = kShort)
{
    require(QTest::qWaitFor(condition, timeoutMs), QStringLiteral("timed out waiting: ") + what);
}

// Saves the window as the customer sees it, when screenshots are asked for.
// The events handled first may end the window (a signal quits the program).
void shot(QWidget *widget, const QString &name)
{
    // A null widget is accepted, so callers may pass a window that may already have gone.
    if (g_screenshots.isEmpty() || !widget)
        return;
    const QPointer<QWidget> window(widget);
    QCoreApplication::processEvents();
    if (!window)
        return;
    // The two-string arg fills %1 and %2 in one pass; the number then takes %3 and the name %4.
    // The third shot, named "profile", ends in "-03-profile.png", so the files sort in the order
    // they were taken.
    const QString file = QStringLiteral("%1/%2-%3-%4.png")
                             .arg(g_screenshots, g_roadName + u'-' + g_phase)
                             .arg(++g_shots, 2, 10, QLatin1Char('0'))
                             .arg(name);
    // A missing picture is only reported; it does not fail the road.
    if (!window->grab().save(file))
        std::fprintf(stderr, "E2E: could not save %s\n", qPrintable(file));
}

// Notes go into the road's folder, where the test looks for them. One that cannot be written ends
// the process, as the test would otherwise wait for it in vain.
void note(const char *file, const QString &text)
{
    require(testsupport::writeFile(QDir(g_roadFolder).filePath(QLatin1String(file)), text.toUtf8()),
            QStringLiteral("cannot write the note ") + QLatin1String(file));
}

// A note of this process's own (noteFile).
void labelledNote(const char *stem, const QString &text)
{
    // Kept in a local because note takes a bare pointer into these bytes.
    const QByteArray name = noteFile(stem, g_label).toUtf8();
    note(name.constData(), text);
}

// Builds the name through noteFile just as labelledNote does, so both sides of an exchange agree
// on it.
bool labelledNoteExists(const char *stem) { return QFileInfo::exists(QDir(g_roadFolder).filePath(noteFile(stem, g_label))); }

// Finds the first visible top-level window of the type, or null. A hidden window does not count,
// so waiting for null is satisfied by a window that hides as well as by one that is deleted.
template <class T>
T *openWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    }
    return nullptr;
}

// A reference to the program's live list, not a snapshot: it must be read again after each step,
// and it is empty once an order has gone to the upload window.
const OrderLineList &lines() { return GlobalMethods::CollectedOrderData; }

// Picks the row of a popup by its text, as the customer does.
void choose(QComboBox *popup, const QString &text)
{
    // findText gives -1 for a missing text, and row 0 is refused too, so a text found only in the
    // first row counts as not offered.
    const int row = popup->findText(text);
    require(row > 0, QStringLiteral("%1 offers no \"%2\"").arg(popup->objectName(), text));
    // setCurrentIndex also works on a disabled popup, which a customer could not use, so the state
    // is checked by hand.
    require(popup->isEnabled(), QStringLiteral("%1 is off").arg(popup->objectName()));
    popup->setCurrentIndex(row);
}

// The service chooser: quantity, category, size, surface.
void chooseService(MainContainer *panel, const QString &quantity, const QString &category, const QString &size,
                   const QString &surface)
{
    // An image must be selected first. The picks go from category to size to surface, and choose
    // does not wait: the rows each one needs must be there as soon as the pick before it returns.
    PopUpContainer *chooser = panel->PopUpContainer1();
    require(chooser->QuantityField()->isEnabled(), "the quantity field is off with an image selected");
    chooser->QuantityField()->setText(quantity);
    choose(chooser->CategoryMenu(), category);
    choose(chooser->SizeMenu(), size);
    choose(chooser->SurfaceMenu(), surface);
}

// The prompt about unfinished uploads is modal: it is answered from a
// timer, which runs inside its event loop. Any other message box is a fault
// of the road.
void answerModalDialogs(bool resume)
{
    // Owned by the application and not by this call, so it keeps watching for dialogs through the
    // whole phase, including during waits.
    auto *timer = new QTimer(qApp);
    // The flag is copied because the timer outlives this function. With no modal window up, both
    // casts give null and the tick does nothing.
    QObject::connect(timer, &QTimer::timeout, [resume] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *prompt = qobject_cast<CrashCatcher *>(modal)) {
            // With resume false the prompt itself is the failure: such a phase begins with nothing
            // unfinished to ask about.
            require(resume, "the prompt about unfinished uploads came at a first start");
            shot(prompt, "unfinished-uploads-prompt");
            prompt->ProceedButton()->click();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            fail(QStringLiteral("a message box: ") + box->text());
        }
    });
    timer->start(50);
}

Main *mainWindowShown()
{
    // Main::existing() is tested before it is used, as it is null until the window has been made.
    // The long limit covers a slow start-up.
    waitFor([] { return Main::existing() && Main::existing()->isVisible(); }, "the main window", kLong);
    return Main::existing();
}

// ---- the first start: profile window, then the main window ------------------

void enterProfile(const Road &road)
{
    // The splash screen is not waited for; it is pictured only if it happens to be visible at this
    // moment.
    if (auto *splash = openWindow<splashscreen>())
        shot(splash, "splash-screen");
    waitFor([] { return Profiler::existing() && Profiler::existing()->isVisible(); }, "the profile window", kLong);
    // Guards the order of a first start: no main window may exist until the profile has been
    // accepted.
    require(!Main::existing(), "the main window opened before the profile");
    Profiler *profile = Profiler::existing();
    // In the order of RequiredField's indexes: values[0] goes to field 0, and the road's mail
    // address to field 7. The loop's 8 must match this array.
    const QString values[] = {"Ada", "Road", "1 Test Lane", "Lumbrel Falls", "LF", "12345", "555-0100", road.email};
    for (int i = 0; i < 8; ++i)
        profile->RequiredField(i)->setText(values[i]);
    profile->CompanyNameField()->setText(road.company);
    profile->KeyBox()->setChecked(true);
    profile->PriceSheetKeyField()->setText(road.priceSheetKey);
    shot(profile, "profile");
    // click() does nothing on a disabled button, so a refused profile shows up as a time-out in
    // the wait below.
    profile->ContinueButton()->click();
    // Waits until the window object is gone and not merely hidden; the profile pointer must not be
    // used after this.
    waitFor([] { return Profiler::existing() == nullptr; }, "the profile to be accepted", kShort);
    // The customer's own price list is the one in use.
    require(CalculateOrder::xmlstring().contains("<price>0.29</price>"), "the price sheet of the key is not in use");
}

// ---- the order ------------------------------------------------------------------------

void listImages(Main *main, const Road &road)
{
    shot(main, "main-window-empty");
    // Must be in place before the click, which asks it for the folder. The path is captured by
    // copy since the hook stays set after this function returns.
    MainHooks::chooseFolder = [folder = road.imageFolder](QWidget *) { return folder; };
    main->FolderSelectButton()->click();
    // Counts every visible file in the folder, so one the program does not list as an image would
    // make the wait below time out.
    const qsizetype expected = QDir(road.imageFolder).entryList(QDir::Files).size();
    // Both halves are needed: the list can reach its full length while the program is still busy
    // with it.
    waitFor([&] { return !main->busy() && lines().size() == expected; }, "the images listed with thumbnails",
            kLong);
    // Checks each line's own data; the check after the loop is about what the first row displays.
    for (qsizetype i = 0; i < lines().size(); ++i)
        require(!lines()[i]->myThumbnail.isEmpty(), QStringLiteral("image %1 has no thumbnail").arg(i));
    require(!main->ThumbnailPicture(0).isNull(), "the first row shows no thumbnail");
}

// This and the next two steps work on fixed rows: 0 for the order for all, 1 for a single print, 2
// for the card and 3 for the instructions. A road therefore needs at least four images.
void orderServices(Main *main, MainContainer *panel)
{
    // For all images.
    main->setListIndex(0);
    chooseService(panel, "1", "Prints", "4x6", "Glossy");
    // Checked by hand because a click on a disabled button would pass silently.
    require(panel->AcceptButton(1)->isEnabled(), "\"Order for All Images\" is off for a complete choice");
    shot(main, "main-window-service-for-all");
    // Accept button 1 places the order for all images, button 0 further down the one for the
    // selected image.
    panel->AcceptButton(1)->click();
    require(AppState::instance()->GlobalOrder.contains("Prints\n4x6\nGlossy"), "the order for all images");

    // For one image.
    main->setListIndex(1);
    // A quantity, size and surface unlike those of the order for all, so the text checked below
    // can come only from this choice.
    chooseService(panel, "2", "Prints", "8x10", "Lustre");
    panel->AcceptButton(0)->click();
    require(lines()[1]->OrderForThisFile.contains("Quantity:  2\nPrints\n8x10\nLustre"), "the order for image 1");
}

void orderGreetingCard(Main *main, MainContainer *panel, const Road &road)
{
    // This thread fetches the card catalogue; no card is chosen until it has finished.
    CardCacheThread *cache = panel->PopUpContainer1()->GreetingCardListandThumbs();
    // A thread that has not begun is not running either, so wasStarted() keeps the wait from
    // ending too early.
    waitFor([cache] { return cache->wasStarted() && !cache->isRunning(); }, "the card catalogue", kLong);
    main->setListIndex(2);
    chooseService(panel, "12", "Greeting Cards", "5x7 Folded", "Matte Card Stock");
    // No button is pressed for this window: the choice of a greeting-card service brings it up.
    waitFor([] { return GreetingCardWindow::openWindow() != nullptr; }, "the greeting-card window");
    GreetingCardWindow *card = GreetingCardWindow::openWindow();
    // A stopped timer alone could mean an empty listing, hence the count as well; row 0 is
    // selected next and must exist.
    waitFor([card] { return !card->ListingTimer()->isActive() && card->ThumbnailList()->count() > 0; },
            "the card designs");
    card->ThumbnailList()->setCurrentRow(0);
    // Selecting a design starts its decoding. Accept is pressed only once that is over and the
    // button is on, as an earlier click would be lost.
    waitFor([card] { return !card->decoding() && card->AcceptButton()->isEnabled(); }, "the design's preview");
    card->CustomText()->setPlainText(road.greeting);
    shot(card, "greeting-card");
    card->AcceptButton()->click();
    waitFor([] { return GreetingCardWindow::openWindow() == nullptr; }, "the card window to close");
    // Looked up again by index, since the card window is closed and only the order line keeps its
    // result.
    require(lines()[2]->CustomTypesetting.contains(road.greeting), "the custom greeting");
    require(lines()[2]->OrderForThisFile.contains("Greeting Cards\n5x7 Folded"), "the card order");
}

void enterInstructions(Main *main, MainContainer *panel, const Road &road)
{
    main->setListIndex(3);
    panel->SpecialInstructionsButton()->click();
    waitFor([] { return SpecialInstructions::existing() && SpecialInstructions::existing()->isVisible(); },
            "the special-instructions window");
    SpecialInstructions *window = SpecialInstructions::existing();
    // The window must have opened on the row selected above, or the text would go to another
    // image.
    require(window->fileIndex() == 3, "the instructions window shows another image");
    // Field 0 belongs to the selected image, field 1 to the whole order; the two checks at the end
    // look for them in the line and in AppState.
    window->SpecialInstructionsField(0)->setPlainText(road.instructionsThisImage);
    window->SpecialInstructionsField(1)->setPlainText(road.instructionsAllImages);
    shot(window, "special-instructions");
    window->PushButton1()->click();
    waitFor([] { return SpecialInstructions::existing() == nullptr; }, "the instructions window to close");
    require(lines()[3]->Details.contains(road.instructionsThisImage), "the image's instructions");
    require(AppState::instance()->GlobalInstructions.contains(road.instructionsAllImages),
            "the instructions for all images");
}

void enterShipTo(MainContainer *panel)
{
    // The way of shipping is set before the address, whose choice opens the dialog. choose has to
    // return before the wait can begin.
    choose(panel->ShipMenu(), "Ship by mail");
    choose(panel->AddressMenu(), "To another address");
    waitFor([] { return openWindow<DropShipInfoWindow>() != nullptr; }, "the ship-to dialog");
    DropShipInfoWindow *dialog = openWindow<DropShipInfoWindow>();
    // Read by field index up to kFields, so a field added to the dialog needs a value here too.
    const char *values[] = {"Bea", "Ship", "Harbour Office", "2 Harbour Road", "Portsmouth", "PS", "54321"};
    for (int i = 0; i < DropShipInfoWindow::kFields; ++i)
        dialog->DropShipField(i)->setText(QLatin1String(values[i]));
    shot(dialog, "ship-to");
    dialog->PushButton1()->click();
    waitFor([] { return openWindow<DropShipInfoWindow>() == nullptr; }, "the ship-to dialog to close");
    require(GlobalMethods::dropShipAddress.contains("2 Harbour Road"), "the ship-to address");
}

void enterPayment(MainContainer *panel, const Road &road)
{
    require(panel->PayButton()->isEnabled(), "the Payment button is off");
    panel->PayButton()->click();
    waitFor([] { return CreditCardWindow::existing() && CreditCardWindow::existing()->isVisible(); },
            "the payment window");
    CreditCardWindow *payment = CreditCardWindow::existing();
    // Terms button 0 goes with payment by card, button 1 with the other terms, for which no card
    // field is filled in.
    if (road.card) {
        payment->Termsbutton(0)->click();
        choose(payment->CardTypePopup(), road.cardType);
        payment->CardNumberField()->setText(road.cardNumber);
        payment->ExpirationField()->setText(road.cardExpiry);
        payment->VCodeField()->setText(road.cardCode);
    } else {
        payment->Termsbutton(1)->click();
    }
    payment->CheckBox1()->setChecked(false);
    shot(payment, "payment");
    payment->PushButton1()->click();
    // Either ending counts, a deleted window or a hidden one; the null test comes first to protect
    // the call after it.
    waitFor([] { return CreditCardWindow::existing() == nullptr || !CreditCardWindow::existing()->isVisible(); },
            "the payment window to close");
}

void upload(Main *main, MainContainer *panel, const Road &road)
{
    // Set before the upload begins, so that the choice is in force when it ends.
    panel->AutoQuitButton()->setChecked(road.quitWhenDone);
    waitFor([panel] { return panel->UploadButton()->isEnabled(); }, "the Upload button", kLong);
    shot(main, "main-window-ready");
    panel->UploadButton()->click();
    waitFor([] { return UploadWindow::openWindows().size() == 1; }, "the upload window");
    UploadWindow *window = UploadWindow::openWindows().constFirst();
    // Both notes are taken right after the window appears, because the waits further down may see
    // it finish and close. Only the last part of the path is noted: a working folder "/a/b/c"
    // gives "c".
    note(kRunSheetFile, window->myOrder());
    note(kOrderFolderFile, QFileInfo(window->myWorkingFolder()).fileName());
    // The order now belongs to the upload window alone, and the main window's list must be empty.
    require(lines().isEmpty(), "the main window kept the order it handed over");
    // A quick upload may be over before it is seen to start. The membership test comes first, so a
    // window that has gone is not asked.
    waitFor([window] { return !UploadWindow::openWindows().contains(window) || window->uploadstarted(); },
            "the upload to start");
    const QPointer<UploadWindow> open(window);
    if (UploadWindow::openWindows().contains(window)) {
        // A short time for progress to show in the picture. The window may close during it; the
        // QPointer is then null and shot returns at once.
        QTest::qWait(300);
        shot(open, "upload-window");
    }
}

// Presses Pause in the upload window once the test asks for it
// (kPauseFile); whether it was pressed, as the upload goes on.
std::shared_ptr<bool> pauseWhenAsked()
{
    // Shared between the timer's handler and the caller, since this function returns long before
    // the button is pressed.
    auto paused = std::make_shared<bool>(false);
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, paused] {
        if (!QFileInfo::exists(QDir(g_roadFolder).filePath(QLatin1String(kPauseFile))))
            return;
        // The file stays where it is, so the timer stops before the press to make it happen only
        // once.
        timer->stop();
        require(UploadWindow::openWindows().size() == 1, "no upload window to pause");
        QPushButton *pause = UploadWindow::openWindows().constFirst()->PushButton2();
        require(pause->isEnabled(), "the upload window's Pause is off");
        pause->click();
        *paused = true;
    });
    // A short interval, so that the press comes soon after the request, while the upload still has
    // work left.
    timer->start(20);
    return paused;
}

// The steps build on each other: the rows must be listed before services are ordered, and the
// upload empties the list that the earlier checks read.
void orderPhase(const Road &road)
{
    enterProfile(road);
    Main *main = mainWindowShown();
    MainContainer *panel = MainContainer::Current();
    require(panel != nullptr, "the main window holds no order-entry panel");
    listImages(main, road);
    orderServices(main, panel);
    orderGreetingCard(main, panel, road);
    enterInstructions(main, panel, road);
    enterShipTo(panel);
    enterPayment(panel, road);
    // The preference has to be set before the upload starts; an empty page in the road leaves it
    // as it is.
    if (!road.ipAddressPage.isEmpty())
        Prefs::setValue(PrefKeys::IPaddressURL, road.ipAddressPage);
    upload(main, panel, road);
    // Armed only after upload has returned, so a request made earlier is met at the first tick.
    const std::shared_ptr<bool> paused = pauseWhenAsked();
    // Until the last upload window has closed; the program then quits by
    // itself when the customer asked it to, or the test ends it.
    waitFor([] { return UploadWindow::openWindows().isEmpty(); }, "the upload and the mail", 10 * 60000);
    // Without a pause nothing is closed here: the event loop in runPhase runs on until the program
    // quits or is ended.
    if (!*paused)
        return;
    // The window closed for the pause, and says so.
    const QList<Notification> notices = Notifications::instance()->history();
    // constLast() needs a list that is not empty, so that is tested first. The pause must be the
    // latest notice, not just one of several.
    require(!notices.isEmpty() && notices.constLast().title == GlobalMethods::kGrowlPaused()
                && notices.constLast().message == UploadWindow::kGrowlPauseMessage(),
            "the upload window closed without the notice of a pause");
    main->close();
}

// ---- a later start: the unfinished order is sent ---------------------------------

void resumePhase()
{
    // Also the phase taken for a name that matches none of the others in runPhase.
    Main *main = mainWindowShown();
    waitFor([] { return UploadWindow::openWindows().size() == 1; }, "the resumed upload's window", kLong);
    UploadWindow *window = UploadWindow::openWindows().constFirst();
    // Tells a continued order from one newly made, which would also open exactly one window.
    require(window->order().resumed, "the upload window holds a new order, not the unfinished one");
    shot(window, "upload-window-resumed");
    // Asks the program's list of windows and not the pointer above, which is stale once the window
    // has closed.
    waitFor([] { return UploadWindow::openWindows().isEmpty(); }, "the resumed upload and the mail", 10 * 60000);
    // The customer closes the main window: the program ends.
    shot(main, "main-window-after-resume");
    main->close();
}

// ---- a later start with nothing left to send -------------------------------------

void restartPhase()
{
    Main *main = mainWindowShown();
    // Hidden and system entries count as leftovers too. A working folder that does not exist lists
    // nothing and so passes as empty.
    waitFor([] {
        const QDir working(GlobalMethods::WorkingFolder());
        return UploadWindow::openWindows().isEmpty()
               && working.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
    }, "an empty working folder", kLong);
    // A moment for anything that would still start.
    QTest::qWait(2000);
    require(UploadWindow::openWindows().isEmpty(), "an upload window opened after the working folder was empty");
    shot(main, "main-window-after-restart");
    main->close();
}

// ---- a later start that stops at the payment window -----------------------------

void cardWindowPhase()
{
    // Only the wait matters here; the window itself is not used.
    mainWindowShown();
    waitFor([] { return CreditCardWindow::existing() && CreditCardWindow::existing()->isVisible(); },
            "the payment window asking for the card's code", kLong);
    // The upload window must be open beside the payment window, as it holds the order the code is
    // for.
    require(UploadWindow::openWindows().size() == 1, "no upload window waits for the card's code");
    shot(CreditCardWindow::existing(), "payment-window-for-the-code");
    // Written last, so its presence tells the test that all the checks above have passed. Nothing
    // is closed; the process stays up with both windows.
    note(kCardWindowFile, QStringLiteral("open"));
}

// ---- a copy of the program that later starts hand over to -------------------------

// The list once settled: its upload names in order, then whether the main
// window is shown or minimized.
QString settledList(Main *main)
{
    // Names "b" and "a" in a window that is not minimized give "a\nb\nshown". Sorting makes the
    // text independent of the order in which the folders were listed.
    QStringList names;
    for (const auto &line : lines())
        names << line->MyUploadFolderName;
    names.sort();
    return names.join(u'\n') + u'\n' + QLatin1String(main->isMinimized() ? "minimized" : "shown");
}

void hostPhase(const Road &road)
{
    // Which window comes first depends on whether a profile is already there, so both are accepted
    // and the branch below sorts them out.
    waitFor([] {
        return (Profiler::existing() && Profiler::existing()->isVisible()) || (Main::existing() && Main::existing()->isVisible());
    }, "the first window", kLong);
    if (Profiler::existing() && Profiler::existing()->isVisible()) {
        // An exchange with the test: it learns that the profile is open, can start other copies
        // meanwhile, and then gives the go-ahead.
        labelledNote(kProfileOpenNote, QStringLiteral("open"));
        waitFor([] { return labelledNoteExists(kProfileGoNote); }, "the test's go-ahead for the profile", kLong);
        require(!Main::existing(), "the main window opened while the profile window was up");
        // Written before the profile is filled in, so it records what was waiting while no main
        // window existed.
        labelledNote(kWaitingNote, AppState::instance()->droppedFolderitem);
        enterProfile(road);
    }
    Main *main = mainWindowShown();
    // Comes only after the main window is visible; the process id lets the test single out this
    // copy.
    labelledNote(kReadyNote, QString::number(QCoreApplication::applicationPid()));
    // hostPhase returns after starting this timer, and the phase lives on in it until the process
    // ends.
    auto *timer = new QTimer(qApp);
    // The last written text and the minimized flag live in the handler itself and last from tick
    // to tick, hence mutable.
    QObject::connect(timer, &QTimer::timeout, [main, written = QString(), minimized = false]() mutable {
        // The flag makes this happen once, though the test's note stays in the folder.
        if (!minimized && labelledNoteExists(kMinimizeNote)) {
            minimized = true;
            main->showMinimized();
            labelledNote(kMinimizedNote, QStringLiteral("minimized"));
        }
        // A list still being filled is not reported, so the test does not take a partial one for
        // the result.
        if (main->busy() || lines().isEmpty())
            return;
        const QString list = settledList(main);
        // Written only on a change. The window's state is part of the text, so a restored window
        // alone also leads to a new note.
        if (list != written) {
            written = list;
            labelledNote(kListedNote, list);
        }
    });
    timer->start(50);
}

} // namespace

// Returns 0 for a start that was handed over, 3 for a failure, and otherwise the event loop's own
// code. argc comes by reference because Qt's application object needs it to stay valid for its
// whole life.
int runPhase(int &argc, char **argv, const QString &phase)
{
    g_phase = phase;
    g_label = qEnvironmentVariable(kLabelVariable, phase);
    g_roadFolder = qEnvironmentVariable(kRoadVariable);
    g_screenshots = qEnvironmentVariable(kScreenshotsVariable);
    const Road road = Road::fromJson(
        QJsonDocument::fromJson(testsupport::readFile(QDir(g_roadFolder).filePath(kRoadFile))).object());
    g_roadName = road.name;
    if (road.name.isEmpty()) {
        // Reported directly, as neither the application object nor the transcript exists yet; the
        // code is the same 3 that fail uses.
        std::fprintf(stderr, "E2E FAIL: no road in %s\n", qPrintable(g_roadFolder));
        return 3;
    }

    // As the program's entry: the application object, then the start-up.
    App app(argc, argv);
    QCoreApplication::setApplicationName(ProgramInfo::name());
    QCoreApplication::setOrganizationName(QString());
    ProgramInfo::setResourcesFolder(testsupport::resourcesDir());
    MenuHandlers::QuitOnSignals(&app);

    // The transcript as it grows, so a process that is killed leaves it too.
    QFile transcript(QDir(g_roadFolder).filePath(QLatin1String(kTranscriptPrefix) + g_label + ".txt"));
    // Truncated, so a repeated run with the same label does not mix with the last one's text.
    if (!transcript.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 3;
    g_transcript = &transcript;
    // Connected before the start-up so that its lines are kept too. Each piece is flushed at once,
    // as a killed process would lose what is buffered.
    QObject::connect(Transcript::instance(), &Transcript::appended, [&transcript](const QString &text) {
        transcript.write(text.toUtf8());
        transcript.flush();
    });

    // The second start's documents: the arguments after the phase.
    QStringList documents;
    if (phase == QLatin1String(kSecondPhase)) {
        // argv[1] and argv[2] are the phase switch and its name, so the documents begin at 3:
        // "--e2e-phase PHASE a b" gives "a" and "b".
        for (int i = 3; i < argc; ++i)
            documents << QString::fromLocal8Bit(argv[i]);
    }
    const Bootstrap::Outcome start = Bootstrap::Start(app, documents);
    if (!start.error.isEmpty()) {
        std::fprintf(stderr, "E2E FAIL: the start-up: %s\n", qPrintable(start.error));
        return 3;
    }
    if (start.handedOver) {
        // This start ran nothing of its own.
        g_transcript = nullptr;
        // The pointer is cleared before the file goes, so nothing later can flush it.
        transcript.remove();
        labelledNote(kHandedOverNote, QStringLiteral("handed over"));
        return 0;
    }
    // Reaching this point means this process became a running copy itself, which the second phase
    // must not do.
    if (phase == QLatin1String(kSecondPhase))
        fail("the second start was not handed over to the running copy");
    // Only the order and host phases count as first starts; in the others the prompt about
    // unfinished uploads is accepted.
    answerModalDialogs(phase != QLatin1String(kOrderPhase) && phase != QLatin1String(kHostPhase));
    // Runs once exec() has begun, so the phase works inside the live event loop. Capturing by
    // reference is sound because exec() keeps this scope alive.
    QTimer::singleShot(0, &app, [&] {
        if (phase == QLatin1String(kOrderPhase))
            orderPhase(road);
        else if (phase == QLatin1String(kHostPhase))
            hostPhase(road);
        else if (phase == QLatin1String(kRestartPhase))
            restartPhase();
        else if (phase == QLatin1String(kCardWindowPhase))
            cardWindowPhase();
        else
            resumePhase();
    });
    const int code = app.exec();
    // An error the customer was shown fails the road even if the program then quit normally with
    // code 0.
    for (const Notification &n : Notifications::instance()->history()) {
        if (n.title == QLatin1String("Error"))
            fail(QStringLiteral("an error notification: ") + n.message);
    }
    return code;
}

} // namespace e2e
