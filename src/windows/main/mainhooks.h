// What the main window needs of the desktop and of the subsystems above it,
// reached through hooks.
//
// Dialogs: the file and folder choosers and the two modal questions are
// hooks so that tests answer them without a dialog ever blocking. Windows
// of later subsystems (the order-entry panel, the large preview, the
// special-instructions window) are created or told through hooks that their
// subsystems set at start-up; until they do, the defaults use the small
// stand-ins of windows/main/maincontainer_standin.h and
// windows/main/windows_standin.h.
//
// GUI thread only.
#pragma once

#include <QString>
#include <functional>

class MainContainerKind;
class QWidget;

namespace MainHooks {

// ---- dialogs ----------------------------------------------------------------
// The open-file dialog without a type filter: the chosen file's path, or an
// empty text when the customer cancelled.
extern std::function<QString(QWidget *parent)> chooseFile;
// The folder dialog: the chosen folder's path, or empty.
extern std::function<QString(QWidget *parent)> chooseFolder;
// The prompt about uploads an earlier run left unfinished (CrashCatcher),
// modal: true when the customer wants them sent now.
extern std::function<bool(QWidget *parent)> askResumePartial;
// The question whether the order for all images also covers the images
// being added (GlobalOrderAdditionChecker), modal. "No" folds the order and
// the instructions for all images into every existing line and empties them;
// "Yes" changes nothing.
extern std::function<void(QWidget *parent)> askGlobalOrderAddition;

// ---- windows of other subsystems ------------------------------------------
// Creates the order-entry panel inside parent (the main window's central
// widget). The object must stay valid as long as parent lives.
extern std::function<MainContainerKind *(QWidget *parent)> newMainContainer;

// What a large preview window is opened with.
struct InspectorRequest {
    QString title;         // the file's name
    QString fileLocation;  // the file's path (OrderSummary::filePath())
    double rotationFactor; // the image's recorded rotation, degrees
    qint64 index;          // the image's row
};
// Creates and shows the large preview of one image (InspectorWindow); the
// window implements InspectorWindowKind.
extern std::function<QWidget *(const InspectorRequest &request)> newInspectorWindow;
// Turns an open large preview's picture by angle degrees
// (InspectorWindow::Flip(angle, false)).
extern std::function<void(QWidget *inspector, double angle)> flipInspector;
// Points the special-instructions window at a row (SpecialInstructions::
// UpdateIndex, creating the window hidden when needed); -1: no row.
extern std::function<void(qint64 row)> updateSpecialInstructions;

// ---- the application ---------------------------------------------------------
// Ends the program after the main window has closed.
extern std::function<void()> quit;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace MainHooks
