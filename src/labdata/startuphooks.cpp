/*
 * Holds the replaceable functions through which the start-up reaches windows, message boxes, the
 * network check and the quit. Each hook starts with a working default, so callers can call it
 * without testing for an empty function. A subsystem replaces a default by assigning to the hook,
 * and the next call uses the new one.
 */
#include "labdata/startuphooks.h"

#include "app/core/globalmethods.h"
#include "app/core/programinfo.h"
#include "labdata/configfetch.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMessageBox>

Q_LOGGING_CATEGORY(lcStartup, "lumbrel.labdata.startup")

namespace {

// The main window registers its own (windows/main); without it nothing
// opens.
void noMainWindow() { qCWarning(lcStartup) << "no main window registered"; }

// The profile window registers its own (windows/profile); without it
// nothing opens.
void noProfileWindow() { qCWarning(lcStartup) << "no customer profile window registered"; }

bool noProfilerOpen() { return false; }

// Null makes StartDocument keep a handed-over document and look again every 100 ms.
QWidget *noMainWindowShown() { return nullptr; }

void logDocument(const QString &path, bool savedOrder)
{
    qCWarning(lcStartup) << "no main window to take" << (savedOrder ? "the saved order" : "the document")
                         << path;
}

// The new-version window registers its own (windows/update).
void dropNewVersionCheck(ConfigFetch *check)
{
    qCWarning(lcStartup) << "no new-version window to show version" << check->pNewVersion;
    // The check arrives without a parent, so this default must free it as the window would.
    delete check;
}

void modalMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, ProgramInfo::name(), text, QMessageBox::Ok, parent);
    // exec() runs its own event loop: timers and network answers still reach the caller's objects
    // while the box is open.
    box.exec();
}

void quitApplication()
{
    // Queued, so the caller finishes its current step before the application quits.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

} // namespace

namespace StartupHooks {

std::function<void()> showMainWindow = noMainWindow;
std::function<void()> showProfileWindow = noProfileWindow;
std::function<bool()> profileWindowOpen = noProfilerOpen;
std::function<void(const QString &, bool)> openDocument = logDocument;
std::function<QWidget *()> shownMainWindow = noMainWindowShown;
std::function<void(ConfigFetch *)> showNewVersionWindow = dropNewVersionCheck;
std::function<void(QObject *, std::function<void(bool)>)> checkNetwork = GlobalMethods::CheckForNetwork;
std::function<void(QWidget *, const QString &)> showMessage = modalMessage;
std::function<void()> quit = quitApplication;

// A new hook needs its default here too, or a test's replacement stays set for the next test.
void resetToDefaults()
{
    showMainWindow = noMainWindow;
    showProfileWindow = noProfileWindow;
    profileWindowOpen = noProfilerOpen;
    openDocument = logDocument;
    shownMainWindow = noMainWindowShown;
    showNewVersionWindow = dropNewVersionCheck;
    checkNetwork = GlobalMethods::CheckForNetwork;
    showMessage = modalMessage;
    quit = quitApplication;
}

} // namespace StartupHooks
