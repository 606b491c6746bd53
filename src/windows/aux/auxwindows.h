// The auxiliary windows' registration: sets the hooks through which the
// application core and the main window open them (app/windowhooks.h,
// windows/main/mainhooks.h):
//
//   About            WindowHooks::newAboutWindow
//   Helpviewer       WindowHooks::newHelpviewer
//   PriceWindow      WindowHooks::newPriceWindow
//   InspectorWindow  MainHooks::newInspectorWindow, MainHooks::flipInspector
//   RunSheetViewer   MainHooks::newRunSheetViewer
//   ServerLog        MainHooks::newServerLog
//
// (libcurlLicense is opened by the About window itself.) Called once by the
// bootstrap, before the event loop starts.
#pragma once

namespace AuxWindows {

void RegisterHooks();

} // namespace AuxWindows
