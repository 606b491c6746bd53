// The application core's share of the LabModule module: the name of the
// program's folder. The order model declares its own share of LabModule in
// order/.
#pragma once

#include <QString>

namespace LabModule {

// The name (not a path) of the program's folder in the user's
// application-data folder; empty until start-up sets it
// (GlobalMethods::CheckPrefsFolders). Every part that keeps files in the
// program's folder takes the application-data folder's child of this name.
// Set once at start-up on the GUI thread; only read afterwards.
extern QString ApplicationPrefsFolder;

} // namespace LabModule
