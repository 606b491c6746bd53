/*
 * Defines the hook variables through which the main window opens dialogs and reaches other
 * subsystems, each a replaceable std::function. The functions in the unnamed namespace are their
 * starting values: real dialogs and the application's save where these exist, otherwise stubs that
 * do nothing or return "none". A subsystem or a test assigns over a variable, and the next call
 * goes to the new target. resetToDefaults() repeats the initial assignments, so the two lists must
 * agree.
 */
#include "windows/main/mainhooks.h"

#include "app/app.h"
#include "labdata/startuphooks.h"
#include "windows/main/filetypes.h"
#include "windows/main/mainwindow.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace MainHooks {

namespace {

// Wrapped because a pointer to Qt's static function loses its default arguments and would not fit
// a hook that takes only the parent.
QString openFileDialog(QWidget *parent) { return QFileDialog::getOpenFileName(parent); }
QString folderDialog(QWidget *parent) { return QFileDialog::getExistingDirectory(parent); }
QString savedOrderDialog(QWidget *parent)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        MyFileTypes::ApplicationLumbrel().nameFilter());
}
// The order-entry subsystem sets these at start-up; the main window cannot
// be made before it has.
void noAdditionQuestion(QWidget *) {}

UnsavedOrderAnswer askAboutTheOrder(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, AppState::kFileQuit(), Main::kUnsavedOrderQuestion(), QMessageBox::NoButton,
                    parent);
    QPushButton *save = box.addButton(AppState::kSaveOrder(), QMessageBox::AcceptRole);
    QPushButton *quit = box.addButton(AppState::kFileQuit(), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(AppState::kCancel(), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // With buttons added by addButton(), the value returned by exec() is not a standard button, so
    // the answer is found by comparing pointers. The box owns the buttons, so this must happen
    // before it goes out of scope.
    if (box.clickedButton() == save)
        return UnsavedOrderAnswer::SaveOrder;
    if (box.clickedButton() == quit)
        return UnsavedOrderAnswer::Quit;
    // Closing the box by its title bar also lands here, through the escape button, and the program
    // keeps running.
    return UnsavedOrderAnswer::Cancel;
}

// Without an App, done(false) runs before this function returns, so a caller must be ready for an
// immediate answer.
void applicationSaveOrder(QWidget *, std::function<void(bool)> done)
{
    if (App *app = App::instance())
        app->SaveOrder(std::move(done));
    else if (done)
        done(false);
}

// The auxiliary windows' subsystem sets the large preview, the run-sheet
// viewer and the server transcript; until it does, none opens.
QWidget *noInspector(const InspectorRequest &) { return nullptr; }
void noInspectorToFlip(QWidget *, double) {}
QWidget *noRunSheetViewer(const QString &, bool) { return nullptr; }
QWidget *noServerLog() { return nullptr; }

void noSpecialInstructions(qint64) {}
void noSpecialInstructionsWindow() {}

// The interrupted-uploads subsystem sets the window and the prompt; until
// it does, no window opens and nothing is asked (nothing is resumed).
QWidget *noBackBurner() { return nullptr; }
bool noResumeQuestion(QWidget *) { return false; }

// The profile subsystem sets the profile window; until it does, none opens.
void noProfileWindow() {}

} // namespace

std::function<QString(QWidget *)> chooseFile = openFileDialog;
std::function<QString(QWidget *)> chooseFolder = folderDialog;
std::function<QString(QWidget *)> chooseSavedOrder = savedOrderDialog;
std::function<bool(QWidget *)> askResumePartial = noResumeQuestion;
std::function<void(QWidget *)> askGlobalOrderAddition = noAdditionQuestion;
std::function<UnsavedOrderAnswer(QWidget *)> askUnsavedOrder = askAboutTheOrder;
std::function<void(QWidget *, std::function<void(bool)>)> saveOrder = applicationSaveOrder;
// Starts empty. Main::CreateControls() calls it without a test, and calling an empty std::function
// throws std::bad_function_call.
std::function<MainContainerKind *(QWidget *)> newMainContainer;
std::function<QWidget *(const InspectorRequest &)> newInspectorWindow = noInspector;
std::function<void(QWidget *, double)> flipInspector = noInspectorToFlip;
std::function<void(qint64)> updateSpecialInstructions = noSpecialInstructions;
std::function<void()> closeSpecialInstructions = noSpecialInstructionsWindow;
// Shares the stub of closeSpecialInstructions, since both take no arguments and have nothing to do
// without a window.
std::function<void()> orderTextsChanged = noSpecialInstructionsWindow;
// An empty lambda rather than an empty function, so that Main::takeLine() can call it untested.
std::function<void(const OrderSummary &)> imageLeftOrder = [](const OrderSummary &) {};
std::function<void(const OrderLines &)> savedLinesLoaded = [](const OrderLines &) {};
std::function<QWidget *(const QString &, bool)> newRunSheetViewer = noRunSheetViewer;
std::function<QWidget *()> newServerLog = noServerLog;
std::function<QWidget *()> newBackBurner = noBackBurner;
std::function<void()> showProfileWindow = noProfileWindow;
std::function<void()> quit = [] { StartupHooks::quit(); };
// May stay empty, as the workers test their copy before calling it.
std::function<void()> fileLooked;

// A hook added above but left out here would carry one test's replacement into the next. Subsystem
// registrations are dropped too: newMainContainer must be set again before another Main is made.
void resetToDefaults()
{
    chooseFile = openFileDialog;
    chooseFolder = folderDialog;
    chooseSavedOrder = savedOrderDialog;
    askResumePartial = noResumeQuestion;
    askGlobalOrderAddition = noAdditionQuestion;
    askUnsavedOrder = askAboutTheOrder;
    saveOrder = applicationSaveOrder;
    newMainContainer = nullptr;
    newInspectorWindow = noInspector;
    flipInspector = noInspectorToFlip;
    updateSpecialInstructions = noSpecialInstructions;
    closeSpecialInstructions = noSpecialInstructionsWindow;
    orderTextsChanged = noSpecialInstructionsWindow;
    imageLeftOrder = [](const OrderSummary &) {};
    savedLinesLoaded = [](const OrderLines &) {};
    newRunSheetViewer = noRunSheetViewer;
    newServerLog = noServerLog;
    newBackBurner = noBackBurner;
    showProfileWindow = noProfileWindow;
    quit = [] { StartupHooks::quit(); };
    fileLooked = nullptr;
}

} // namespace MainHooks
