// The program's fixed name and the places it keeps its files.
//
// Folders, file names and captions use the fixed program name, never the
// executable's file name, so that a renamed or wrapped binary still finds
// the customer's preferences and unfinished orders.
#pragma once

#include <QString>

namespace ProgramInfo {

// "Tessary Lumbrel Client"
QString name();
// The installed executable's name, "tessary-lumbrel-client".
QString executableName();

int majorVersion();
int minorVersion();
int bugVersion();
// "3.8.5"
QString version();
// "Tessary Lumbrel Client 3.8.5"
QString longVersion();
// major.minor.bug in plain decimal digits, the form of version().
QString versionText(qint64 major, qint64 minor, qint64 bug);

// Saved orders: the extension ".vedErera" (with its dot) and the file type's
// name "application/lumbrel".
QString savedOrderExtension();
QString savedOrderType();

// The folder of pictures, the help page and the installation configuration,
// beside the executable: "<dir of executable>/Tessary Lumbrel Client Resources".
// Tests and tools may point elsewhere with setResourcesFolder().
QString resourcesFolder();
void setResourcesFolder(const QString &path);

// The user's application-data folder (~/.local/share, or $XDG_DATA_HOME).
QString applicationDataFolder();
// The program's folder inside it; created 0700 at start-up by
// GlobalMethods::CheckPrefsFolders().
QString programFolder();

} // namespace ProgramInfo
