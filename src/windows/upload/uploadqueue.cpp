/*
 * Holds the upload windows' decisions as functions of their arguments alone; no state is kept
 * between calls. Callers therefore pass in what must carry over, such as the percentage already
 * shown or the frames now open.
 */
#include "windows/upload/uploadqueue.h"

#include <algorithm>
#include <cmath>

namespace UploadQueue {

// An index of 0 or less has no turn, even with simultaneous uploads allowed.
bool HasTurn(qint64 windowIndex, bool allowSimultaneous)
{
    return windowIndex == 1 || (windowIndex > 1 && allowSimultaneous);
}

QPoint WindowPlace(const QList<QRect> &openFrames, const QRect &available, const QSize &frame)
{
    // At least one row and column, so a frame larger than the area still gets its top left. An
    // area of 1000 x 700 with frames of 400 x 220 gives 3 rows and 2 columns.
    const int rows = std::max(1, available.height() / std::max(1, frame.height()));
    const int columns = std::max(1, available.width() / std::max(1, frame.width()));
    QPoint best = available.topLeft();
    qsizetype fewest = -1;
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
            const QPoint place(available.left() + column * frame.width(), available.top() + row * frame.height());
            const QRect here(place, frame);
            const qsizetype covering = std::count_if(openFrames.begin(), openFrames.end(),
                                                     [&](const QRect &open) { return open.intersects(here); });
            if (covering == 0)
                return place;
            // Strictly fewer, so on a tie the earlier place wins.
            if (fewest < 0 || covering < fewest) {
                fewest = covering;
                best = place;
            }
        }
    }
    return best;
}

int OverallPercent(quint64 onServer, quint64 checkPoint, quint64 total, int shown)
{
    if (total == 0)
        return shown;
    // Added as doubles, so the sum cannot wrap. 150 and 50 of 300 give 67, but a bar already at 70
    // stays there.
    const double ratio = (double(onServer) + double(checkPoint)) / double(total);
    const int value = int(std::min<double>(100.0, std::round(ratio * 100.0)));
    return std::max(value, shown);
}

UploadEnd EndOf(UploadOutcome outcome, bool aborting)
{
    switch (outcome) {
    case UploadOutcome::Succeeded:
        return UploadEnd::SendMail;
    case UploadOutcome::Paused:
        return UploadEnd::ClosePaused;
    case UploadOutcome::Failed:
        break;
    }
    // A failure while a pause is under way ends as a pause, not as an error.
    return aborting ? UploadEnd::ClosePaused : UploadEnd::ReportFailure;
}

QPoint PreviewOrigin(const QSize &canvas, const QSize &picture)
{
    // Negative for a larger picture: 200 wide in a canvas of 150 starts at -25.
    return QPoint(int(std::lround((canvas.width() - picture.width()) * 0.5)),
                  int(std::lround((canvas.height() - picture.height()) * 0.5)));
}

bool QuitsOnClose(bool autoQuitChecked, qsizetype otherWindows, bool othersSent, bool sent, bool failureShown)
{
    return autoQuitChecked && otherWindows == 0 && othersSent && (sent || failureShown);
}

bool SessionCompleted(bool autoQuitChecked, qsizetype otherWindows, bool everyOrderSent)
{
    return autoQuitChecked && otherWindows == 0 && everyOrderSent;
}

} // namespace UploadQueue
