// The upload windows' rules without a window: the queue's turn, placing,
// the overall progress, the end of an upload, the preview's place and the
// quit after the uploads.
#include "windows/upload/uploadqueue.h"

#include <gtest/gtest.h>

namespace {

using namespace UploadQueue;

TEST(UploadQueue, OnlyNumberOneUploadsUnlessSimultaneousUploadsAreAllowed)
{
    struct Case {
        qint64 index;
        bool simultaneous;
        bool turn;
    };
    const Case cases[] = {
        {1, false, true}, {2, false, false}, {3, false, false},
        {1, true, true},  {2, true, true},   {0, true, false}, // not opened yet
    };
    for (const Case &c : cases)
        EXPECT_EQ(HasTurn(c.index, c.simultaneous), c.turn) << c.index << " " << c.simultaneous;
}

TEST(UploadQueue, NewWindowsStandWhereTheyCoverNoOpenWindow)
{
    const QSize frame(404, 220);
    const QRect screen(0, 30, 1600, 970); // below a panel of 30 pixels
    // The first at the area's top left, the next ones below it, each
    // wholly clear of the others: 4 fit down the area, then a new column.
    QList<QRect> open;
    QList<QPoint> places;
    for (int n = 0; n < 6; ++n) {
        const QPoint place = WindowPlace(open, screen, frame);
        for (const QRect &other : std::as_const(open))
            EXPECT_FALSE(other.intersects(QRect(place, frame))) << n;
        EXPECT_TRUE(screen.contains(QRect(place, frame))) << n;
        places.append(place);
        open.append(QRect(place, frame));
    }
    EXPECT_EQ(places.at(0), QPoint(0, 30));
    EXPECT_EQ(places.at(1), QPoint(0, 250));
    EXPECT_EQ(places.at(3), QPoint(0, 690));
    EXPECT_EQ(places.at(4), QPoint(404, 30));
    // A window that closed leaves its place to the next one.
    open.removeAt(1);
    EXPECT_EQ(WindowPlace(open, screen, frame), QPoint(0, 250));
    // A second screen below the first: the window stays on it.
    EXPECT_EQ(WindowPlace({}, QRect(0, 1000, 1600, 1000), frame), QPoint(0, 1000));
    // A full area: the place the fewest windows cover.
    const QRect small(0, 0, 404, 440);
    QList<QRect> full{QRect(0, 0, 404, 220), QRect(0, 220, 404, 220), QRect(0, 0, 404, 220)};
    EXPECT_EQ(WindowPlace(full, small, frame), QPoint(0, 220));
}

TEST(UploadQueue, OverallProgressRoundsOnlyRisesAndStopsAtTheWhole)
{
    struct Case {
        quint64 onServer, checkPoint, total;
        int shown, expected;
    };
    const Case cases[] = {
        {1499, 0, 10000, 0, 15},   // 14.99 rounds to 15
        {1000, 4000, 10000, 0, 50}, // files done plus the one under way
        {0, 1000, 10000, 40, 40},   // lower than shown: the bar stays
        {5, 0, 0, 7, 7},            // no total: no value, the bar stays
        {9000, 9000, 10000, 0, 100}, // sizes changed since: never past 100
    };
    for (const Case &c : cases)
        EXPECT_EQ(OverallPercent(c.onServer, c.checkPoint, c.total, c.shown), c.expected)
            << c.onServer << "+" << c.checkPoint << "/" << c.total;
}

TEST(UploadQueue, AnOrderWhoseLastTransferSucceededIsNeverLeftAsPaused)
{
    EXPECT_EQ(EndOf(UploadOutcome::Succeeded, false), UploadEnd::SendMail);
    EXPECT_EQ(EndOf(UploadOutcome::Succeeded, true), UploadEnd::SendMail);
    EXPECT_EQ(EndOf(UploadOutcome::Paused, true), UploadEnd::ClosePaused);
    EXPECT_EQ(EndOf(UploadOutcome::Failed, false), UploadEnd::ReportFailure);
    // Broken off while the customer paused: no failure notice on top.
    EXPECT_EQ(EndOf(UploadOutcome::Failed, true), UploadEnd::ClosePaused);
}

TEST(UploadQueue, ThePreviewIsCentredAtItsOwnSize)
{
    const QSize canvas(150, 150);
    EXPECT_EQ(PreviewOrigin(canvas, QSize(150, 100)), QPoint(0, 25));
    EXPECT_EQ(PreviewOrigin(canvas, QSize(120, 150)), QPoint(15, 0));
    EXPECT_EQ(PreviewOrigin(canvas, QSize(150, 150)), QPoint(0, 0));
    EXPECT_EQ(PreviewOrigin(canvas, QSize(200, 160)), QPoint(-25, -5));
}

// The program quits by itself only when every order of the run was sent; a
// window that shows why its order was not sent holds the quit until the
// customer closes it, and its close then quits when the rest were sent.
TEST(UploadQueue, TheProgramQuitsAfterTheUploadsOnlyWhenEveryOrderWasSent)
{
    struct Case {
        const char *why;
        bool autoQuit;
        qsizetype otherWindows;
        bool othersSent, sent, failureShown;
        bool quits;
    } cases[] = {
        {"the last window, every order sent", true, 0, true, true, false, true},
        {"the box is not checked", false, 0, true, true, false, false},
        {"another window is still open", true, 1, true, true, false, false},
        {"a failed order's window is still open", true, 1, false, true, false, false},
        {"an earlier order of the run was not sent", true, 0, false, true, false, false},
        {"paused: left for later", true, 0, true, false, false, false},
        {"the customer closes the last window, which shows a failure", true, 0, true, false, true, true},
        {"... while another order was not sent either", true, 0, false, false, true, false},
        {"... while another window is open", true, 1, true, false, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuitsOnClose(c.autoQuit, c.otherWindows, c.othersSent, c.sent, c.failureShown), c.quits) << c.why;

    // The notice that every upload succeeded, only where it did.
    EXPECT_TRUE(SessionCompleted(true, 0, true));
    EXPECT_FALSE(SessionCompleted(false, 0, true));
    EXPECT_FALSE(SessionCompleted(true, 1, true)); // a failed window stays open
    EXPECT_FALSE(SessionCompleted(true, 0, false)); // an order of the run failed or was paused
}

} // namespace
