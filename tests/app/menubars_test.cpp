// The two menu bars: their items, the binding of commands by item name, the
// enabling rules and the standard edit commands.
#include "app/menubars.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

struct ItemRow {
    const char *name;
    const char *caption; // "-" for a separator
    const char *shortcut;
    bool autoEnable;
};

struct MenuRow {
    const char *name;
    const char *caption;
    std::vector<ItemRow> items;
};

void expectBar(MenuBarKind *bar, const std::vector<MenuRow> &expected)
{
    const QList<QAction *> menus = bar->menus();
    ASSERT_EQ(menus.size(), int(expected.size()));
    for (size_t m = 0; m < expected.size(); ++m) {
        const MenuRow &row = expected[m];
        EXPECT_EQ(menus[m]->objectName(), row.name);
        EXPECT_EQ(menus[m]->text(), row.caption);
        const QList<QAction *> items = bar->items(row.name);
        ASSERT_EQ(items.size(), int(row.items.size())) << row.name;
        for (size_t i = 0; i < row.items.size(); ++i) {
            const ItemRow &item = row.items[i];
            QAction *a = items[i];
            EXPECT_EQ(a->objectName(), item.name);
            EXPECT_EQ(bar->item(item.name), a) << item.name;
            if (QLatin1String(item.caption) == "-") {
                EXPECT_TRUE(a->isSeparator()) << item.name;
            } else {
                EXPECT_FALSE(a->isSeparator()) << item.name;
                EXPECT_EQ(a->text(), item.caption) << item.name;
                EXPECT_EQ(a->shortcut(), QKeySequence(item.shortcut)) << item.name;
            }
            EXPECT_EQ(MenuBarKind::isAutoEnabled(a), item.autoEnable) << item.name;
            EXPECT_TRUE(a->isVisible()) << item.name;
        }
    }
}

// A window with handlers of its own and an enabler.
class EnablingWindow : public QMainWindow, public MenuEnabler {
public:
    bool saveAllowed = true;
    bool importAllowed = false;
    int enablerRuns = 0;
    void EnableMenuItems() override
    {
        ++enablerRuns;
        MenuBar1::instance()->item("FileSaveOrder")->setEnabled(saveAllowed);
        MenuBar1::instance()->item("FileImportOrder")->setEnabled(importAllowed);
    }
};

QMenu *menuOf(QWidget *window, const char *menuName)
{
    return window->findChild<QMenu *>(menuName);
}

// Opens and closes a menu of the window, as the customer looking at it does.
void lookAtMenu(QWidget *window, const char *menuName)
{
    QMenu *menu = menuOf(window, menuName);
    emit menu->aboutToShow();
    emit menu->aboutToHide();
    QCoreApplication::processEvents();
}

class MenuBarsTest : public ::testing::Test {
protected:
    void SetUp() override { MenuHandlers::clearForTesting(); }
    void TearDown() override { MenuHandlers::clearForTesting(); }
};

} // namespace

TEST_F(MenuBarsTest, MainBarHoldsFourMenusAndTwentyFourItems)
{
    ASSERT_EQ(MenuBar1::instance(), MenuBar1::instance());
    expectBar(MenuBar1::instance(),
              {
                  {"FileMenu", "File",
                   {{"FileOpen", "Select Image", "Ctrl+O", true},
                    {"FileSelectFolder", "Select Folder", "Ctrl+B", true},
                    {"FileSaveOrder", "Save Order", "Ctrl+S", true},
                    {"FileImportOrder", "Import Order", "Ctrl+I", false},
                    {"FileQuit", "Quit", "", true}}},
                  {"EditMenu", "Edit",
                   {{"EditUndo", "Undo", "Ctrl+Z", true},
                    {"UntitledSeparator", "-", "", true},
                    {"EditCut", "Cut", "Ctrl+X", true},
                    {"EditCopy", "Copy", "Ctrl+C", true},
                    {"EditPaste", "Paste", "Ctrl+V", true},
                    {"EditClear", "Clear", "", true},
                    {"UntitledMenu0", "-", "", true},
                    {"EditSelectAll", "Select All", "Ctrl+A", true},
                    {"RemoveFile", "Remove Image From Order", "Ctrl+D", true},
                    {"EditResumePartial", "Resume Partial Uploads", "", true},
                    {"EditUserProfile", "User Profile...", "", true}}},
                  {"Help", "Help",
                   {{"InstructionManual", "Lumbrel Help...", "", true},
                    {"HelpCheckForUpdate", "Check for Update", "", false},
                    {"PrefsLink", "Preferences...", "", true},
                    {"AppleAboutLumbrel", "About ", "", true}}},
                  {"WindowMenu", "Window",
                   {{"WindowIncompleteOrders", "Incomplete Uploads", "", true},
                    {"PriceViewer", "Prices", "", true},
                    {"WindowOrderSummary", "Order Summary", "", true},
                    {"UploadLogger", "Server Transcript", "", true}}},
              });
    EXPECT_EQ(MenuBar1::instance()->item("NoSuchItem"), nullptr);
}

TEST_F(MenuBarsTest, SecondaryBarHoldsFileAndEditMenus)
{
    ASSERT_EQ(specialMenu::instance(), specialMenu::instance());
    expectBar(specialMenu::instance(),
              {
                  {"FileMenu", "&File",
                   {{"FilePageSetup", "Page Setup", "Ctrl+Shift+P", true},
                    {"FilePrint", "Print", "Ctrl+P", true},
                    {"FileSave", "Save Text", "Ctrl+S", true}}},
                  {"EditMenu", "&Edit",
                   {{"EditCut", "Cut", "Ctrl+X", true},
                    {"EditCopy", "Copy", "Ctrl+C", true},
                    {"EditPaste", "Paste", "Ctrl+V", true},
                    {"EditClear", "Clear", "", true},
                    {"UntitledMenu0", "-", "", true},
                    {"EditSelectAll", "Select All", "Ctrl+A", true}}},
              });
    // A bar of its own: the same names are other actions.
    EXPECT_NE(specialMenu::instance()->item("EditCut"), MenuBar1::instance()->item("EditCut"));
}

TEST_F(MenuBarsTest, EveryWindowGetsItsOwnBarOfTheSharedItems)
{
    QMainWindow a, b;
    QMenuBar *barA = MenuBar1::instance()->buildFor(&a);
    QMenuBar *barB = MenuBar1::instance()->buildFor(&b);
    EXPECT_EQ(a.menuBar(), barA);
    EXPECT_NE(barA, barB);
    QStringList titles;
    for (QAction *menu : barA->actions())
        titles << menu->text();
    // Each window's bar marks each menu's access key, the first letter no
    // menu before it has taken (Alt+F, Alt+E, Alt+H, Alt+W).
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Help", "&Window"}));
    QMenu *fileA = menuOf(&a, "FileMenu");
    QMenu *fileB = menuOf(&b, "FileMenu");
    ASSERT_TRUE(fileA && fileB);
    EXPECT_NE(fileA, fileB);
    EXPECT_EQ(fileA->actions(), fileB->actions());
    EXPECT_EQ(fileA->actions(), MenuBar1::instance()->items("FileMenu"));

    // The accessors find the shared item afresh; what they change shows in
    // every window's menu.
    ASSERT_EQ(FileQuit(), FileQuit());
    EXPECT_EQ(FileQuit(), MenuBar1::instance()->item("FileQuit"));
    FileQuit()->setEnabled(false);
    EXPECT_FALSE(fileB->actions().last()->isEnabled());
    EXPECT_EQ(AppleAboutLumbrel(), MenuBar1::instance()->item("AppleAboutLumbrel"));
    EXPECT_EQ(InstructionManual(), MenuBar1::instance()->item("InstructionManual"));
    FileQuit()->setEnabled(true);
}

namespace {

// A bar of made-up menus, each caption plain or marking its own key.
class CaptionBar : public MenuBarKind {
public:
    explicit CaptionBar(const QList<std::pair<QString, bool>> &menus)
    {
        int n = 0;
        for (const auto &[caption, marked] : menus)
            addMenu(QStringLiteral("Menu%1").arg(n++), caption, marked);
    }
};

} // namespace

// A plain caption gets the first letter that no menu before it has taken,
// its own ampersands shown as they are; a marked one keeps its key.
TEST_F(MenuBarsTest, EachMenuGetsTheFirstLetterNoMenuBeforeItHasTaken)
{
    CaptionBar bar({{"&Edit", true}, {"File", false}, {"Find", false}, {"Fill", false}, {"Q&A", false},
                    {QString::fromUtf8("\u00c9dition"), false}, {"...", false}, {"Exif", false}});
    QMainWindow window;
    QStringList titles;
    for (QAction *menu : bar.buildFor(&window)->actions())
        titles << menu->text();
    EXPECT_EQ(titles, QStringList({"&Edit", "&File", "F&ind", "Fi&ll", "&Q&&A", QString::fromUtf8("&\u00c9dition"),
                                   "...", "E&xif"}));
    // The shared captions stay as they were given.
    EXPECT_EQ(bar.item("Menu4")->text(), "Q&A");
}

TEST_F(MenuBarsTest, AnItemRunsTheWindowsHandlerElseTheApplications)
{
    QMainWindow main, profile;
    MenuBar1::instance()->buildFor(&main);
    MenuBar1::instance()->buildFor(&profile);
    QStringList ran;
    MenuHandlers::AddMenuHandler("PriceViewer", [&] { ran << "app:PriceViewer"; return false; });
    MenuHandlers::AddMenuHandler("FileSaveOrder", [&] { ran << "app:FileSaveOrder"; return false; });
    MenuHandlers::AddMenuHandler(&main, "FileOpen", [&] { ran << "main:FileOpen"; return false; });
    MenuHandlers::AddMenuHandler(&main, "FileSaveOrder", [&] { ran << "main:FileSaveOrder"; return false; });

    EXPECT_TRUE(MenuHandlers::Choose(&main, "PriceViewer"));
    EXPECT_TRUE(MenuHandlers::Choose(&main, "FileOpen"));
    EXPECT_TRUE(MenuHandlers::Choose(&main, "FileSaveOrder"));
    EXPECT_TRUE(MenuHandlers::Choose(&profile, "FileSaveOrder"));
    // The profile window has no handler for Select Image: nothing happens.
    EXPECT_FALSE(MenuHandlers::Choose(&profile, "FileOpen"));
    EXPECT_EQ(ran, QStringList({"app:PriceViewer", "main:FileOpen", "main:FileSaveOrder", "app:FileSaveOrder"}));

    // Triggering the shared action goes to the window in front.
    ran.clear();
    profile.show();
    profile.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&profile));
    MenuBar1::instance()->item("FileSaveOrder")->trigger();
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    MenuBar1::instance()->item("FileSaveOrder")->trigger();
    EXPECT_EQ(ran, QStringList({"app:FileSaveOrder", "main:FileSaveOrder"}));

    // A destroyed window's handlers go with it.
    {
        QMainWindow temporary;
        MenuHandlers::AddMenuHandler(&temporary, "UploadLogger", [] { return true; });
        EXPECT_TRUE(MenuHandlers::hasHandler(&temporary, "UploadLogger"));
    }
    EXPECT_FALSE(MenuHandlers::hasHandler(nullptr, "UploadLogger"));
}

TEST_F(MenuBarsTest, BeforeAMenuShowsAutoEnableAndTheWindowsEnablerDecide)
{
    EnablingWindow main;
    QMainWindow plain;
    MenuBar1::instance()->buildFor(&main);
    MenuBar1::instance()->buildFor(&plain);
    MenuBar1 *bar = MenuBar1::instance();

    main.saveAllowed = false;
    main.importAllowed = true;
    lookAtMenu(&main, "FileMenu");
    EXPECT_EQ(main.enablerRuns, 1);
    EXPECT_FALSE(bar->item("FileSaveOrder")->isEnabled());
    EXPECT_TRUE(bar->item("FileImportOrder")->isEnabled());
    EXPECT_TRUE(bar->item("FileOpen")->isEnabled());

    // A window without an enabler: what another window set does not stay;
    // the two items without auto-enable are off.
    lookAtMenu(&plain, "EditMenu");
    EXPECT_TRUE(bar->item("FileSaveOrder")->isEnabled());
    EXPECT_FALSE(bar->item("FileImportOrder")->isEnabled());
    EXPECT_FALSE(bar->item("HelpCheckForUpdate")->isEnabled());
    EXPECT_EQ(main.enablerRuns, 1);

    // Activating a window brings its items up to date, so that shortcuts
    // follow the same rules.
    int saves = 0;
    MenuHandlers::AddMenuHandler(&main, "FileSaveOrder", [&] { ++saves; return false; });
    main.saveAllowed = true;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_TRUE(bar->item("FileSaveOrder")->isEnabled());
    QTest::keyClick(&main, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
    main.saveAllowed = false;
    bar->refresh(&main);
    QTest::keyClick(&main, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);

    // The secondary bar: every item enabled in a window without an enabler.
    QMainWindow viewer;
    specialMenu::instance()->buildFor(&viewer);
    specialMenu::instance()->item("FilePrint")->setEnabled(false);
    lookAtMenu(&viewer, "FileMenu");
    for (QAction *menu : specialMenu::instance()->menus())
        for (QAction *item : specialMenu::instance()->items(menu->objectName()))
            EXPECT_TRUE(item->isEnabled()) << qPrintable(item->objectName());
}

TEST_F(MenuBarsTest, EditItemsActOnTheFocusedTextField)
{
    QMainWindow window;
    specialMenu::instance()->buildFor(&window);
    auto *field = new QLineEdit("order 42", &window);
    window.setCentralWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    EXPECT_TRUE(MenuHandlers::Choose(&window, "EditSelectAll"));
    EXPECT_EQ(field->selectedText(), "order 42");
    EXPECT_TRUE(MenuHandlers::Choose(&window, "EditCopy"));
    EXPECT_TRUE(MenuHandlers::Choose(&window, "EditClear"));
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(MenuHandlers::Choose(&window, "EditPaste"));
    EXPECT_TRUE(MenuHandlers::Choose(&window, "EditPaste"));
    EXPECT_EQ(field->text(), "order 42order 42");
    field->selectAll();
    EXPECT_TRUE(MenuHandlers::Choose(&window, "EditCut"));
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(MenuHandlers::Choose(&window, "EditUndo"));
    EXPECT_EQ(field->text(), "order 42order 42");

    // A window's own handler wins over the standard command.
    bool own = false;
    MenuHandlers::AddMenuHandler(&window, "EditCopy", [&] { own = true; return true; });
    field->setText("x");
    field->selectAll();
    MenuHandlers::Choose(&window, "EditCopy");
    EXPECT_TRUE(own);

    // Nothing to act on: no focused text control.
    field->clearFocus();
    window.setFocus();
    EXPECT_FALSE(MenuHandlers::Choose(&window, "EditCut"));
}

namespace {
// The main window while uploads run: closing is refused.
class RefusingWindow : public QMainWindow {
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};
} // namespace

TEST_F(MenuBarsTest, QuitClosesTheWindowsUnlessAWindowHandlesIt)
{
    bool uploadQuit = false;
    QMainWindow upload;
    MenuHandlers::AddMenuHandler(&upload, "FileQuit", [&] { uploadQuit = true; return true; });
    upload.show();
    EXPECT_TRUE(MenuHandlers::Choose(&upload, "FileQuit"));
    EXPECT_TRUE(uploadQuit);
    EXPECT_TRUE(upload.isVisible());

    // A window that refuses to close keeps the program running.
    RefusingWindow main;
    main.show();
    EXPECT_TRUE(MenuHandlers::Choose(&main, "FileQuit"));
    EXPECT_TRUE(main.isVisible());
    main.hide();

    // Without a handler Quit closes every window.
    QMainWindow profile;
    profile.show();
    upload.show();
    EXPECT_TRUE(MenuHandlers::Choose(&profile, "FileQuit"));
    EXPECT_FALSE(profile.isVisible());
    EXPECT_FALSE(upload.isVisible());
}
