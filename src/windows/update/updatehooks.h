// What the new-version window asks of the desktop, reached through hooks so
// that tests can answer them.
//
// GUI thread only.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace UpdateHooks {

// The folder that the new version is downloaded into: the user's desktop
// folder (QStandardPaths::DesktopLocation).
extern std::function<QString()> desktopFolder;
// Asks whether the file at path, which exists, may be replaced by the
// download; default: a modal question, "No" unless the customer says "Yes".
extern std::function<bool(QWidget *parent, const QString &path)> askReplaceFile;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace UpdateHooks
