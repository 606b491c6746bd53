#include "windows/upload/uploadqueue.h"

#include <algorithm>
#include <cmath>

namespace UploadQueue {

bool HasTurn(qint64 windowIndex, bool allowSimultaneous)
{
    return windowIndex == 1 || (windowIndex > 1 && allowSimultaneous);
}

int WindowTop(qint64 n, const QRect &available, int menuBarHeight, int windowHeight)
{
    const qint64 offset = n > 1 ? qint64(0.25 * kCollapsedHeight) : 0;
    const qint64 top = available.top() + std::max<qint64>(n, 1) * (menuBarHeight + offset);
    const qint64 lowest = std::max<qint64>(available.top(), qint64(available.bottom()) + 1 - windowHeight);
    return int(std::min(top, lowest));
}

int OverallPercent(quint64 onServer, quint64 checkPoint, quint64 total, int shown)
{
    if (total == 0)
        return shown;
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
    return aborting ? UploadEnd::ClosePaused : UploadEnd::ReportFailure;
}

QPoint PreviewOrigin(const QSize &canvas, const QSize &picture)
{
    return QPoint(int(std::lround((canvas.width() - picture.width()) * 0.5)),
                  int(std::lround((canvas.height() - picture.height()) * 0.5)));
}

bool QuitsOnClose(qint64 windowIndex, bool uploadSucceeded, bool autoQuitChecked, qsizetype otherUploadWindows)
{
    return windowIndex == 1 && uploadSucceeded && autoQuitChecked && otherUploadWindows == 0;
}

} // namespace UploadQueue
