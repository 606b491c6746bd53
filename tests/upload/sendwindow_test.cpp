// What an SFTP connection keeps under way, on simulated lines: a line of a
// round trip and a rate, whose far end takes the data no faster than that
// rate and answers each write once it has it.
#include "upload/sendwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>

namespace {

using Clock = SendWindow::Clock;
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kWrite = 255 * 1024;

struct Line {
    double roundTripMs;
    double bytesPerSecond;
};

struct Outcome {
    double bytesPerSecond = 0;   // over the whole transfer
    qint64 largestWindow = 0;
    double secondsToFill = -1;   // until the window first held the line's round trip of data
    qint64 mostWaiting = 0;      // bytes that waited at the far end at any time
    double seconds = 0;          // the whole transfer
};

// atFirst: the window's start (the server's channel window).
Outcome send(const Line &line, qint64 total, qint64 atFirst = SendWindow::kLeast)
{
    const auto seconds = [](double s) { return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)); };
    const Clock::time_point start{};
    const Clock::duration oneWay = seconds(line.roundTripMs / 2000);
    const double inOneRoundTrip = line.bytesPerSecond * line.roundTripMs / 1000;
    struct Write {
        qint64 bytes;
        Clock::time_point sent, answered;
    };
    std::deque<Write> underWay;
    SendWindow window(atFirst);
    window.answered(2 * oneWay); // the version exchange
    Outcome outcome;
    Clock::time_point now = start, farEndBusyUntil = start;
    qint64 sent = 0, inFlight = 0;
    while (sent < total || !underWay.empty()) {
        while (sent < total && inFlight < window.bytes()) {
            const qint64 n = std::min(kWrite, total - sent);
            const Clock::time_point arrives = now + oneWay;
            const Clock::time_point begins = std::max(arrives, farEndBusyUntil);
            outcome.mostWaiting = std::max(outcome.mostWaiting,
                                           qint64(std::chrono::duration<double>(begins - arrives).count() * line.bytesPerSecond));
            farEndBusyUntil = begins + seconds(double(n) / line.bytesPerSecond);
            underWay.push_back({n, now, farEndBusyUntil + oneWay});
            sent += n;
            inFlight += n;
        }
        const Write w = underWay.front();
        underWay.pop_front();
        now = w.answered;
        inFlight -= w.bytes;
        window.answered(w.answered - w.sent);
        window.acknowledged(w.bytes, now);
        outcome.largestWindow = std::max(outcome.largestWindow, window.bytes());
        if (outcome.secondsToFill < 0 && window.bytes() >= std::min<double>(inOneRoundTrip, SendWindow::kMost))
            outcome.secondsToFill = std::chrono::duration<double>(now - start).count();
    }
    outcome.seconds = std::chrono::duration<double>(now - start).count();
    outcome.bytesPerSecond = double(total) / outcome.seconds;
    return outcome;
}

TEST(SendWindow, FillsADistantLineAndLeavesANearServerLittleToHold)
{
    const struct Case {
        const char *name;
        Line line;
        qint64 largestAtMost;  // of the window
        qint64 largestAtLeast;
    } cases[] = {
        // Loopback: the least window already carries the line; more would
        // only wait in the server's buffers.
        {"near, fast", {0.2, 400e6}, SendWindow::kLeast, SendWindow::kLeast},
        {"near, slow disk", {0.2, 20e6}, SendWindow::kLeast, SendWindow::kLeast},
        // 50 ms away at 30 MB/s: 1.5 MB on the line; twice that under way.
        {"distant", {50, 30e6}, qint64(2.2 * 1.5e6), qint64(1.5e6)},
        {"a LAN", {5, 110e6}, qint64(2.2 * 0.55e6), SendWindow::kLeast},
        // 100 ms away at 200 MB/s: 20 MB on the line, more than the most.
        {"distant and fast", {100, 200e6}, SendWindow::kMost, SendWindow::kMost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = send(c.line, 200 * kMiB);
        EXPECT_LE(o.largestWindow, std::max(c.largestAtMost, SendWindow::kLeast));
        EXPECT_GE(o.largestWindow, c.largestAtLeast);
        const double inOneRoundTrip = c.line.bytesPerSecond * c.line.roundTripMs / 1000;
        if (inOneRoundTrip <= SendWindow::kMost) {
            // The line carries all it can, and the window got there within
            // ten round trips.
            EXPECT_GE(o.bytesPerSecond, 0.9 * c.line.bytesPerSecond);
            EXPECT_GE(o.secondsToFill, 0);
            EXPECT_LE(o.secondsToFill, 10 * c.line.roundTripMs / 1000 + 0.02);
            // What waits at the far end is at most about the line's round
            // trip of data, or the least window.
            EXPECT_LE(o.mostWaiting, std::max<qint64>(qint64(1.2 * inOneRoundTrip), SendWindow::kLeast));
        } else {
            EXPECT_GE(o.bytesPerSecond, 0.9 * double(SendWindow::kMost) / (c.line.roundTripMs / 1000));
        }
    }
}

// A window that starts at what the server takes at once (OpenSSH opens
// its channel with 2 MiB) carries a distant line at once, where one that
// starts at the least spends its first round trips growing; at a near
// server it falls back to the least within a period; a start outside the
// least and the most is taken as the nearest of the two.
TEST(SendWindow, StartsAtWhatTheServerTakesAtOnce)
{
    const struct Case {
        const char *name;
        Line line;
        qint64 atFirst;
        qint64 startsWith;
        qint64 largestAtMost;
    } cases[] = {
        {"distant", {50, 30e6}, 2 * kMiB, 2 * kMiB, qint64(2.2 * 1.5e6)},
        {"near", {0.2, 400e6}, 2 * kMiB, 2 * kMiB, 2 * kMiB},
        {"a server that opens little", {50, 30e6}, 64 * 1024, SendWindow::kLeast, qint64(2.2 * 1.5e6)},
        {"a server that opens much", {50, 30e6}, 64 * kMiB, SendWindow::kMost, SendWindow::kMost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SendWindow(c.atFirst).bytes(), c.startsWith);
        EXPECT_EQ(SendWindow(c.atFirst).largest(), c.startsWith);
        const Outcome o = send(c.line, 200 * kMiB, c.atFirst);
        EXPECT_LE(o.largestWindow, c.largestAtMost);
        EXPECT_GE(o.bytesPerSecond, 0.9 * c.line.bytesPerSecond);
    }
    // 8 MiB through 50 ms at 30 MB/s: from 2 MiB, in the line's time
    // (0.28 s and a round trip); from the least, a round trip and more
    // later.
    const Line distant{50, 30e6};
    const double lineTime = 8 * kMiB / distant.bytesPerSecond + distant.roundTripMs / 1000;
    EXPECT_LE(send(distant, 8 * kMiB, 2 * kMiB).seconds, lineTime + 0.01);
    EXPECT_GE(send(distant, 8 * kMiB).seconds, lineTime + 0.05);
    // Near: the least again once it has measured the line.
    SendWindow near(2 * kMiB);
    near.answered(std::chrono::microseconds(200));
    Clock::time_point now{};
    for (int i = 0; i < 10; ++i) {
        now += std::chrono::milliseconds(10);
        near.acknowledged(4 * kMiB, now);
    }
    EXPECT_EQ(near.bytes(), SendWindow::kLeast);
}

TEST(SendWindow, KeepsTheLeastUntilItKnowsTheLine)
{
    SendWindow window;
    EXPECT_EQ(window.bytes(), SendWindow::kLeast);
    EXPECT_FALSE(window.shortestRoundTrip());
    // Data acknowledged fast, but no round trip seen: nothing to go by.
    Clock::time_point now{};
    for (int i = 0; i < 100; ++i) {
        now += std::chrono::milliseconds(5);
        window.acknowledged(10 * kMiB, now);
    }
    EXPECT_EQ(window.bytes(), SendWindow::kLeast);
    window.answered(std::chrono::milliseconds(30));
    window.answered(std::chrono::milliseconds(20));
    window.answered(std::chrono::milliseconds(40));
    EXPECT_EQ(*window.shortestRoundTrip(), std::chrono::milliseconds(20));
}

} // namespace
