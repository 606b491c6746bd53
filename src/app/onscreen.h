// Every window opens wholly within the available area of its screen (the
// screen less the desktop's panels): a window placed partly off it, or one
// that its form grew past the edge, is moved back in, as far as it fits; a
// window larger than the area starts at its top left corner.
//
// GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace OnScreen {

// Watches every window of the application from now on.
void KeepWindowsOnScreen();

// The window's frame as the window system has it: Qt learns a frame only
// from a move of the window after the window manager framed it, so a
// window framed where it stands (as a notice is) is asked of the X server's
// frame extents. The window's own geometry where it has no frame (yet).
QRect FrameOf(const QWidget *window);

// Where a window frame goes so that it lies within the area.
QPoint PlaceWithin(const QRect &frame, const QRect &available);

} // namespace OnScreen
