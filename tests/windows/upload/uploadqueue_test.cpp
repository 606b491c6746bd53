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

TEST(UploadQueue, WindowsAreCascadedByTheirNumberAndStayOnTheScreen)
{
    // With the design's menu bar of 22 pixels and the area at the top of
    // the screen: 22, 140, 210, 280.
    const QRect screen(0, 0, 1600, 1000);
    EXPECT_EQ(WindowTop(1, screen, 22, 240), 22);
    EXPECT_EQ(WindowTop(2, screen, 22, 240), 140);
    EXPECT_EQ(WindowTop(3, screen, 22, 240), 210);
    EXPECT_EQ(WindowTop(4, screen, 22, 240), 280);
    // Without a screen menu bar, below a panel of 30 pixels: the area's top
    // counts once, not once per window.
    const QRect belowPanel(0, 30, 1600, 970);
    EXPECT_EQ(WindowTop(1, belowPanel, 0, 240), 30);
    EXPECT_EQ(WindowTop(3, belowPanel, 0, 240), 30 + 3 * 48);
    // A second screen below the first: the window stays on it.
    const QRect lower(0, 1000, 1600, 1000);
    EXPECT_EQ(WindowTop(2, lower, 0, 240), 1096);
    // Far down the queue the window stops at the area's bottom.
    EXPECT_EQ(WindowTop(40, screen, 0, 240), 760);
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

TEST(UploadQueue, OnlyTheLastSuccessfulUploadQuitsWhenAskedTo)
{
    EXPECT_TRUE(QuitsOnClose(1, true, true, 0));
    EXPECT_FALSE(QuitsOnClose(1, false, true, 0)); // failed or paused: left for the customer
    EXPECT_FALSE(QuitsOnClose(1, true, false, 0)); // the box is not checked
    EXPECT_FALSE(QuitsOnClose(1, true, true, 1));  // another order still waits
    EXPECT_FALSE(QuitsOnClose(2, true, true, 0));  // not first in the queue
}

} // namespace
