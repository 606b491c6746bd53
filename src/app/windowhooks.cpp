#include "app/windowhooks.h"

#include "app/standins.h"

namespace WindowHooks {

namespace {
void showMainStandin() { (new Standins::MainStandin)->show(); }
// The preferences window registers its own (windows/prefs).
void noPrefsWindow() {}
QWidget *newAboutStandin() { return new Standins::AboutStandin; }
QWidget *newHelpviewerStandin(const QString &url) { return new Standins::HelpviewerStandin(url); }
QWidget *newPriceWindowStandin() { return new Standins::PriceWindowStandin; }
void noPreview(qint64) {}
} // namespace

std::function<void()> showSplashScreen = showMainStandin;
std::function<void()> runPrefsWindow = noPrefsWindow;
std::function<QWidget *()> newAboutWindow = newAboutStandin;
std::function<QWidget *(const QString &)> newHelpviewer = newHelpviewerStandin;
std::function<QWidget *()> newPriceWindow = newPriceWindowStandin;
std::function<void(qint64)> repaintPreview = noPreview;

void resetToStandins()
{
    showSplashScreen = showMainStandin;
    runPrefsWindow = noPrefsWindow;
    newAboutWindow = newAboutStandin;
    newHelpviewer = newHelpviewerStandin;
    newPriceWindow = newPriceWindowStandin;
    repaintPreview = noPreview;
}

} // namespace WindowHooks
