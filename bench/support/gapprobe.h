// The GUI thread's gaps: a 1 ms timer on it stamps each turn of the event
// loop, so that the gaps between its ticks are the waits of whatever else
// ran on the GUI thread meanwhile.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

// Stamps every tick of a 1 ms timer on the GUI thread.
class GapProbe {
public:
    GapProbe()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_stamps.push_back(m_clock.nsecsElapsed()); });
    }
    void start()
    {
        m_stamps.clear();
        m_clock.start();
        m_stamps.push_back(0);
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        m_stamps.push_back(m_clock.nsecsElapsed());
    }
    // The largest and the median gap, ms.
    std::pair<double, double> figures() const
    {
        std::vector<double> gaps;
        for (size_t i = 1; i < m_stamps.size(); ++i)
            gaps.push_back((m_stamps[i] - m_stamps[i - 1]) / 1e6);
        if (gaps.empty())
            return {0, 0};
        std::sort(gaps.begin(), gaps.end());
        return {gaps.back(), gaps[gaps.size() / 2]};
    }
    size_t ticks() const { return m_stamps.size(); }
    // The n largest gaps and where they began (ms after start()).
    void printLargest(int n) const
    {
        std::vector<std::pair<double, double>> gaps;
        for (size_t i = 1; i < m_stamps.size(); ++i)
            gaps.push_back({(m_stamps[i] - m_stamps[i - 1]) / 1e6, m_stamps[i - 1] / 1e6});
        std::sort(gaps.rbegin(), gaps.rend());
        for (int i = 0; i < n && i < int(gaps.size()); ++i)
            std::printf("      %6.1f ms from %8.1f ms\n", gaps[i].first, gaps[i].second);
    }
    double now() const { return m_clock.nsecsElapsed() / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<qint64> m_stamps;
};
