#include "app/windowhooks.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWindowHooks, "lumbrel.app.windowhooks")

namespace WindowHooks {

namespace {
// The splash screen registers its own (labdata); without it nothing opens.
void noSplashScreen() { qCWarning(lcWindowHooks) << "no splash screen registered"; }
// The preferences window registers its own (windows/prefs).
void noPrefsWindow() {}
bool notBusy() { return false; }
// The auxiliary windows' subsystem sets these; until it does, none opens.
QWidget *noAboutWindow() { return nullptr; }
QWidget *noHelpviewer(const QString &) { return nullptr; }
QWidget *noPriceWindow() { return nullptr; }
void noPreview(qint64) {}
bool nothingToStop() { return true; }
void nothingToEnd() {}
} // namespace

std::function<void()> showSplashScreen = noSplashScreen;
std::function<void()> runPrefsWindow = noPrefsWindow;
std::function<bool()> mainWindowBusy = notBusy;
std::function<QWidget *()> newAboutWindow = noAboutWindow;
std::function<QWidget *(const QString &)> newHelpviewer = noHelpviewer;
std::function<QWidget *()> newPriceWindow = noPriceWindow;
std::function<void(qint64)> repaintPreview = noPreview;
std::function<bool()> stopUploadsBeforeQuit = nothingToStop;
std::function<bool()> keepOrderBeforeQuit = nothingToStop;
std::function<void()> endUploadsAtOnce = nothingToEnd;

void resetToDefaults()
{
    showSplashScreen = noSplashScreen;
    runPrefsWindow = noPrefsWindow;
    mainWindowBusy = notBusy;
    newAboutWindow = noAboutWindow;
    newHelpviewer = noHelpviewer;
    newPriceWindow = noPriceWindow;
    repaintPreview = noPreview;
    stopUploadsBeforeQuit = nothingToStop;
    keepOrderBeforeQuit = nothingToStop;
    endUploadsAtOnce = nothingToEnd;
}

} // namespace WindowHooks
