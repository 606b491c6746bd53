// Every window opens wholly within the available area of its screen (the
// screen less the desktop's panels): a window placed partly off it, or one
// that its form grew past the edge, is moved back in, as far as it fits; a
// window larger than the area starts at its top left corner.
//
// GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>

namespace OnScreen {

// Watches every window of the application from now on.
void KeepWindowsOnScreen();

// Where a window frame goes so that it lies within the area.
QPoint PlaceWithin(const QRect &frame, const QRect &available);

} // namespace OnScreen
