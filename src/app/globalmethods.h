// The widget share of the GlobalMethods module: the one way the program
// opens the preferences dialog, the help window and the About window, and
// the turning of pictures. The widget-free helpers are in
// app/core/globalmethods.h.
//
// GUI thread only.
#pragma once

#include "app/core/globalmethods.h"
#include "app/dialogwindow.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

namespace GlobalMethods {

// A new preferences dialog, run modally; returns when it closes.
void ShowPrefs();
// Brings every open About window to the front; opens one when none is open.
void ShowAboutWindow();
// Opens the help page "readme.html" of the language folder (kmyReadMeFolder)
// in the resources folder in a new help window; when the language folder is
// missing, an "Error" notification says that online help is not available.
void ShowInstructions();

// The open (visible) top-level windows of a kind, frontmost first (the
// program's window order, DialogWindow::windowOrder).
template <typename Kind>
QList<QWidget *> OpenWindowsOf()
{
    QList<QWidget *> found;
    for (QWidget *window : DialogWindow::windowOrder()) {
        if (dynamic_cast<Kind *>(window))
            found << window;
    }
    return found;
}

// Shows a window (one minimized as it was before) and brings it to the
// front; nullptr does nothing.
void BringToFront(QWidget *window);

// The picture turned by angle degrees (positive: clockwise) about its
// centre, the uncovered area filled with background. Quarter turns are
// exact: every pixel kept, width and height exchanged for an odd number.
QImage RotatePicture(const QImage &picture, const QColor &background, double angle);

// Turns the picture (RotatePicture) and returns the result. When window is
// an inspector window (InspectorWindowKind) and carryOver is true, the turn
// is carried over to that window's own order line: its thumbnail is turned
// the same way and stored as JPEG (quality 80), its rotation grows by the
// angle, and the main window's preview of that row is redrawn. A line whose
// thumbnail is not rendered yet only has its rotation grow; a row that is
// not an order line changes nothing.
QImage DoPictureFlip(const QImage &picture, const QColor &background, double angle, QWidget *window,
                     bool carryOver);

} // namespace GlobalMethods
