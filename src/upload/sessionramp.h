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
// that slows the server is taken back, and the number stays. One that
// neither slows it nor raises its rate by a fifth is measured once more,
// since a period on a busy machine can be slow for reasons of its own, and
// kept only if that period shows the gain. (Taking back a good step costs a
// server that serves sessions side by side half its pace or more; keeping
// a useless one a period longer costs a one-at-a-time server little.) A
// step that plainly halves the pace is taken back after half a period.
//
// At the start of an order the server and the machine are still warming
// up: a session's rate can rise by a third over the first tenth of a second.
// A later number then looks faster for that alone, and a one-at-a-time
// server kept at two sessions takes the order a sixth slower. So a step
// that gains less than half again is checked by going back: the number
// before it is measured once more, once the sessions past it have ended
// their files, and the step is kept only if it beats that rate too by a
// fifth, and once more when measured again at the step. (A period of 25 ms
// on a busy machine can come out a third faster or slower than the next for
// reasons of its own; one fast period at the step and one slow one before
// it made a one-at-a-time server look like a gain in a third of its orders.)
//
// Each number is measured over a period that starts a little after all its
// sessions send data: a session's login (a process forked, a password
// checked) and its first moments of sending, which cost the server more
// than the files after them, are not counted against it.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

class SessionRamp {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kPeriod = std::chrono::milliseconds(25);
    // From the time every session sends to the start of its period.
    static constexpr Clock::duration kSettle = std::chrono::milliseconds(10);
    // How often it is to be updated.
    static constexpr Clock::duration kTick = std::chrono::milliseconds(5);
    static constexpr double kGain = 1.2;
    // A step whose rate falls below this share of the best is taken back
    // after half a period.
    static constexpr double kPlainLoss = 0.5;
    // A step that gains at least this much is kept without going back.
    static constexpr double kPlainGain = 1.5;

    // most: the sessions the installation allows for this order.
    explicit SessionRamp(int most);

    // Called every few milliseconds: the bytes the server holds of the
    // order at `now`, and how many sessions send: those that have sent data
    // and are not held back (one past a step taken back sends until its
    // file ends). Returns the sessions to send over from now on.
    int update(Clock::time_point now, quint64 onServer, int sending);

    int sessions() const { return m_sessions; }
    // Whether the number is decided and no further update changes it.
    bool settled() const { return m_settled; }

private:
    void measureFrom(Clock::time_point now, quint64 onServer);
    // After a period: the number to go on with.
    int judge(double rate);
    // After the number before a step was measured once more.
    int recheck(double rate);
    // After the step was measured once more, having passed the check.
    int confirm(double rate);
    // A step whose gain is plain, or checked, becomes the best so far.
    int keep(int sessions, double rate);

    int m_most;
    int m_sessions = 1;
    bool m_settled = false;
    std::optional<Clock::time_point> m_allSending; // since when every session sends, and no other
    bool m_measuring = false;                      // since m_since
    bool m_again = false;                          // this number is measured a second time
    Clock::time_point m_since;
    quint64 m_onServerThen = 0;
    int m_bestSessions = 0; // 0: nothing measured yet
    double m_bestRate = 0;  // bytes a second
    // A step gone back from, while the number before it is measured again.
    int m_stepSessions = 0; // 0: none
    double m_stepRate = 0;
    // A step that passed the check, while it is measured once more: the
    // rate it is to beat by a fifth again.
    int m_confirmSessions = 0; // 0: none
    double m_confirmAgainst = 0;
};
