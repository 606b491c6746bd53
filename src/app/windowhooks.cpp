#include "app/windowhooks.h"

#include "app/standins.h"

namespace WindowHooks {

namespace {
void showMainStandin() { (new Standins::MainStandin)->show(); }
// The preferences window registers its own (windows/prefs).
void noPrefsWindow() {}
// The auxiliary windows' subsystem sets these; until it does, none opens.
QWidget *noAboutWindow() { return nullptr; }
QWidget *noHelpviewer(const QString &) { return nullptr; }
QWidget *noPriceWindow() { return nullptr; }
void noPreview(qint64) {}
bool nothingToStop() { return true; }
} // namespace

std::function<void()> showSplashScreen = showMainStandin;
std::function<void()> runPrefsWindow = noPrefsWindow;
std::function<QWidget *()> newAboutWindow = noAboutWindow;
std::function<QWidget *(const QString &)> newHelpviewer = noHelpviewer;
std::function<QWidget *()> newPriceWindow = noPriceWindow;
std::function<void(qint64)> repaintPreview = noPreview;
std::function<bool()> stopUploadsBeforeQuit = nothingToStop;

void resetToStandins()
{
    showSplashScreen = showMainStandin;
    runPrefsWindow = noPrefsWindow;
    newAboutWindow = noAboutWindow;
    newHelpviewer = noHelpviewer;
    newPriceWindow = noPriceWindow;
    repaintPreview = noPreview;
    stopUploadsBeforeQuit = nothingToStop;
}

} // namespace WindowHooks
