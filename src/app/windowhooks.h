// The windows of later subsystems that the application object opens or looks
// for, reached through hooks that those subsystems set at start-up (they sit
// above this library and link it). Until they do, the defaults open nothing.
//
// A window class of such a subsystem derives from the matching kind below,
// so that the application object can find its open windows:
//
//     class About : public QDialog, public AboutWindowKind { ... };
//     WindowHooks::newAboutWindow = [] { return new About; };
//
// GUI thread only.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// The About window (one is brought to the front when open).
class AboutWindowKind {
public:
    virtual ~AboutWindowKind() = default;
};

// The price-list window (the first open one is brought to the front).
class PriceWindowKind {
public:
    virtual ~PriceWindowKind() = default;
};

// The server-transcript window: the first open one follows the transcript.
class ServerLogKind {
public:
    virtual ~ServerLogKind() = default;
    // Text to add to the window's log view (its CurrentMessage).
    virtual void AddToCurrentMessage(const QString &text) = 0;
};

// The large preview of one image.
class InspectorWindowKind {
public:
    virtual ~InspectorWindowKind() = default;
    // The row of the window's own image in the order lines (myIndex).
    virtual qint64 inspectedRow() const = 0;
};

namespace WindowHooks {

// The last step of the start-up: creates the splash screen and shows it, not
// modally (the lab-data subsystem).
extern std::function<void()> showSplashScreen;
// Creates a new preferences dialog and runs it modally; returns when it closes.
// Set by the preferences window (PrefsWindow::RegisterHooks); until then
// nothing opens.
extern std::function<void()> runPrefsWindow;
// Whether the main window is busy with the order: listing images,
// rendering their previews or importing a saved order. Save Order refuses
// then, as the order is not whole yet. Set by the main window
// (Main::RegisterHooks); default: false.
extern std::function<bool()> mainWindowBusy;
// Create a window, not yet shown (the auxiliary windows' subsystem); until
// it sets them they create none and answer nullptr.
extern std::function<QWidget *()> newAboutWindow;
extern std::function<QWidget *(const QString &url)> newHelpviewer;
extern std::function<QWidget *()> newPriceWindow;
// Redraws the main window's preview for an order line (Main.Thumbnailviewer).
extern std::function<void(qint64 row)> repaintPreview;
// Asked by the Quit command before any window closes: whether the quit may
// go on now. The upload windows' subsystem sets it: while uploads run it
// asks the customer once, pauses them on yes (each stays resumable at the
// next start) and carries out the quit itself once the last one has
// closed; it answers false meanwhile, and when the customer says no.
// Default: true (nothing to stop).
extern std::function<bool()> stopUploadsBeforeQuit;
// Asked by the Quit command next, still before any window closes: whether
// the quit may go on. The main window sets it: an order with lines that was
// neither sent nor saved is asked about once (Save Order, Quit, Cancel).
// Default: true (nothing to keep).
extern std::function<bool()> keepOrderBeforeQuit;

// The quit without questions (MenuHandlers::QuitWithoutQuestions) ends every
// upload at once: each pauses where it is, stays resumable, and its window
// goes. Set by the upload windows' subsystem; default: nothing to end.
extern std::function<void()> endUploadsAtOnce;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace WindowHooks
