// The program's start-up up to the event loop, after the application object
// exists: the data folder taken for this run (one running copy per data
// folder: a later start hands its documents to the copy that runs and
// ends; app/core/programinstance.h), the installation configuration (the
// cipher key comes only from it), the file types of the main window, the
// version data and the main menu bar (MenuBar1), the five
// application-level menu handlers bound by item name, the hooks of every subsystem, notifications opened as windows
// on the GUI thread, and the documents the program was opened with. The
// program's entry runs it, and so do tests that start the whole program in
// their own process.
//
// It links every subsystem, so it sits at the top of the link order.
#pragma once

#include <QString>
#include <QStringList>

class App;

namespace Bootstrap {

struct Outcome {
    // Another copy of the program runs with this data folder and took the
    // documents: the program ends here (exit 0).
    bool handedOver = false;
    // Why the program cannot start; no window of its own has opened then.
    QString error;
    // The event loop may start (its first turn runs App::Event_Open).
    bool run() const { return !handedOver && error.isEmpty(); }
};

// Runs the start-up's steps in order.
Outcome Start(App &app, const QStringList &documents);

} // namespace Bootstrap
