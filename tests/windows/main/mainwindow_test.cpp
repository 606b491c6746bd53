// The main window's form, its life from opening to closing, and its menus'
// enabling.
#include "mainfixture.h"

#include "app/buttons.h"
#include "app/core/apphooks.h"
#include "app/core/notificationtexts.h"
#include "app/labels.h"
#include "app/menubars.h"
#include "app/orderentrycontrols.h"
#include "app/pictures.h"
#include "app/windowhooks.h"
#include "labdata/startuphooks.h"
#include "order/orderhooks.h"
#include "windows/main/listtimer.h"
#include "windows/main/maincontainerkind.h"
#include "windows/main/thumbnailholder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>

namespace {

using MainForm = MainFixture;
using MainLifecycle = MainFixture;

// The rectangle is x, y, width and height in the central widget's coordinates; the name is the
// control's object name.
struct Placement {
    const char *name;
    QRect rect;
};

TEST_F(MainForm, ControlsSitWhereTheLayoutPutsThem)
{
    Main *window = Main::instance();
    const Placement table[] = {
        {"Thumbnailviewer", {288, 8, 150, 150}},     {"FileSelectButton", {11, 495, 109, 22}},
        {"FolderSelectButton", {139, 495, 109, 22}}, {"PathWindow", {11, 282, 237, 56}},
        {"EraseButton", {11, 537, 109, 22}},         {"StaticText2", {11, 9, 210, 20}},
        {"ListText", {11, 382, 237, 101}},           {"DeleteButton", {139, 537, 109, 22}},
        {"NumberOfImages", {196, 8, 52, 22}},        {"MainContainer1", {273, 226, 661, 394}},
        {"Canvas1", {260, 0, 1, 640}},               {"PreviewRenderingLabel", {293, 183, 138, 15}},
        {"ThumbnailProgress", {293, 162, 136, 20}},  {"ListingProgress", {11, 350, 238, 20}},
        {"FileList", {11, 41, 237, 231}},            {"RotateCanvas1", {451, 91, 30, 30}},
        {"RotateCanvas0", {450, 41, 30, 30}},        {"Canvas2", {537, 20, 200, 135}},
        {"Address", {749, 20, 185, 91}},             {"Label2", {749, 123, 45, 18}},
    };
    QWidget *content = window->centralWidget();
    for (const Placement &p : table) {
        // Limited to direct children because geometry() is relative to a widget's parent: the same
        // name found deeper in the tree would carry coordinates that cannot be compared with the
        // table.
        auto *control = content->findChild<QWidget *>(QLatin1String(p.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr) << p.name;
        // The order-entry panel grows where its texts need more room;
        // the window keeps its margin of 20 beside it.
        if (QLatin1String(p.name) == QLatin1String("MainContainer1")) {
            EXPECT_TRUE(PlacedFrom(control->geometry(), p.rect));
            // right() is the last pixel inside the panel, hence the 1 added before the margin. At
            // the table's size this gives 273 + 661 - 1 + 1 + 20 = 954, the smallest width the
            // content may have; a wider panel pushes the content out by as much, while the height
            // stays 640.
            EXPECT_EQ(content->size(), QSize(std::max(954, control->geometry().right() + 1 + 20), 640));
        } else {
            EXPECT_EQ(control->geometry(), p.rect) << p.name;
        }
    }
    // The arrows are the array's elements 0 and 1, each with its picture.
    ASSERT_NE(Pictures::Clockwise(), nullptr);
    // A picture that failed to load would be null and equal to a null backdrop, so the comparisons
    // below would pass without showing anything. These checks rule that out first.
    ASSERT_NE(Pictures::CompanyLogo(), nullptr);
    EXPECT_EQ(window->RotateCanvas(0)->Index(), 0);
    EXPECT_EQ(window->RotateCanvas(0)->backdrop(), Pictures::Clockwise());
    EXPECT_EQ(window->RotateCanvas(1)->Index(), 1);
    EXPECT_EQ(window->RotateCanvas(1)->backdrop(), Pictures::CounterClockwise());
    // An index past the two arrows gives null, not a neighbouring control.
    EXPECT_EQ(window->RotateCanvas(2), nullptr);
    EXPECT_EQ(window->Canvas2()->backdrop(), Pictures::CompanyLogo());
}

// Looks at the window as it is made, before it is shown and before any image is listed, so each
// value here is a starting state that later actions change.
TEST_F(MainForm, CaptionsTooltipsAndStatesAtCreation)
{
    Main *window = Main::instance();
    struct Button {
        AcceptButtonClass *button;
        const char *caption;
        const char *tooltip;
        bool enabled;
    } buttons[] = {
        {window->FileSelectButton(), "Select Image", "Import a single image file.", true},
        {window->FolderSelectButton(), "Select Folder",
         "Import an entire folder of images (subfolders are ignored.)", true},
        {window->EraseButton(), "Remove All", "Erases the entire order, to start over.", false},
        {window->DeleteButton(), "Remove Selected",
         "Removes the highlighted image, and any attached orders, from the list.", false},
    };
    for (const Button &b : buttons) {
        EXPECT_EQ(b.button->text(), QLatin1String(b.caption));
        EXPECT_EQ(b.button->toolTip(), QLatin1String(b.tooltip));
        EXPECT_EQ(b.button->isEnabled(), b.enabled) << b.caption;
        // The layout fixes the button's width (109 pixels in the table above), so it does not grow
        // with its text. sizeHint() is what the caption needs in the present font and style; a
        // longer caption fails here instead of being cut on screen.
        EXPECT_LE(b.button->sizeHint().width(), b.button->width()) << b.caption; // the caption fits
    }
    EXPECT_EQ(window->StaticText2()->text(), "Image Files in Order:");
    // alignment() combines horizontal and vertical flags, so the horizontal one is masked out
    // before it is compared.
    EXPECT_EQ(window->StaticText2()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(window->PreviewRenderingLabel()->text(), "Preview image rendering");
    EXPECT_EQ(window->PreviewRenderingLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(window->Label2()->text(), "E-mail");
    EXPECT_TRUE(window->PathWindow()->font().bold());
    // A QFont holds its size either in pixels or in points and answers -1 for the other. This
    // label is therefore checked in pixels, and the list below in points against the application's
    // own font, whose size differs between systems.
    EXPECT_EQ(window->Address()->font().pixelSize(), 9);
    EXPECT_EQ(window->FileList()->font().pointSize(), QApplication::font().pointSize());

    // Open steps of the controls: the opening text, the count, the question.
    EXPECT_EQ(window->ListText()->toPlainText(), Main::kOpeningMessage() + '\n' + Main::kGroundRules());
    // The comparison above takes both sides from the same constant and would follow any change of
    // wording. The length pins the text itself, so an edit of the message must be made here too.
    EXPECT_EQ(Main::kOpeningMessage().size(), 175);
    EXPECT_TRUE(window->ListText()->isReadOnly());
    EXPECT_EQ(window->NumberOfImages()->text(), "0");
    // An order of 1,000 images and more shows its whole count (it lost its
    // last digit).
    EXPECT_GE(window->NumberOfImages()->contentsRect().width(),
              window->NumberOfImages()->fontMetrics().horizontalAdvance("100000"));
    EXPECT_TRUE(GlobalMethods::QuestionGlobals);
    EXPECT_EQ(window->FileList()->count(), 0);
    EXPECT_TRUE(window->PathWindow()->text().isEmpty());

    // isHidden() is asked, not isVisible(): the window has not been shown, so no child is visible
    // yet whatever its state. isHidden() is true just for those that would stay away when the
    // window appears. The casts give the list one element type.
    for (QWidget *hidden : {static_cast<QWidget *>(window->PreviewRenderingLabel()),
                            static_cast<QWidget *>(window->ThumbnailProgress()),
                            static_cast<QWidget *>(window->ListingProgress()),
                            static_cast<QWidget *>(window->RotateCanvas(0)),
                            static_cast<QWidget *>(window->RotateCanvas(1))})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_EQ(window->ThumbnailProgress()->maximum(), 100);
    EXPECT_EQ(window->ListingProgress()->value(), 0);

    // Timers: only the display timer runs from the start.
    EXPECT_TRUE(window->displayTimer()->isActive());
    EXPECT_EQ(window->displayTimer()->interval(), 50);
    EXPECT_FALSE(window->myListTimer()->isActive());
    EXPECT_EQ(window->myListTimer()->interval(), 50);
    EXPECT_FALSE(window->UploadInitiator()->isActive());
    EXPECT_EQ(window->UploadInitiator()->interval(), 20);
    EXPECT_TRUE(window->UploadInitiator()->isSingleShot());
    EXPECT_FALSE(window->updateTimer()->isActive());
    EXPECT_EQ(window->updateTimer()->interval(), 200);
    EXPECT_EQ(window->myTimer(), nullptr);
    EXPECT_EQ(window->WhereToStartListing, 0);
    EXPECT_FALSE(window->Importing);
    EXPECT_EQ(GlobalMethods::DupePrefix, 0);

    // Tab order: the panel, the four buttons, the list; the order text is
    // skipped.
    QWidget *panel = window->MainContainer1()->widget();
    EXPECT_EQ(panel->nextInFocusChain()->isAncestorOf(panel), false);
    // The focus chain is a ring that also holds widgets Tab does not stop at, so the walk skips
    // those by their policy and ends after five stops. Were there fewer stops than five, it would
    // come round to the first button again and the comparison would fail on the repeat.
    QList<QWidget *> chain;
    for (QWidget *w = window->FileSelectButton(); chain.size() < 5; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
    EXPECT_EQ(chain, (QList<QWidget *>{window->FileSelectButton(), window->FolderSelectButton(),
                                       window->EraseButton(), window->DeleteButton(), window->FileList()}));
    EXPECT_FALSE(window->ListText()->focusPolicy() & Qt::TabFocus);
}

TEST_F(MainForm, OneWindowHiddenFixedAndWithoutMaximizeBox)
{
    Main *window = Main::instance();
    EXPECT_EQ(Main::instance(), window);
    EXPECT_EQ(Main::existing(), window);
    EXPECT_FALSE(window->isVisible());
    // The two calls of instance() above must not have built the form's controls a second time.
    EXPECT_EQ(window->findChildren<FileListView *>(QStringLiteral("FileList")).size(), 1);

    // Equal minimum and maximum sizes are what keep the user from resizing the window; the missing
    // maximize box alone would not.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(PlacedFrom(QRect(QPoint(0, 0), window->centralWidget()->size()), QRect(0, 0, 954, 640)));
    EXPECT_EQ(window->centralWidget()->height(), 640);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window->windowTitle(), "FTP Connection to Tessary Photo Lab");

    // The menu bar is built from the shared actions.
    QMenuBar *bar = window->menuBar();
    ASSERT_NE(bar, nullptr);
    // contains() compares pointers, so the menu must hold the very action that MenuBar1 hands out.
    // An action of its own with the same text would not follow the enabling done on the shared
    // one.
    EXPECT_TRUE(bar->findChild<QMenu *>(QStringLiteral("FileMenu"))->actions().contains(
        MenuBar1::instance()->item(QStringLiteral("FileOpen"))));
    EXPECT_TRUE(MenuHandlers::hasHandler(window, QStringLiteral("FileOpen")));
    EXPECT_TRUE(MenuHandlers::hasHandler(window, QStringLiteral("FileSelectFolder")));
    EXPECT_TRUE(MenuHandlers::hasHandler(window, QStringLiteral("RemoveFile")));

    // Showing can make the window system or the layout change a size, so the fixed size is checked
    // again once the window is really on the screen.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), window->minimumSize());
}

TEST_F(MainForm, TitleWithoutCompanyEndsInTheBlank)
{
    // Taken out before the window is made, because the title is checked as creation leaves it.
    Prefs::root()->Remove(QStringLiteral("Company"));
    Main *window = Main::instance();
    EXPECT_EQ(window->windowTitle(), "FTP Connection to ");
    // The key removed above is there again once the window exists, so after this point its
    // presence does not show that a company was ever entered.
    EXPECT_TRUE(Prefs::root()->Exists(QStringLiteral("Company")));
}

// The form as a picture, for a look at the layout: set
// LUMBREL_MAIN_SCREENSHOT to the file to write.
TEST_F(MainForm, Screenshot)
{
    const QString file = qEnvironmentVariable("LUMBREL_MAIN_SCREENSHOT");
    if (file.isEmpty())
        GTEST_SKIP() << "LUMBREL_MAIN_SCREENSHOT not set";
    // Set before the window is made, so that the address block has something to show in the
    // picture.
    Prefs::setValue(PrefKeys::Address, QStringLiteral("12 Harbour Road\nPortmoor"));
    Prefs::setValue(PrefKeys::Phone, QStringLiteral("555 0100"));
    // The number is padded to two digits, "photo 00.jpg" to "photo 19.jpg", so that sorting by
    // name gives the numeric order. The hue moves by 17 a picture and ends at 19 * 17 = 323,
    // inside the 0 to 359 that fromHsv accepts, so no two pictures share a colour.
    for (int i = 0; i < 20; ++i)
        jpeg(QStringLiteral("shots/photo %1.jpg").arg(i, 2, 10, QLatin1Char('0')), QSize(120, 80),
             QColor::fromHsv(i * 17, 160, 200));
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(listAndWait(window, path("shots")));
    window->setListIndex(3);
    // Lets the event loop run for 200 ms, about four periods of the 50 ms display timer, so that
    // what follows the choice of the row can be drawn before the window is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(window->grab().save(file));
}

// ---- lifecycle ---------------------------------------------------------------

struct Entry {
    const char *name;
    // File is a plain file and Folder an empty folder. The other two both get a hidden ".inside"
    // and differ in their second file: "Order Data" for FolderWithFile, "Order Data.vedErera" for
    // OrderFolder. Only the latter name makes a folder an order that can be resumed.
    enum Kind { File, Folder, FolderWithFile, OrderFolder } kind;
};

// The entries are laid out before the window opens; remaining lists, sorted by name, what must be
// left afterwards, and prompt says whether the question about resuming must have been asked.
struct CleaningCase {
    const char *what;
    QList<Entry> entries;
    QStringList remaining;
    bool prompt;
};

// Opening the window does the cleaning, so each case fills the folder, makes a window, and then
// compares the folder and the number of prompts with the table.
TEST_F(MainLifecycle, OpeningCleansTheWorkingFolderAndAsksAboutWhatIsLeft)
{
    const CleaningCase cases[] = {
        {"nothing there", {}, {}, false},
        {"only empty folders and hidden files",
         {{"empty", Entry::Folder}, {".hidden", Entry::File}, {".emptyhidden", Entry::Folder}},
         {},
         false},
        // What cannot be resumed stays for the interrupted-uploads window,
        // without the prompt.
        {"a hidden folder that holds a file stays",
         {{".keeps", Entry::FolderWithFile}},
         {".keeps"},
         false},
        {"a visible stray file stays",
         {{"stray.txt", Entry::File}},
         {"stray.txt"},
         false},
        {"an order folder without its order data stays",
         {{"Order-1", Entry::FolderWithFile}, {"gone", Entry::Folder}},
         {"Order-1"},
         false},
        {"an order folder with its order data is offered",
         {{"Order-1", Entry::OrderFolder}, {"stray.txt", Entry::File}},
         {"Order-1", "stray.txt"},
         true},
        // A program ended between writing a new order and giving its folder
        // the order's name: the order comes back under that name.
        {"a hidden order folder with its order data is brought back under its name",
         {{".Order-2", Entry::OrderFolder}},
         {"Order-2"},
         true},
        {"a hidden order folder never replaces an order folder of its name",
         {{".Order-1", Entry::OrderFolder}, {"Order-1", Entry::OrderFolder}},
         {".Order-1", "Order-1"},
         true},
    };
    const QDir working(GlobalMethods::WorkingFolder());
    for (const CleaningCase &c : cases) {
        // Clears what the case before left behind, which would otherwise turn up in this case's
        // listing.
        GlobalMethods::EraseScratchFiles(working.path());
        for (const Entry &e : c.entries) {
            const QString where = working.filePath(QLatin1String(e.name));
            if (e.kind == Entry::File)
                ASSERT_TRUE(testsupport::writeFile(where, "x"));
            else
                ASSERT_TRUE(QDir().mkpath(where));
            if (e.kind == Entry::FolderWithFile || e.kind == Entry::OrderFolder) {
                ASSERT_TRUE(testsupport::writeFile(QDir(where).filePath(".inside"), "x"));
                // The file's name decides the case: with the ".vedErera" ending the folder is
                // offered for resuming, without it the folder merely stays.
                ASSERT_TRUE(testsupport::writeFile(
                    QDir(where).filePath(e.kind == Entry::OrderFolder ? "Order Data.vedErera" : "Order Data"), "x"));
            }
        }
        resumePrompts = 0;
        // The window itself is not needed here; making it runs the cleaning and, where there is
        // something to resume, the prompt.
        Main::instance();
        // Without QDir::Hidden the dot names would be missing from the listing, and a hidden
        // folder wrongly left or wrongly erased would go unnoticed. Sorting by name puts
        // ".Order-1" before "Order-1", as the table writes them.
        EXPECT_EQ(working.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  c.remaining)
            << c.what;
        EXPECT_EQ(resumePrompts, c.prompt ? 1 : 0) << c.what;
        // The size stands in for "has a visible Order-1": the three cases with two entries are the
        // ones that set one up. A new case with two entries but no such folder would fail here, so
        // change this condition along with the table.
        if (c.entries.size() == 2) { // the order folder's own hidden file is left alone
            EXPECT_TRUE(QFile::exists(working.filePath("Order-1/.inside")));
        }
        // instance() gives back a window that already exists, so without this the next case would
        // open nothing and clean nothing.
        delete Main::existing();
    }
}

// The prompt runs inside the first call of instance(), before that call has returned. Code in the
// prompt that asks for the main window must get the one being opened, not start a second.
TEST_F(MainLifecycle, ThePromptsCloseReachesTheWindowBeingOpened)
{
    // An order folder with its order data is what makes the opening ask, as in the cases above;
    // without it the hook would never run and seen would stay null.
    ASSERT_TRUE(testsupport::writeFile(QDir(GlobalMethods::WorkingFolder()).filePath("Order-1/Order Data.vedErera"), "x"));
    Main *seen = nullptr;
    MainHooks::askResumePartial = [&](QWidget *parent) {
        seen = Main::instance();
        EXPECT_EQ(parent, seen);
        // Declines to resume, so the opening goes on with nothing else to do.
        return false;
    };
    Main *window = Main::instance();
    EXPECT_EQ(seen, window);
    EXPECT_EQ(QApplication::topLevelWidgets().count(window), 1);
}

TEST_F(MainLifecycle, CloseIsRefusedWhileAnUploadWindowIsOpen)
{
    Main *window = Main::instance();
    // A fatal failure inside a helper returns from the helper alone; this wrapper makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(showSettled(window));
    // Announces an upload window without making one. The matching UploadWindowClosed() below takes
    // it back, after which the same close goes through.
    GlobalMethods::UploadWindowOpened();
    // The second round shows that a refusal leaves the window able to refuse again, with one fresh
    // notice each time. The history is cleared at the start of each round so that the count is of
    // that round alone.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Notifications::instance()->clearHistory();
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        const QList<Notification> told = Notifications::instance()->history();
        ASSERT_EQ(told.size(), 1) << testsupport::noticeLines().join(u'\n').toStdString();
        EXPECT_EQ(Notifications::instance()->history()[0].title, "Error");
        EXPECT_EQ(Notifications::instance()->history()[0].message, "Uploads are still in progress");
    }
    EXPECT_EQ(quits, 0);
    GlobalMethods::UploadWindowClosed();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(quits, 1);
}

// Follows two things through the close: whether the payment details survive, in memory and in the
// file, and whether the file is written at all. One that was never saved must not come into being
// at the close.
TEST_F(MainLifecycle, CloseDropsUnkeptPaymentAndSavesOnlyAnExistingFile)
{
    struct Case {
        const char *what;
        // Three states are needed: true, false, and no value, where the key is left out of the
        // preferences. A missing choice must act like false.
        std::optional<bool> keep; // SavePayInfoToProfile; none: missing
        bool fileExists;
        bool paymentStays;
    } cases[] = {
        {"payment not kept", false, true, false},
        {"payment kept", true, true, true},
        {"missing choice keeps nothing", std::nullopt, true, false},
        {"no preferences file", false, false, false},
    };
    const QString file = QDir(images.path()).filePath("prefs.plist");
    for (const Case &c : cases) {
        QFile::remove(file);
        auto preferences = std::make_unique<plist>();
        // Gives the document its path without putting a file there; that happens in Save() below,
        // and only for the cases that ask for it.
        preferences->NewDocument(file);
        plistDict *root = preferences->root();
        if (c.keep)
            Prefs::setValue(root, PrefKeys::SavePayInfoToProfile, *c.keep);
        // One payment value, so that there is something to keep or drop. The checks below look for
        // CustomerPaymentInfo as a whole.
        Prefs::setValue(root, PrefKeys::COD, true);
        if (c.fileExists) {
            ASSERT_TRUE(preferences->Save());
        }
        // Ownership moves to the state here, before the window is made, so that the window works
        // on these preferences. The local pointer is empty afterwards.
        state->setLumbrelPreferences(std::move(preferences));

        Main *window = Main::instance();
        // The counter runs on over the cases, so each one waits for one more than it found.
        const int quitsBefore = quits;
        // A file to write holds the close until it is written.
        EXPECT_EQ(window->close(), !c.fileExists) << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return quits == quitsBefore + 1; }, 60000)) << c.what;
        EXPECT_FALSE(window->isVisible()) << c.what;
        EXPECT_EQ(Prefs::exists(Prefs::root(), PrefKeys::CustomerPaymentInfo), c.paymentStays) << c.what;
        EXPECT_EQ(QFile::exists(file), c.fileExists) << c.what;
        if (c.fileExists) {
            // Read afresh from the disk, so that this checks what was written and not the copy in
            // memory, which was checked above.
            const plist saved(file);
            EXPECT_EQ(Prefs::exists(saved.root(), PrefKeys::CustomerPaymentInfo), c.paymentStays) << c.what;
        }
        delete Main::existing();
    }
    EXPECT_EQ(quits, 4);
}

// The preferences saved at the close on a full disk: the customer is told
// why, as by every other save, and the program stays; the next quit leaves
// without them. The file is as it was.
TEST_F(MainLifecycle, APreferencesSaveThatFailsAtTheCloseIsReportedOnce)
{
    const QString file = QDir(images.path()).filePath("prefs.plist");
    // With no room the write fails at its first byte; with 2048 bytes it can get part of the way,
    // since the note alone is 4096 characters. The old file must come through both, so a save that
    // writes straight over it would fail the second round.
    for (const rlim_t room : {rlim_t(0), rlim_t(2048)}) {
        SCOPED_TRACE(room);
        QFile::remove(file);
        auto preferences = std::make_unique<plist>();
        preferences->NewDocument(file);
        Prefs::setValue(preferences->root(), PrefKeys::AllowSimultaneous, false);
        ASSERT_TRUE(preferences->Save());
        // The bytes of the good save, kept to be compared after each failed one.
        const QByteArray before = testsupport::readFile(file);
        // More than the room left: "Orders upload at once", and a long note.
        Prefs::setValue(preferences->root(), PrefKeys::AllowSimultaneous, true);
        Prefs::child(preferences->root(), PrefKeys::CustomerContactInfo)
            ->SetString(QStringLiteral("Notes"), QString(4096, u'n'));
        state->setLumbrelPreferences(std::move(preferences));
        quits = 0;
        Notifications::instance()->clearHistory();

        Main *window = Main::instance();
        ASSERT_NO_FATAL_FAILURE(showSettled(window));
        {
            // The limit belongs to this block, so it is gone before the next round, which has to
            // write its own first file.
            testsupport::FileSizeLimit full(room);
            EXPECT_FALSE(window->close());
            // Counts just the notices that speak of the preferences, so that another notice shown
            // meanwhile does not upset the numbers. The history is read anew at each call, which
            // lets the wait below poll it.
            const auto told = [] {
                QList<Notification> ours;
                for (const Notification &n : Notifications::instance()->history()) {
                    if (n.message.contains(QLatin1String("preferences")))
                        ours << n;
                }
                return ours;
            };
            ASSERT_TRUE(QTest::qWaitFor([&] { return !told().isEmpty(); }, 60000));
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(quits, 0);
            ASSERT_EQ(told().size(), 1);
            EXPECT_EQ(told()[0].title, "Error");
            EXPECT_TRUE(told()[0].message.startsWith("Your preferences could not be saved (")) << told()[0].message.toStdString();
            EXPECT_TRUE(told()[0].message.contains(file)) << told()[0].message.toStdString();
            EXPECT_TRUE(told()[0].message.endsWith("Quit again to leave without saving them.")) << told()[0].message.toStdString();
            // The failed write must not have shortened or emptied the file that was there.
            EXPECT_EQ(testsupport::readFile(file), before);
            // Told once: the next quit goes, once the write has failed again.
            EXPECT_FALSE(window->close());
            ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 60000));
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(told().size(), 1);
        }
        // Checked once more with room available again: nothing may reach the file late, after the
        // customer has chosen to leave without saving.
        EXPECT_EQ(testsupport::readFile(file), before);
        delete Main::existing();
    }
}

// ---- menus ---------------------------------------------------------------------

// File > Quit (and the main window's close) with an order that had lines
// and was neither sent nor saved lost it without a word.
TEST_F(MainLifecycle, QuittingWithAnUnsavedOrderAsksOnceAndEachAnswerDoesWhatItSays)
{
    // Registers the real handlers for the length of this test and puts the defaults back in the
    // destructor, which also runs when an ASSERT leaves the test early. Otherwise they would still
    // be in place for the next test.
    struct Hooks {
        Hooks()
        {
            OrderModel::RegisterAppHooks();
            Main::RegisterHooks();
        }
        ~Hooks()
        {
            WindowHooks::resetToDefaults();
            StartupHooks::resetToDefaults();
            AppHooks::resetToDefaults();
        }
    } hooks;
    using Answer = MainHooks::UnsavedOrderAnswer;
    struct Case {
        const char *what;
        Answer answer;
        bool saveWrites;   // the save dialog gives a file (else it is cancelled)
        bool byCloseBox;   // the window's close box instead of File > Quit
        bool quits;
    } cases[] = {
        {"Cancel", Answer::Cancel, false, false, false},
        {"Cancel at the close box", Answer::Cancel, false, true, false},
        {"Quit", Answer::Quit, false, false, true},
        {"Quit at the close box", Answer::Quit, false, true, true},
        {"Save Order", Answer::SaveOrder, true, false, true},
        {"Save Order, the dialog cancelled", Answer::SaveOrder, false, false, false},
    };
    const QString image = jpeg("order/a.jpg");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        quits = 0;
        // Forgets the order saved by an earlier case, so that the lines listed below count as
        // unsaved.
        GlobalMethods::LastSavedOrder.clear();
        // Each case has its own file name, so a file written by one cannot pass for the result of
        // another.
        const QString savedFile = path(QStringLiteral("saved %1.vedErera").arg(c.what));
        int questions = 0;
        MainHooks::askUnsavedOrder = [&](QWidget *parent) {
            ++questions;
            EXPECT_EQ(parent, Main::existing());
            return c.answer;
        };
        int saves = 0;
        // Takes the place of the save dialog. A cancelled dialog reports false at once; otherwise
        // the order goes through the application's own writer, and done is called from that
        // writer's callback. The callback holds its own copy of done, because it may run after
        // this hook has returned.
        MainHooks::saveOrder = [&](QWidget *, std::function<void(bool)> done) {
            ++saves;
            if (!c.saveWrites)
                return done(false);
            AppHooks::SavedOrderRequest request;
            request.globalOrder = state->GlobalOrder;
            request.globalInstructions = state->GlobalInstructions;
            request.file = savedFile;
            request.uploadFolder = QStringLiteral("Folder");
            AppHooks::writeSavedOrder(request, [done](bool ok, const QString &) { done(ok); });
        };

        Main *window = Main::instance();
        window->show();
        ASSERT_TRUE(listAndWait(window, image));
        ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), 1);
        // Gives the line an order that can be recognised later: prints(2) must be found in the
        // saved file, or still in the window when the quit was called off.
        GlobalMethods::CollectedOrderData[0]->OrderForThisFile = prints(2);

        if (c.byCloseBox)
            window->close();
        else
            MenuHandlers::Choose(window, QStringLiteral("FileQuit"));
        // Once asked, also when the quit goes on to close the window.
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(saves, c.answer == Answer::SaveOrder ? 1 : 0);
        // A quit can be waited for, but one that must not come gives no signal, so the other cases
        // let the event loop run for 100 ms and then check that none arrived.
        if (c.quits)
            EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 5000));
        else
            QTest::qWait(100);
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        EXPECT_EQ(window->isVisible(), !c.quits);
        // Asked again after the wait, since a quit that closes the window passes through the close
        // as well and could put the question a second time.
        EXPECT_EQ(questions, 1);
        if (c.saveWrites) {
            const std::optional<SavedOrder> saved = GlobalMethods::ReadSavedOrder(savedFile);
            ASSERT_TRUE(saved.has_value());
            ASSERT_EQ(saved->lines.size(), 1);
            EXPECT_EQ(saved->lines[0]->OrderForThisFile, prints(2));
        }
        if (!c.quits) {
            // The order is as it was.
            ASSERT_EQ(GlobalMethods::CollectedOrderData.size(), 1);
            EXPECT_EQ(GlobalMethods::CollectedOrderData[0]->OrderForThisFile, prints(2));
        }
        // The collected lines are global and outlive the window, so deleting it is not enough: the
        // order state is reset too, or the next case would start with this one's image.
        delete Main::existing();
        GlobalMethods::ResetOrderState();
    }

    // A saved order is not asked about until it changes.
    int questions = 0;
    // Answers Cancel, so a question asked where none is due shows twice: in the counter and in a
    // close that is refused.
    MainHooks::askUnsavedOrder = [&](QWidget *) {
        ++questions;
        return Answer::Cancel;
    };
    Main *window = Main::instance();
    window->show();
    ASSERT_TRUE(listAndWait(window, image));
    bool written = false;
    AppHooks::writeSavedOrder({state->GlobalOrder, state->GlobalInstructions, path("kept.vedErera"), "F"},
                              [&](bool ok, const QString &) { written = ok; });
    // The writer reports through its callback, so the order counts as saved only once that has
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return written; }, 5000));
    EXPECT_FALSE(GlobalMethods::OrderHasUnsavedLines());
    // Instructions for the whole order are part of it: changing them, with the lines untouched, is
    // enough to make it unsaved.
    state->GlobalOrder = prints(1);
    EXPECT_TRUE(GlobalMethods::OrderHasUnsavedLines());
    EXPECT_FALSE(window->close());
    EXPECT_EQ(questions, 1);
    // Back to the content that was written. The close then goes through unasked, so what counts is
    // whether the order differs from the saved one, not whether it was ever touched.
    state->GlobalOrder.clear();
    quits = 0;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(quits, 1);

    // An order imported into an empty window is the saved one.
    delete Main::existing();
    // Needed before the import, so that the one line found below can only come from the file.
    GlobalMethods::ResetOrderState();
    window = Main::instance();
    window->show();
    window->importTheOrder(path("kept.vedErera"));
    ASSERT_TRUE(QTest::qWaitFor([] { return GlobalMethods::CollectedOrderData.size() == 1; }, 5000));
    // The line appears before the work on it has ended; the window is left to finish before its
    // state is judged.
    ASSERT_TRUE(waitIdle(window));
    EXPECT_FALSE(GlobalMethods::OrderHasUnsavedLines());
    EXPECT_TRUE(window->close());
    EXPECT_EQ(questions, 1);
    // Counted from the reset above: one quit for the order changed back, one for the imported
    // order.
    EXPECT_EQ(quits, 2);
}

TEST_F(MainLifecycle, MenuItemsFollowTheWindowsState)
{
    Main *window = Main::instance();
    auto enabled = [](const char *name) {
        return MenuBar1::instance()->item(QLatin1String(name))->isEnabled();
    };
    // The states are brought up to date by refresh(), so it is called before each look at the
    // items.
    MenuBar1::instance()->refresh(window);
    for (const char *on : {"EditUserProfile", "HelpCheckForUpdate", "FileImportOrder", "FileOpen",
                           "FileSelectFolder"})
        EXPECT_TRUE(enabled(on)) << on;
    for (const char *off : {"FileSaveOrder", "RemoveFile", "EditResumePartial", "WindowIncompleteOrders"})
        EXPECT_FALSE(enabled(off)) << off;

    // Two changes in one step: something left in the working folder and, below, an image in the
    // list. Between them they must enable the four items that were off.
    ASSERT_TRUE(testsupport::writeFile(QDir(GlobalMethods::WorkingFolder()).filePath("stray.txt"), "x"));
    jpeg("one.jpg");
    ASSERT_TRUE(listAndWait(window, path("one.jpg")));
    MenuBar1::instance()->refresh(window);
    for (const char *on : {"FileSaveOrder", "RemoveFile", "EditResumePartial", "WindowIncompleteOrders"})
        EXPECT_TRUE(enabled(on)) << on;

    // Ctrl+D-style dispatch by name reaches the window's own handler.
    window->setListIndex(0);
    // The item acts on the chosen row, which is why the row is set first. The return value tells
    // that a handler was found, the empty list that it was the window's own.
    EXPECT_TRUE(MenuHandlers::Choose(window, QStringLiteral("RemoveFile")));
    EXPECT_EQ(window->FileList()->count(), 0);
}

} // namespace
