// The document the program is asked to open: given on its command line, or
// handed over while it runs by a later start on the same data folder
// (ProgramInstance). AppState::droppedFolderitem keeps it, the later one
// replacing the earlier, and it goes to the main window as the start's own
// does: a saved order is imported, anything else listed.
//
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace StartDocument {

// Whether the path names a saved order (".vedErera", a file).
bool IsSavedOrder(const QString &path);

// Hands the kept document, if any, to the main window
// (StartupHooks::openDocument) and forgets it. The splash screen calls it as
// it hands over.
void PassToMainWindow();

// Documents handed over while the program runs: kept as the start's own are
// (AppState::OpenDocuments: the last that names a file or a folder). While
// the splash screen runs, it passes the document on; later it goes to the
// main window once that is shown and free (not while the customer profile
// window stands before it, the main window fills its list or a question is
// open). The program's front window comes to the front at once, the main
// window again when it takes the document.
void HandedOver(const QStringList &documents);

} // namespace StartDocument
