// The time this program has run: a steady clock that leaves out the
// stretches in which the program did not run at all, stopped (SIGSTOP, a
// shell's Ctrl+Z, a debugger) or with the computer asleep. A server's
// silence is measured by it, so that an upload stopped for a minute with
// its program is not given up as one whose server stopped answering; and a
// transfer that failed can tell whether its program was stopped meanwhile,
// which is then the likelier cause of a connection that broke.
//
//     RunClock::Watch watch;                  // while a transfer runs
//     const RunClock::time_point heard = RunClock::now();
//     ... RunClock::now() - heard             // the time the program ran since
//     watch.stopped()                         // whether it was stopped meanwhile
//
// A stop is a step of the system's clock (CLOCK_BOOTTIME, which goes on
// while the computer sleeps) of more than kLongestStep between two looks at
// it: while a Watch is held, a thread of the clock's own looks every kTick,
// and every now() looks too, so the first look after a stop sees it whole.
// Any thread.
#pragma once

#include <chrono>

class RunClock {
public:
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<RunClock>;
    static constexpr bool is_steady = true;

    static constexpr std::chrono::milliseconds kTick{200};
    static constexpr std::chrono::milliseconds kLongestStep{2000};

    // The time the program has run, from an arbitrary start.
    static time_point now();

    // Holds the clock's look-out while it lives; tells whether the program
    // was stopped since it began.
    class Watch {
    public:
        Watch();
        ~Watch();
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;
        bool stopped() const;

    private:
        duration m_stoppedBefore;
    };
};
