// The rules of the upload windows that need no widget: whose turn it is in
// the queue, where a window goes on the screen, the progress of a whole
// order, how an upload's end is handled, the place of the preview picture,
// and when the program quits after the uploads.
//
// Every open upload window carries a number, 1 up to the number of open
// upload windows, in the order of opening. Number 1 uploads; the others
// wait, unless the customer allows simultaneous uploads ("AllowSimultaneous",
// which reads True when it is missing; a new preferences document starts
// with False). When a window closes, every window
// behind it moves up by one.
#pragma once

#include "upload/curluploadthread.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace UploadQueue {

// Whether the window with this queue number uploads now.
bool HasTurn(qint64 windowIndex, bool allowSimultaneous);

// The content height of a window whose order details are hidden, and of one
// that shows them.
inline constexpr int kCollapsedHeight = 195;
inline constexpr int kExpandedHeight = 342;

// Where a new upload window of that frame size stands: the first place,
// from the available area's top left down a column and then in the next
// column to the right, that covers none of the frames of the upload windows
// already open, so that every window's status, progress bars and Pause
// button stay in sight. When every place of the area is taken, the place
// that the fewest frames cover.
QPoint WindowPlace(const QList<QRect> &openFrames, const QRect &available, const QSize &frame);

// The overall progress in percent: the bytes of the files finished plus
// those of the files under way, of the order's total, rounded; never more
// than 100, and never below what is shown (a total of 0 leaves it).
int OverallPercent(quint64 onServer, quint64 checkPoint, quint64 total, int shown);

// What follows the end of an upload.
enum class UploadEnd {
    SendMail,      // every file is on the server: the confirmation goes out
    ReportFailure, // a file could not be sent: the customer is told, the order stays for later
    ClosePaused,   // paused by the customer: the window closes, the order stays for later
};
// Decided by how the upload ended. An order whose last transfer succeeded
// counts as sent whatever the Pause button did meanwhile: it is never left
// as interrupted (it would be sent, and confirmed, a second time).
UploadEnd EndOf(UploadOutcome outcome, bool aborting);

// Where the preview picture's top-left corner goes: centred in the canvas,
// drawn at its own size (a larger picture is cut off at the edges).
QPoint PreviewOrigin(const QSize &canvas, const QSize &picture);

// The program quits by itself after the uploads (the order-entry panel's
// box "Quit when uploads are finished." checked) only when the last upload
// window of the run closes and every order of the run was sent. A window
// that shows why its order was not sent stays until the customer closes it,
// and the quit waits for that: the customer's close of the last window
// quits when every other order of the run was sent. A paused order is left
// for later, and so is the program.
//
// Whether closing this window quits the program. otherWindows: the upload
// windows still open besides it (in the queue or showing a failure);
// othersSent: every other order of the run was sent; sent: this one was;
// failureShown: this window showed why its order was not sent, until the
// customer closed it.
bool QuitsOnClose(bool autoQuitChecked, qsizetype otherWindows, bool othersSent, bool sent, bool failureShown);
// Whether the session-completed notice ("... automatically quit after
// successfully completing all uploads.") is due as this window's mail has
// ended: the program quits as it closes, every order of the run sent.
bool SessionCompleted(bool autoQuitChecked, qsizetype otherWindows, bool everyOrderSent);

} // namespace UploadQueue
