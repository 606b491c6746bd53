#include "upload/sessionramp.h"

#include <algorithm>

SessionRamp::SessionRamp(int most)
    : m_most(std::max(1, most)), m_settled(m_most == 1)
{
}

int SessionRamp::update(Clock::time_point now, quint64 onServer, int sending)
{
    if (m_settled)
        return m_sessions;
    if (!m_measuring) {
        // The period starts once every session sends.
        if (sending >= m_sessions) {
            m_measuring = true;
            m_since = now;
            m_onServerThen = onServer;
        }
        return m_sessions;
    }
    if (now - m_since < kPeriod)
        return m_sessions;
    const double seconds = std::chrono::duration<double>(now - m_since).count();
    const double rate = seconds > 0 && onServer > m_onServerThen ? double(onServer - m_onServerThen) / seconds : 0;
    m_measuring = false;
    if (m_bestSessions == 0 || rate >= kGain * m_bestRate) {
        m_bestSessions = m_sessions;
        m_bestRate = rate;
    } else {
        m_sessions = m_bestSessions;
        m_settled = true;
        return m_sessions;
    }
    if (m_sessions == m_most) {
        m_settled = true;
        return m_sessions;
    }
    m_sessions = std::min(2 * m_sessions, m_most);
    return m_sessions;
}
