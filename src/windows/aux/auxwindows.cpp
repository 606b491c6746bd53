/*
 * Fills the hooks through which other code opens these windows without knowing their classes. Each
 * opening hook makes a new window per call and hands its pointer to the caller, and a hook has to
 * be set before its first use.
 */
#include "windows/aux/auxwindows.h"

#include "app/windowhooks.h"
#include "windows/aux/about.h"
#include "windows/aux/helpviewer.h"
#include "windows/aux/inspectorwindow.h"
#include "windows/aux/pricewindow.h"
#include "windows/aux/runsheetviewer.h"
#include "windows/aux/serverlog.h"
#include "windows/main/mainhooks.h"

namespace AuxWindows {

void RegisterHooks()
{
    WindowHooks::newAboutWindow = [] { return new About; };
    WindowHooks::newHelpviewer = [](const QString &url) { return new Helpviewer(url); };
    WindowHooks::newPriceWindow = [] { return new PriceWindow; };
    MainHooks::newInspectorWindow = [](const MainHooks::InspectorRequest &request) {
        auto *window = new InspectorWindow(request);
        // The inspector is shown here already; the other hooks return their window without showing
        // it.
        window->show();
        return window;
    };
    MainHooks::flipInspector = [](QWidget *window, double angle) {
        // The cast gives null for a null pointer or another kind of window, and the call then does
        // nothing.
        if (auto *inspector = qobject_cast<InspectorWindow *>(window))
            inspector->Flip(angle, false);
    };
    MainHooks::newRunSheetViewer = [](const QString &text, bool refreshable) {
        return new RunSheetViewer(text, refreshable);
    };
    MainHooks::newServerLog = [] { return new ServerLog; };
}

} // namespace AuxWindows
