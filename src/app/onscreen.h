// Every window opens wholly within the available area of its screen (the
// screen less the desktop's panels), its frame included, from the moment it
// is mapped: a window is placed before it is mapped, by the frame that the
// window manager gave the run's earlier windows of its kind, and its
// position is given to the manager explicitly. The manager is asked for the
// window's own frame at the same time, and nothing waits for its answer: a
// window whose frame differs from the one it was placed by is placed again
// when the answer comes (an event). A window larger than the
// area starts at its top left corner. A window that the program does not
// place is left to the manager, which places it within the area itself;
// where there is no manager, it is kept within the area like the others.
//
// GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace OnScreen {

// Watches every window of the application from now on.
void KeepWindowsOnScreen();

// Where the program wants the window: the point of its frame that the
// anchor names (its top left corner, its centre, the middle of its right
// edge, ...) at that point of the screen. A window not yet on the screen
// is placed so when it is next shown (once, not on later showings); one
// on the screen is moved there at once. Either way its frame stays within
// the available area. Watches every window from then on, as
// KeepWindowsOnScreen does.
void Place(QWidget *window, const QPoint &point, Qt::Alignment anchor = Qt::AlignLeft | Qt::AlignTop);

// The window's frame as the window manager has it, or as it is likely to
// have it once the window is mapped (for a window that it has not framed
// yet: the frame it gave the run's earlier windows of that kind). The
// window's own geometry where there is no frame.
QRect FrameOf(const QWidget *window);

// Lets the window manager give the window that size exactly. On a scaled
// screen Qt asks the manager to resize its windows in steps of whole screen
// pixels (2 where Qt's pixel is 1.5 of the screen's), counted from the
// window's base size: a size that lies between two steps is cut to the one
// below, and read back 1 px smaller than the window was given. The base size
// is set so that the size lies on a step. A window that its form sizes asks
// before each size it takes; every window as it is mapped.
void AllowSize(QWidget *window, const QSize &size);

// For tests: the frames the manager gave earlier windows are forgotten, as
// at the start of a run.
void ForgetFramesForTesting();

// Where a window frame goes so that it lies within the area.
QPoint PlaceWithin(const QRect &frame, const QRect &available);

// The width a window needs for its title to show whole in the window
// manager's title bar: the title in the application's font made bold (the
// manager's own title font cannot be known; managers draw titles bold, as
// openbox does) and kTitleBarRoom for the frame's icon, buttons and edges
// beside it (openbox's take 110 px). None for a window without a title bar.
int TitleBarWidth(const QWidget *window);
// The same for a title the window may show, framed as it is.
int TitleBarWidth(const QWidget *window, const QString &title);
inline constexpr int kTitleBarRoom = 112;

} // namespace OnScreen
