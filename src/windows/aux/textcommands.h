// The File commands of the two text windows (run sheet, server transcript):
// Page Setup, Print and Save Text of the text on show, registered by item
// name for the window's own menu bar (specialMenu).
//
//  - Print hands the text area's text as it is at that moment to
//    App::DoPrinting (the run's one page setup); Page Setup runs
//    App::DoPageSetup.
//  - Save Text asks for a file (AuxHooks::chooseSaveFile) with a suggested
//    name and writes the text exactly, replacing the file whole or not at
//    all, on a writer thread of its own (the saves one after the other), so
//    that the window never waits for the disk; it may close meanwhile. A
//    file that cannot be written is reported by an "Error" notification
//    that names it; the text on show stays as it is.
//
// Every handler answers false (not handled). GUI thread only.
#pragma once

#include <QString>
#include <functional>

class QPlainTextEdit;
class QWidget;

namespace TextCommands {

void AddMenuHandlers(QWidget *window, QPlainTextEdit *area, std::function<QString()> suggestedName);

// Save Text on its own: false when the customer cancelled, else the text
// (a copy) goes to the writer.
bool SaveText(QWidget *window, const QString &text, const QString &suggestedName);

} // namespace TextCommands
