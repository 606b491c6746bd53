// Stand-ins for windows of later subsystems, opened by the hooks of
// app/windowhooks.h until those subsystems set their own. Each does the
// least its callers here need.
#pragma once

#include "app/windowhooks.h"

#include <QMainWindow>

namespace Standins {

// The main window until the main-window subsystem is there: an empty window
// titled with the program's name.
class MainStandin : public QMainWindow {
    Q_OBJECT
public:
    MainStandin();
};

} // namespace Standins
