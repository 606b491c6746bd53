#include "app/windowhooks.h"

#include "app/standins.h"

namespace WindowHooks {

namespace {
void showMainStandin() { (new Standins::MainStandin)->show(); }
void runPrefsStandin()
{
    Standins::PrefsWindowStandin dialog;
    dialog.exec();
}
// The auxiliary windows' subsystem sets these; until it does, none opens.
QWidget *noAboutWindow() { return nullptr; }
QWidget *noHelpviewer(const QString &) { return nullptr; }
QWidget *noPriceWindow() { return nullptr; }
void noPreview(qint64) {}
} // namespace

std::function<void()> showSplashScreen = showMainStandin;
std::function<void()> runPrefsWindow = runPrefsStandin;
std::function<QWidget *()> newAboutWindow = noAboutWindow;
std::function<QWidget *(const QString &)> newHelpviewer = noHelpviewer;
std::function<QWidget *()> newPriceWindow = noPriceWindow;
std::function<void(qint64)> repaintPreview = noPreview;

void resetToStandins()
{
    showSplashScreen = showMainStandin;
    runPrefsWindow = runPrefsStandin;
    newAboutWindow = noAboutWindow;
    newHelpviewer = noHelpviewer;
    newPriceWindow = noPriceWindow;
    repaintPreview = noPreview;
}

} // namespace WindowHooks
