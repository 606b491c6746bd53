// SendWindow: how many bytes of file data one SFTP connection keeps under
// way, unacknowledged. Enough to fill the line: twice what the line carries
// in one round trip (its rate times the shortest round trip seen), so a
// distant server never waits for the next request. Little more than that:
// what a server receives faster than it writes it waits in its buffers, and
// OpenSSH's sshd spends more on the data it holds the more it holds: with
// 4 MiB under way on each of four connections to a near server it takes
// twice as long over each byte.
//
// It starts at what the server takes at once (the SSH channel's window
// the server opened, 2 MiB from OpenSSH), at least 512 KiB and at most
// 4 MiB, measures the rate over periods of a round trip (at least 10 ms),
// and follows it: on a distant line it grows every period or so until the
// line is full, and at a near server it falls back to the least within a
// period. (Starting from the least, each connection of a distant line
// spent its first six round trips or so, a third of a second at 50 ms,
// below the rate the channel's window allowed from the first.)
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <optional>

class SendWindow {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr qint64 kLeast = 512 * 1024;
    static constexpr qint64 kMost = 4 * 1024 * 1024;

    // start: the bytes to keep under way at first, within the least and
    // the most.
    explicit SendWindow(qint64 start = kLeast)
        : m_bytes(std::clamp(start, kLeast, kMost)), m_largest(m_bytes)
    {
    }

    // A request was answered `d` after it was sent.
    void answered(Clock::duration d);
    // The server acknowledged `bytes` of data at `now`.
    void acknowledged(qint64 bytes, Clock::time_point now);

    // The bytes to keep under way now.
    qint64 bytes() const { return m_bytes; }
    // The most it was since it began, for the log.
    qint64 largest() const { return m_largest; }
    // The shortest round trip seen, if any.
    std::optional<Clock::duration> shortestRoundTrip() const;

private:
    Clock::duration m_shortest = Clock::duration::max();
    std::optional<Clock::time_point> m_periodStart;
    qint64 m_periodBytes = 0;
    double m_lastRate = 0; // bytes a second, in the period before
    qint64 m_bytes = kLeast;
    qint64 m_largest = kLeast;
};
