// SessionRamp: how many sessions an upload to a near FTP server goes over.
//
// Near, a file costs next to nothing in round trips, so a further session
// pays only where the server serves sessions side by side: Debian's vsftpd
// and proftpd give each one a process of its own, and four sessions there
// take an order of small files in half the time of one. A server that
// serves one session at a time (a single-threaded daemon such as the lab's
// test server) only shares its time among them, and loses some to
// switching: four sessions there take twice as long as one.
//
// So the upload starts with one session, and doubles them while that raises
// the rate at which the server takes the order by at least a fifth. A step
// that does not is taken back, and the number stays. Each number is
// measured over one period from the time all its sessions send data: a
// session's login (a process forked, a password checked) is not counted
// against it.
#pragma once

#include <QtGlobal>

#include <chrono>

class SessionRamp {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kPeriod = std::chrono::milliseconds(25);
    // How often it is to be updated.
    static constexpr Clock::duration kTick = std::chrono::milliseconds(5);
    static constexpr double kGain = 1.2;

    // most: the sessions the installation allows for this order.
    explicit SessionRamp(int most);

    // Called every few milliseconds: the bytes the server holds of the
    // order at `now`, and how many sessions have sent data so far. Returns
    // the sessions to send over from now on.
    int update(Clock::time_point now, quint64 onServer, int sending);

    int sessions() const { return m_sessions; }
    // Whether the number is decided and no further update changes it.
    bool settled() const { return m_settled; }

private:
    int m_most;
    int m_sessions = 1;
    bool m_settled = false;
    bool m_measuring = false; // since m_since, with every session sending
    Clock::time_point m_since;
    quint64 m_onServerThen = 0;
    int m_bestSessions = 0; // 0: nothing measured yet
    double m_bestRate = 0;  // bytes a second
};
