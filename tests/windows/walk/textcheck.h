// Whether every text of a window is shown whole: a walk over the window's
// visible controls that names each text that its control cuts, elides,
// wraps out of sight or shows below the smallest size of the forms.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace textcheck {

// One line per fault: "<window> / <object name> (<class>): <what> \"<text>\"".
// The window must be shown (only what is visible is walked).
QStringList faults(QWidget *window, const QString &windowName);

} // namespace textcheck
