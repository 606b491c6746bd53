// The dialogs of the auxiliary windows, reached through hooks so that tests
// answer them without a dialog ever blocking.
//
// GUI thread only.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace AuxHooks {

// The save-file dialog with a suggested file name and no type filter: the
// chosen path, or an empty text when the customer cancelled.
extern std::function<QString(QWidget *parent, const QString &suggestedName)> chooseSaveFile;
// A modal message with an OK button; returns when it is closed.
extern std::function<void(QWidget *parent, const QString &text)> showMessage;

// Puts the defaults back (tests).
void resetToDefaults();

} // namespace AuxHooks
