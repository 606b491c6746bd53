/*
 * Searches for the number of parallel sessions that brings bytes to the server fastest, doubling
 * it while that pays. The caller passes update the time, the bytes on the server and the sessions
 * sending, and gets back the number to run. update waits for that number to be sending, measures a
 * rate and hands it to judge. A doubtful gain goes through recheck, at the old number, and
 * confirm, at the higher one, before keep accepts it. Once settled, the number stays.
 */
#include "upload/sessionramp.h"

#include <algorithm>
#include <utility>

SessionRamp::SessionRamp(int most)
    : m_most(std::max(1, most)), m_settled(m_most == 1)
{
}

int SessionRamp::update(Clock::time_point now, quint64 onServer, int sending)
{
    if (m_settled)
        return m_sessions;
    if (!m_measuring) {
        if (sending == m_sessions && !m_allSending)
            m_allSending = now;
        // The start-up of new sessions stays out of the measurement, which would otherwise make a
        // step look slower than it is.
        if (m_allSending && now - *m_allSending >= kSettle)
            measureFrom(now, onServer);
        return m_sessions;
    }
    const double seconds = std::chrono::duration<double>(now - m_since).count();
    // The comparison comes before the subtraction because the counts are unsigned: a count that
    // fell would wrap to a huge rate.
    const double rate = seconds > 0 && onServer > m_onServerThen ? double(onServer - m_onServerThen) / seconds : 0;
    // A step that plainly halves the server's pace shows it in half a
    // period, and waits no longer to be taken back.
    const bool plainLoss = m_bestSessions > 0 && m_stepSessions == 0 && now - m_since >= kPeriod / 2
                           && rate < kPlainLoss * m_bestRate;
    // The one session that every step is judged against, and a step measured
    // once more, are measured over two periods.
    const int periods = m_bestSessions == 0 || m_again ? 2 : 1;
    if (now - m_since < periods * kPeriod && !plainLoss)
        return m_sessions;
    const int before = m_sessions;
    m_sessions = judge(rate);
    // A number measured once more goes on from the period it had.
    m_measuring = !m_settled && m_sessions == before;
    return m_sessions;
}

void SessionRamp::measureFrom(Clock::time_point now, quint64 onServer)
{
    m_measuring = true;
    m_since = now;
    m_onServerThen = onServer;
    m_allSending.reset();
}

int SessionRamp::judge(double rate)
{
    // A pending step comes first: this rate belongs to the old number run again, not to a new
    // step.
    if (m_stepSessions > 0)
        return recheck(rate);
    if (m_confirmSessions > 0)
        return confirm(rate);
    const bool gain = m_bestSessions == 0 || rate >= kGain * m_bestRate;
    if (!gain && rate >= m_bestRate && !m_again) {
        m_again = true;
        return m_sessions;
    }
    m_again = false;
    if (!gain) {
        m_settled = true;
        return m_bestSessions;
    }
    // So small a gain may come from the line itself having changed, so the old number is measured
    // again first.
    if (m_bestSessions > 0 && rate < kPlainGain * m_bestRate) {
        m_stepSessions = m_sessions;
        m_stepRate = rate;
        return m_bestSessions;
    }
    return keep(m_sessions, rate);
}

int SessionRamp::recheck(double rate)
{
    const int step = std::exchange(m_stepSessions, 0);
    // The step must beat the better of the old number's two rates.
    const double before = std::max(rate, m_bestRate);
    if (m_stepRate < kGain * before) {
        m_settled = true;
        return m_bestSessions;
    }
    m_confirmSessions = step;
    m_confirmAgainst = before;
    return step;
}

int SessionRamp::confirm(double rate)
{
    const int step = std::exchange(m_confirmSessions, 0);
    if (rate < kGain * m_confirmAgainst) {
        m_settled = true;
        return m_bestSessions;
    }
    return keep(step, rate);
}

int SessionRamp::keep(int sessions, double rate)
{
    m_bestSessions = sessions;
    m_bestRate = rate;
    if (sessions == m_most) {
        m_settled = true;
        return sessions;
    }
    // From 4 sessions with m_most 6, the next try is 6, not 8.
    return std::min(2 * sessions, m_most);
}
