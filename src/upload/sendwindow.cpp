#include "upload/sendwindow.h"

#include <algorithm>

namespace {
constexpr SendWindow::Clock::duration kShortestPeriod = std::chrono::milliseconds(10);
}

void SendWindow::answered(Clock::duration d)
{
    m_shortest = std::min(m_shortest, std::max(d, Clock::duration::zero()));
}

void SendWindow::acknowledged(qint64 bytes, Clock::time_point now)
{
    if (!m_periodStart) {
        // The first answer begins the first period; what came before it
        // took a time unknown.
        m_periodStart = now;
        return;
    }
    m_periodBytes += bytes;
    const Clock::duration period = std::max(kShortestPeriod, m_shortest == Clock::duration::max() ? kShortestPeriod : m_shortest);
    const Clock::duration elapsed = now - *m_periodStart;
    if (elapsed < period)
        return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = double(m_periodBytes) / seconds;
    // The better of this period and the one before: a moment without data
    // (a file opening, the last file's end) does not shrink the window.
    const double line = std::max(rate, m_lastRate);
    m_lastRate = rate;
    m_periodStart = now;
    m_periodBytes = 0;
    if (m_shortest == Clock::duration::max())
        return;
    const double roundTrip = std::chrono::duration<double>(m_shortest).count();
    m_bytes = std::clamp(qint64(2 * line * roundTrip), kLeast, kMost);
    m_largest = std::max(m_largest, m_bytes);
}

std::optional<SendWindow::Clock::duration> SendWindow::shortestRoundTrip() const
{
    if (m_shortest == Clock::duration::max())
        return std::nullopt;
    return m_shortest;
}
