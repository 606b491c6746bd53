/*
 * Raises the session count in measured steps: update() waits for the line to fill, times a period
 * and passes its rate to judge(), which settles the count or returns a larger one to be measured
 * in turn.
 */
#include "upload/linesessions.h"

#include <algorithm>
#include <cmath>

// m_most must stay declared before m_sessions, whose clamp reads it.
LineSessions::LineSessions(int first, int most, Clock::duration roundTrip)
    : m_most(std::max(1, most)), m_roundTrip(roundTrip), m_sessions(std::clamp(first, 1, m_most)),
      m_settled(m_sessions == m_most)
{
}

int LineSessions::Needed(double rate, double meanSize, Clock::duration roundTrip)
{
    if (rate <= 0 || meanSize <= 0)
        return 1;
    const double idle = kRoundTripsPerFile * std::chrono::duration<double>(roundTrip).count();
    // At 5,000,000 bytes/s, 50 ms and 262,144-byte files, idle is 0.2 s, giving 2 * (1 + 3.81) =
    // 9.63, so 10 sessions.
    const double needed = kCover * (1 + idle * rate / meanSize);
    // Capped before the cast, since converting an out-of-range double to int is undefined.
    return int(std::min(1e6, std::ceil(needed)));
}

int LineSessions::update(Clock::time_point now, quint64 bytesWhole, int filesWhole)
{
    if (m_settled)
        return m_sessions;
    if (!m_since) {
        if (filesWhole >= m_filesAtStep + m_sessions) {
            m_since = now;
            m_bytesThen = bytesWhole;
            m_filesThen = filesWhole;
        }
        return m_sessions;
    }
    const Clock::duration period = std::max(kLeastPeriod, kRoundTripsPerPeriod * m_roundTrip);
    const int files = filesWhole - m_filesThen;
    if (now - *m_since < period || files < kFilesPerSession * m_sessions)
        return m_sessions;
    const double seconds = std::chrono::duration<double>(now - *m_since).count();
    // The min yields 0 instead of an unsigned wrap should the byte count drop.
    const double bytes = double(bytesWhole - std::min(bytesWhole, m_bytesThen));
    m_since.reset();
    m_filesAtStep = filesWhole;
    m_sessions = judge(bytes / seconds, bytes / files);
    return m_sessions;
}

int LineSessions::judge(double rate, double meanSize)
{
    // The first period has no earlier rate to compare with.
    if (m_before > 0 && rate < kLoss * m_rateBefore) {
        m_settled = true;
        return m_before;
    }
    const int wanted = std::min(Needed(rate, meanSize, m_roundTrip), m_most);
    if (wanted <= m_sessions) {
        m_settled = true;
        return m_sessions;
    }
    m_before = m_sessions;
    m_rateBefore = rate;
    return wanted;
}
