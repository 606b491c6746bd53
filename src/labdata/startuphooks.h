// What the start-up (the splash screen) needs of later subsystems and of the
// desktop, reached through hooks. The main window, the customer profile
// window and the new-version window sit above this library: their
// subsystems set the hooks at start-up. Until they do, the defaults open
// nothing (and note it in the log).
//
// The network check, the modal message boxes and the quit are hooks too, so
// that tests can answer them.
//
// GUI thread only.
#pragma once

#include <QString>
#include <functional>

class ConfigFetch;
class QObject;
class QWidget;

namespace StartupHooks {

// Shows the main window (Main::Main(), then show()). Called when the splash
// screen closes and the preferences hold a customer profile.
extern std::function<void()> showMainWindow;
// Shows the customer profile window (Profiler); its own closing shows the
// main window. Called when the splash screen closes without a profile. Set
// by the profile window (Profiler::RegisterHooks); until then nothing opens.
extern std::function<void()> showProfileWindow;
// Whether a customer profile window is open; the hand-over waits while one
// is. Set by the profile window; until then none is.
extern std::function<bool()> profileWindowOpen;
// Hands the document the program was started with to the main window,
// creating it hidden when none exists: Main::importTheOrder for a saved
// order (savedOrder true: the type "application/lumbrel", ".vedErera"),
// Main::SortFilesAndDrawThumbs for anything else.
extern std::function<void(const QString &path, bool savedOrder)> openDocument;
// The main window while it is shown, else nullptr (none yet, or hidden
// behind the customer profile window's first run). Set by the main window;
// until then there is none.
extern std::function<QWidget *()> shownMainWindow;
// Opens the new-version window for the finished check and shows it, not
// modal (UpdateAlertWindow::Constructor with the check as its mySocket).
// The check is handed over without a parent: the window takes ownership.
// Set by the new-version window (UpdateAlertWindow::RegisterHooks); until
// then the check is deleted.
extern std::function<void(ConfigFetch *check)> showNewVersionWindow;

// Whether the network is usable (GlobalMethods::CheckForNetwork); done is
// called once, in context's thread.
extern std::function<void(QObject *context, std::function<void(bool usable)> done)> checkNetwork;
// Shows a modal message box of the start-up and returns when it is
// dismissed.
extern std::function<void(QWidget *parent, const QString &text)> showMessage;
// Asks the application to quit.
extern std::function<void()> quit;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace StartupHooks
