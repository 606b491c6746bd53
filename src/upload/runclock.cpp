#include "upload/runclock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <time.h>

namespace {

RunClock::duration bootTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The clock's state: the last look at the system's clock, the stops seen,
// the watches held, and the thread that looks while one is.
class LookOut {
public:
    static LookOut &instance()
    {
        static LookOut lookOut;
        return lookOut;
    }

    ~LookOut()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    RunClock::duration ranFor()
    {
        const std::lock_guard lock(m_mutex);
        return look();
    }
    RunClock::duration stoppedFor()
    {
        const std::lock_guard lock(m_mutex);
        look();
        return m_stopped;
    }

    void hold()
    {
        const std::lock_guard lock(m_mutex);
        look(); // the time no watch was held is no stop
        ++m_watches;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_wake.notify_all();
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        --m_watches;
    }

private:
    // Under the lock: the time run so far; a step too long for a running
    // program, while a watch is held, counts as a stop.
    RunClock::duration look()
    {
        const RunClock::duration now = bootTime();
        const RunClock::duration step = now - m_last;
        if (m_watches > 0 && step > RunClock::kLongestStep)
            m_stopped += step - RunClock::kTick;
        m_last = now;
        return now - m_stopped;
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (m_watches == 0)
                m_wake.wait(lock, [this] { return m_quit || m_watches > 0; });
            else
                m_wake.wait_for(lock, RunClock::kTick);
            look();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    RunClock::duration m_last = bootTime();
    RunClock::duration m_stopped{0};
    int m_watches = 0;
    bool m_quit = false;
};

} // namespace

RunClock::time_point RunClock::now() { return time_point(LookOut::instance().ranFor()); }

RunClock::Watch::Watch()
{
    LookOut::instance().hold();
    m_stoppedBefore = LookOut::instance().stoppedFor();
}

RunClock::Watch::~Watch() { LookOut::instance().release(); }

bool RunClock::Watch::stopped() const { return LookOut::instance().stoppedFor() > m_stoppedBefore; }
