// The application-level menu actions: preferences, help, Save Order, the
// price list and About.
#include "app/app.h"
#include "app/core/apphooks.h"
#include "app/core/notifications.h"
#include "app/core/programinfo.h"
#include "app/core/prefkeys.h"
#include "app/globalmethods.h"
#include "app/menubars.h"
#include "app/windowhooks.h"
#include "settings/plist.h"

#include "testsupport.h"

#include <QDate>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Calls the application's menu actions directly and checks which windows they open, what they hand
// to the order writer and which notices they leave. Windows and writer are reached through
// replaceable hooks, so a test installs the hooks it needs, calls the action and then looks at
// what was recorded. The save dialog is modal, so its answer must be queued before the action that
// opens it is called. The App object, the hooks and the notice history are shared by the tests,
// and the fixture resets them around each one.
class AboutFake : public QWidget, public AboutWindowKind {};
// The kind class is what OpenWindowsOf() searches by, so a fake must derive from it to be found as
// an open price window.
class PriceFake : public QWidget, public PriceWindowKind {};

class MenuActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::instance()->setLumbrelPreferences(std::make_unique<plist>());
        Notifications::instance()->clearHistory();
    }
    void TearDown() override
    {
        // The hooks go first, because their lambdas refer to locals of a test body that has
        // already ended.
        WindowHooks::resetToDefaults();
        AppHooks::resetToDefaults();
        ProgramInfo::setResourcesFolder(QString());
        // Windows opened by an action would otherwise be found as open by the next test. Widgets
        // on a test's stack are gone by now; a top-level widget held as a fixture member would be
        // deleted twice.
        for (QWidget *w : QApplication::topLevelWidgets())
            delete w;
    }
    App *app() { return App::instance(); }

    // Answers the save dialog that the action is about to open: records what
    // it suggests, then chooses path (or cancels for an empty path).
    void answerSaveDialog(const QString &path)
    {
        // The timer fires once an event loop runs, which is normally the dialog's own. Call this
        // before the action, since the action does not return until the dialog is answered.
        QTimer::singleShot(0, [this, path] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialogTitle = dialog->windowTitle();
            dialogPrompt = dialog->labelText(QFileDialog::LookIn);
            // This is the name field inside Qt's own file dialog. Without it the suggested name
            // simply stays empty.
            if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
                suggested = name->text();
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(path);
            // accept() is protected in QFileDialog, so it is called by name as a slot.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
    QString dialogTitle, dialogPrompt, suggested;
};

} // namespace

TEST_F(MenuActions, EveryHandlerAnswersFalse)
{
    int prefs = 0;
    WindowHooks::runPrefsWindow = [&] { ++prefs; };
    WindowHooks::newAboutWindow = [] { return new AboutFake; };
    WindowHooks::newPriceWindow = [] { return new PriceFake; };
    WindowHooks::newHelpviewer = [](const QString &) { return new QWidget; };
    EXPECT_FALSE(app()->_PrefsLink_Action());
    EXPECT_FALSE(app()->_PrefsLink_Action());
    EXPECT_EQ(prefs, 2) << "a new preferences dialog on every call";
    EXPECT_FALSE(app()->_InstructionManual_Action());
    EXPECT_FALSE(app()->_PriceViewer_Action());
    EXPECT_FALSE(app()->_AppleAboutLumbrel_Action());
    // Queues a cancel; without it the next call would wait in the dialog.
    answerSaveDialog(QString());
    EXPECT_FALSE(app()->_FileSaveOrder_Action());
}

TEST_F(MenuActions, AboutAndPricesBringAnOpenWindowForward)
{
    int abouts = 0, prices = 0;
    WindowHooks::newAboutWindow = [&] { ++abouts; return new AboutFake; };
    WindowHooks::newPriceWindow = [&] { ++prices; return new PriceFake; };
    app()->_AppleAboutLumbrel_Action();
    app()->_PriceViewer_Action();
    // Another window is shown in between, so the second calls must find the earlier windows by
    // kind and not by their being in front.
    QWidget other;
    other.show();
    app()->_AppleAboutLumbrel_Action();
    app()->_PriceViewer_Action();
    EXPECT_EQ(abouts, 1);
    EXPECT_EQ(prices, 1);
    EXPECT_EQ(GlobalMethods::OpenWindowsOf<AboutWindowKind>().size(), 1);
    EXPECT_EQ(GlobalMethods::OpenWindowsOf<PriceWindowKind>().size(), 1);
    // Once closed, the next call opens a new one.
    for (QWidget *w : GlobalMethods::OpenWindowsOf<AboutWindowKind>())
        w->close();
    app()->_AppleAboutLumbrel_Action();
    EXPECT_EQ(abouts, 2);
}

TEST_F(MenuActions, WithoutTheAuxiliaryWindowsNoWindowOpens)
{
    // No window factory is installed here. With the hooks at their defaults both actions must cope
    // and open nothing.
    app()->_AppleAboutLumbrel_Action();
    app()->_PriceViewer_Action();
    EXPECT_TRUE(GlobalMethods::OpenWindowsOf<AboutWindowKind>().isEmpty());
    EXPECT_TRUE(GlobalMethods::OpenWindowsOf<PriceWindowKind>().isEmpty());
}

TEST_F(MenuActions, HelpNeedsTheLanguageFolder)
{
    QTemporaryDir resources;
    // The folder exists but is empty, so the missing language folder alone is what stops the help.
    ProgramInfo::setResourcesFolder(resources.path());
    QStringList urls;
    WindowHooks::newHelpviewer = [&](const QString &url) {
        urls << url;
        return new QWidget;
    };
    app()->_InstructionManual_Action();
    EXPECT_TRUE(urls.isEmpty());
    auto notices = Notifications::instance()->history();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].title, "Error");
    EXPECT_EQ(notices[0].message, "Online help is not available with this version.  If this is a beta "
                                  "version, that may be normal.  Otherwise, please consult with the developer.");

    // With the language folder, a help window opens even without the page,
    // and every call opens another.
    ASSERT_TRUE(QDir(resources.path()).mkdir("English"));
    app()->_InstructionManual_Action();
    app()->_InstructionManual_Action();
    ASSERT_EQ(urls.size(), 2);
    // The folder is turned into an encoded file URL and the page name is appended to it. The page
    // was never created, which shows that its existence is not checked.
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(resources.path() + "/English/").toString(QUrl::FullyEncoded) + "readme.html");
    // Still the one notice from the first call; the two successful calls added none.
    EXPECT_EQ(Notifications::instance()->history().size(), 1);
}

TEST_F(MenuActions, SaveOrderHandsTheWriterACopyAndReportsTheOutcome)
{
    Prefs::setValue(PrefKeys::Company, "Vandrisk Lab");
    app()->GlobalOrder = "Quantity:  2\nPrints\n---\n";
    app()->GlobalInstructions = "Crop tight";
    QList<AppHooks::SavedOrderRequest> requests;
    // The completion callback is kept so that the test can end the save after the action has
    // returned, as a writer working in the background would.
    AppHooks::SavedOrderDone finish;
    AppHooks::writeSavedOrder = [&](const AppHooks::SavedOrderRequest &r, AppHooks::SavedOrderDone done) {
        requests << r;
        finish = std::move(done);
    };

    QTemporaryDir dir;
    const QString target = dir.filePath("mine.vedErera");
    answerSaveDialog(target);
    app()->_FileSaveOrder_Action();

    const QString date = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(dialogTitle, "Save This Order For Later Use");
    EXPECT_EQ(dialogPrompt, "Choose save location");
    // The suggestion is the company, " FTP Order ", today's date and the extension, so a company
    // "Vandrisk Lab" gives a name beginning "Vandrisk Lab FTP Order ".
    EXPECT_EQ(suggested, "Vandrisk Lab FTP Order " + date + ".vedErera");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].file, target);
    EXPECT_EQ(requests[0].globalOrder, "Quantity:  2\nPrints\n---\n");
    EXPECT_EQ(requests[0].globalInstructions, "Crop tight");
    EXPECT_TRUE(QRegularExpression("^Order" + date + "-\\d+$").match(requests[0].uploadFolder).hasMatch())
        << qPrintable(requests[0].uploadFolder);

    // The customer hears how it ended.
    finish(true, QString());
    // The same callback runs a second time, now as a failure, so the history holds both outcomes
    // in order. The writer's reason must reach the customer.
    finish(false, "The disk is full.");
    const auto notices = Notifications::instance()->history();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].title, "Success");
    EXPECT_TRUE(notices[0].message.contains("mine.vedErera"));
    EXPECT_EQ(notices[1].title, "Error");
    EXPECT_TRUE(notices[1].message.contains("The disk is full."));
}

// An order whose images are still being listed is not saved: no dialog
// while the main window is busy, and nothing written when it became busy
// while the dialog was open.
TEST_F(MenuActions, SaveOrderRefusesWhileTheMainWindowIsBusy)
{
    int writers = 0;
    AppHooks::writeSavedOrder = [&](const AppHooks::SavedOrderRequest &, AppHooks::SavedOrderDone) { ++writers; };
    bool busy = true;
    // Read through a reference each time the action asks, so the answer can change while the
    // dialog is open.
    WindowHooks::mainWindowBusy = [&busy] { return busy; };
    int dialogs = 0;
    // Should a dialog open after all, this counts and closes it, so that the test fails instead of
    // hanging.
    QTimer::singleShot(0, [&dialogs] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->reject();
        }
    });
    EXPECT_FALSE(app()->_FileSaveOrder_Action());
    // With no dialog there was no event loop to fire the timer. It has to run now, or it would
    // reject the dialog of the second half.
    QApplication::processEvents();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(writers, 0);

    busy = false;
    QTemporaryDir dir;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The window was idle when the dialog opened, so only a second check after the dialog
        // closes can stop the writer.
        busy = true; // a listing starts meanwhile
        dialog->selectFile(dir.filePath("mine.vedErera"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    app()->_FileSaveOrder_Action();
    EXPECT_EQ(writers, 0);
    const auto notices = Notifications::instance()->history();
    // One notice for both halves: the refusal before the dialog is silent, while the one after a
    // file was chosen names that file.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].title, "Error");
    EXPECT_TRUE(notices[0].message.contains("mine.vedErera")) << qPrintable(notices[0].message);
    EXPECT_TRUE(notices[0].message.contains("still being added")) << qPrintable(notices[0].message);
}

TEST_F(MenuActions, CancellingTheSaveDialogWritesNothing)
{
    int writers = 0;
    AppHooks::writeSavedOrder = [&](const AppHooks::SavedOrderRequest &, AppHooks::SavedOrderDone) { ++writers; };
    answerSaveDialog(QString());
    app()->_FileSaveOrder_Action();
    EXPECT_EQ(writers, 0);
    EXPECT_TRUE(Notifications::instance()->history().isEmpty());
}

TEST_F(MenuActions, TheSuggestedNameCannotLeaveTheFolder)
{
    Prefs::setValue(PrefKeys::Company, "../Lab/Photo");
    // Slashes are dropped, not replaced, so "Lab/Photo" becomes "LabPhoto" and the name cannot
    // point into another folder.
    const QString name = app()->SavedOrderFileName();
    EXPECT_FALSE(name.contains('/')) << qPrintable(name);
    EXPECT_TRUE(name.contains("LabPhoto FTP Order ")) << qPrintable(name);
    Prefs::setValue(PrefKeys::Company, "");
    // An empty company gets no substitute; the name then begins with the space before "FTP".
    EXPECT_TRUE(app()->SavedOrderFileName().startsWith(" FTP Order "));
}

TEST_F(MenuActions, TheFiveHandlersAreRegisteredByItemName)
{
    // The handler table is shared, so it is emptied first to prove that AddMenuHandlers() makes
    // the entries, and again at the end because TearDown leaves it alone.
    MenuHandlers::clearForTesting();
    app()->AddMenuHandlers();
    int prefs = 0;
    WindowHooks::runPrefsWindow = [&] { ++prefs; };
    // This window has no handlers of its own, so the lookups fall through to those of the
    // application. Only PrefsLink is run; the others are just looked up, which avoids opening
    // their windows and the save dialog.
    QWidget window;
    EXPECT_TRUE(MenuHandlers::Choose(&window, "PrefsLink"));
    EXPECT_EQ(prefs, 1);
    for (const char *name : {"InstructionManual", "FileSaveOrder", "PriceViewer", "AppleAboutLumbrel"})
        EXPECT_TRUE(MenuHandlers::hasHandler(&window, name)) << name;
    MenuHandlers::clearForTesting();
}
