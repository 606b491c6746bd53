// What the main window needs of the desktop and of the subsystems above it,
// reached through hooks.
//
// Dialogs: the file and folder choosers and the two modal questions are
// hooks so that tests answer them without a dialog ever blocking. Windows
// of later subsystems (the order-entry panel, the large preview, the
// special-instructions window, the order summary, the server transcript,
// the interrupted-uploads window, the customer profile) are created or told
// through hooks that their subsystems set at start-up; until they do, the
// defaults open nothing. The order-entry panel has no default: its
// subsystem must have registered before a main window is made.
//
// A window class of such a subsystem derives from the matching kind below
// (or from the kinds of app/windowhooks.h), so that the main window finds
// its open windows:
//
//     class RunSheetViewer : public QWidget, public RunSheetViewerKind { ... };
//     MainHooks::newRunSheetViewer = [](const QString &text, bool refreshable) {
//         return new RunSheetViewer(text, refreshable);
//     };
//
// GUI thread only (but for fileLooked, called on a worker).
#pragma once

#include "order/ordersummary.h"

#include <QString>
#include <functional>
#include <memory>

class MainContainerKind;
class QWidget;

// The run-sheet viewer (RunSheetViewer): a run sheet in a read-only text
// area. The order summary of the main window is the one titled
// Main::kSummary(); other viewers (the review of an interrupted upload) are
// titled otherwise.
class RunSheetViewerKind {
public:
    virtual ~RunSheetViewerKind() = default;
};

// The interrupted-uploads window (BackBurner).
class BackBurnerKind {
public:
    virtual ~BackBurnerKind() = default;
    // A request to rebuild its list of unfinished orders, served within a
    // second. An upload window sets it on every open BackBurnerKind when
    // its upload starts and when it closes (UploadWindow::UpdateBackBurner).
    bool RelistTheWindow = false;
};

namespace MainHooks {

// ---- dialogs ----------------------------------------------------------------
// The open-file dialog without a type filter: the chosen file's path, or an
// empty text when the customer cancelled.
extern std::function<QString(QWidget *parent)> chooseFile;
// The folder dialog: the chosen folder's path, or empty.
extern std::function<QString(QWidget *parent)> chooseFolder;
// The open-file dialog of Import Order, offering saved orders
// (MyFileTypes::ApplicationLumbrel): the chosen file's path, or empty.
extern std::function<QString(QWidget *parent)> chooseSavedOrder;
// The prompt about uploads an earlier run left unfinished (CrashCatcher),
// modal: true when the customer wants them sent now. Default: nothing
// asked, as "no".
extern std::function<bool(QWidget *parent)> askResumePartial;
// The question whether the order for all images also covers the images
// being added (GlobalOrderAdditionChecker), modal. "No" folds the order and
// the instructions for all images into every existing line and empties them;
// "Yes" changes nothing. Set by the order-entry subsystem
// (GlobalOrderAdditionChecker); default: nothing asked, as "Yes".
extern std::function<void(QWidget *parent)> askGlobalOrderAddition;
// The question when the program is to quit while the order has lines that
// were neither sent nor saved (Main::AskAboutUnsavedOrder), modal. Default:
// a message box with Save Order, Quit and Cancel (the default button, and
// Escape).
enum class UnsavedOrderAnswer { SaveOrder, Quit, Cancel };
extern std::function<UnsavedOrderAnswer(QWidget *parent)> askUnsavedOrder;
// Save Order for that question: done(true) once the order's file is written
// (the order then counts as saved), done(false) when the customer cancelled
// the save dialog or the write failed (the customer is told). Default: the
// application's Save Order (App::SaveOrder); without an application object,
// done(false).
extern std::function<void(QWidget *parent, std::function<void(bool saved)> done)> saveOrder;

// ---- windows of other subsystems ------------------------------------------
// Creates the order-entry panel inside parent (the main window's central
// widget). The object must stay valid as long as parent lives. No default:
// the order-entry subsystem sets it (MainContainer::RegisterHooks).
extern std::function<MainContainerKind *(QWidget *parent)> newMainContainer;

// What a large preview window is opened with.
struct InspectorRequest {
    QString title;         // the file's name
    QString fileLocation;  // the file's path (OrderSummary::filePath())
    double rotationFactor; // the image's recorded rotation, degrees
    qint64 index;          // the image's row when the window opens
    // The image's order line. The window's row is wherever this line is in
    // GlobalMethods::CollectedOrderData now (inspectedRow(): its index
    // there, -1 once the line has left the order), never the row it was
    // opened for.
    std::weak_ptr<OrderSummary> line;
};
// Creates and shows the large preview of one image (InspectorWindow); the
// window implements InspectorWindowKind. The main window keeps it in a
// guarded slot: a window that closes (or is deleted) leaves its own slot
// empty.
extern std::function<QWidget *(const InspectorRequest &request)> newInspectorWindow;
// Turns an open large preview's picture by angle degrees
// (InspectorWindow::Flip(angle, false)).
extern std::function<void(QWidget *inspector, double angle)> flipInspector;
// Points the special-instructions window at a row (SpecialInstructions::
// UpdateIndex, creating the window hidden when needed); -1: no row.
extern std::function<void(qint64 row)> updateSpecialInstructions;
// Closes the special-instructions window when one is open (the upload start).
extern std::function<void()> closeSpecialInstructions;
// Tells the special-instructions window, when one is open, that the order
// texts (an image's services and instructions, those for all images) were
// changed by someone else: it shows them afresh for the image it shows,
// creating no window. Every writer of those texts other than the window
// itself calls it (or points the window at a row, which shows it afresh).
extern std::function<void()> orderTextsChanged;
// An image has left the order (removed by the customer, or with a card it
// was added for); gone is its line, out of GlobalMethods::CollectedOrderData
// already. What other images' texts say of it goes with it: the
// greeting-card subsystem takes its name out of the cards' "Additional
// Files" (GreetingCardWindow::RegisterHooks). Default: nothing.
extern std::function<void(const OrderSummary &gone)> imageLeftOrder;
// The lines of a saved order, before they join the order: what their texts
// say of one another by name is linked by identity, so that it follows the
// renames that joining may bring (the greeting-card subsystem links each
// card to the images it names, GreetingCardWindow::RegisterHooks).
// Default: nothing.
extern std::function<void(const OrderLines &lines)> savedLinesLoaded;
// Creates a run-sheet viewer (RunSheetViewer::Constructor(text,
// refreshable)), not yet shown; the window implements RunSheetViewerKind.
// refreshable: its Refresh button shows and rebuilds the text from
// GlobalMethods::CreateRunSheet().
extern std::function<QWidget *(const QString &text, bool refreshable)> newRunSheetViewer;
// Creates the server-transcript window (ServerLog), not yet shown; it
// implements ServerLogKind (app/windowhooks.h), shows the transcript of the
// run when it opens and takes up later lines by itself.
extern std::function<QWidget *()> newServerLog;
// Creates the interrupted-uploads window (BackBurner), not yet shown; it
// implements BackBurnerKind and fills itself from the working folder.
// Default: none (nullptr).
extern std::function<QWidget *()> newBackBurner;
// Shows the one customer-profile window and brings it to the front; an open
// one keeps what was typed (Profiler::ShowProfileWindow). Set by the
// profile subsystem; default: none opens.
extern std::function<void()> showProfileWindow;

// ---- the application ---------------------------------------------------------
// Ends the program after the main window has closed; default:
// StartupHooks::quit.
extern std::function<void()> quit;

// ---- tests ------------------------------------------------------------------
// Called on the worker of each reading of rows' files (a look at a row's
// file, Main::CallFile; the Upload's reading of changed files) once it has
// read, before its answer goes to the window; tests hold a reading there to
// have it answer after a later one. Taken when the reading starts.
// Default: none.
extern std::function<void()> fileLooked;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace MainHooks
