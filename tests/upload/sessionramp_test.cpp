// How many sessions an upload to a near FTP server settles on, on simulated
// servers: a server's rate for a number of sessions at once (and, for one
// that warms up, the time since the order began), and a new session that
// sends nothing until it has logged in.
#include "upload/sessionramp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = SessionRamp::Clock;
constexpr double kMBs = 1e6; // bytes a second

struct Settled {
    int sessions = 0;
    double seconds = 0; // until it settled
};

// The server's rate for so many sessions sending at once, so many seconds
// into the order.
using Rate = std::function<double(int sessions, double seconds)>;

// A session added sends once `login` has passed; one past a step taken back
// sends until its file ends, `finish` later.
Settled ramp(int most, const Rate &rate, Clock::duration login, Clock::duration finish = {})
{
    const Clock::duration tick = std::chrono::milliseconds(1);
    const Clock::time_point start{};
    Clock::time_point now = start, steppedAt = start, nextUpdate = start + SessionRamp::kTick;
    double onServer = 0;
    SessionRamp r(most);
    int before = 1, sessions = 1;
    while (!r.settled() && now - start < std::chrono::seconds(10)) {
        const bool stepping = now - steppedAt < (sessions > before ? login : finish);
        const int sending = stepping ? before : sessions;
        onServer += rate(sending, std::chrono::duration<double>(now - start).count())
                    * std::chrono::duration<double>(tick).count();
        now += tick;
        if (now >= nextUpdate) {
            nextUpdate += SessionRamp::kTick;
            const int wanted = r.update(now, quint64(onServer), sending);
            if (wanted != sessions) {
                before = sessions;
                sessions = wanted;
                steppedAt = now;
            }
        }
    }
    return {r.settled() ? r.sessions() : -1, std::chrono::duration<double>(now - start).count()};
}

TEST(SessionRamp, SettlesOnTheSessionsThatSendFastest)
{
    const struct Case {
        const char *name;
        int most;
        std::function<double(int)> rate;
        int settlesOn;
    } cases[] = {
        // A session in a process of its own (vsftpd, proftpd) on a machine
        // of eight cores: as many as the installation allows, up to eight.
        {"a process per session, four allowed", 4, [](int n) { return 100 * kMBs * std::min(n, 8); }, 4},
        {"a process per session, sixteen allowed", 16, [](int n) { return 100 * kMBs * std::min(n, 8); }, 8},
        // One session at a time, and time lost to switching between them.
        {"one session at a time", 4, [](int n) { return 100 * kMBs / (1 + 0.25 * (n - 1)); }, 1},
        // A disk that writes two files at once at most.
        {"two at a time", 16, [](int n) { return 100 * kMBs * std::min(n, 2); }, 2},
        // A gain too small to be told from a busy machine's noise.
        {"a tenth more for each", 4, [](int n) { return 100 * kMBs * (1 + 0.1 * (n - 1)); }, 1},
        {"one allowed", 1, [](int n) { return 100 * kMBs * n; }, 1},
    };
    for (const Case &c : cases) {
        for (const int loginMs : {2, 20, 60}) {
            SCOPED_TRACE(std::string(c.name) + ", logins of " + std::to_string(loginMs) + " ms");
            // A login, however long, does not count against the sessions it
            // adds.
            const Settled s = ramp(c.most, [&](int n, double) { return c.rate(n); }, std::chrono::milliseconds(loginMs));
            EXPECT_EQ(s.sessions, c.settlesOn);
            // For each number a login, the moments before its period and a
            // period (two for the one session and for a number measured
            // again), each seen at an update a tick later at most: settled
            // within a few tenths of a second.
            int steps = 1;
            for (int n = 1; n < c.most; n *= 2)
                ++steps;
            const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
            const double each = seconds(SessionRamp::kPeriod + SessionRamp::kSettle + 2 * SessionRamp::kTick)
                                + loginMs / 1000.0;
            EXPECT_LE(s.seconds, steps * each + 2 * seconds(SessionRamp::kPeriod)) << s.seconds;
        }
    }
}

// A server warms up over the first moments of an order, so a later number
// can look faster for that alone. A step that gains less than half again is
// checked by going back: kept where it beats the number before it measured
// again, taken back where that number, warm now, is as fast. The number is
// measured once the sessions past it have ended their files.
TEST(SessionRamp, AGainThatTheServerWarmingUpShowsIsCheckedByGoingBack)
{
    // From half its rate to the whole in the first 150 ms.
    const auto warm = [](double seconds) { return std::min(1.0, 0.5 + seconds / 0.3); };
    const struct Case {
        const char *name;
        int most;
        Rate rate;
        int settlesOn;
        int finishMs = 0; // for a session past a step taken back to end its file
    } cases[] = {
        // The lab's one-at-a-time server: a tenth lost to a second session.
        {"one at a time, warming up", 4, [&](int n, double t) { return warm(t) * 100 * kMBs / (1 + 0.1 * (n - 1)); }, 1},
        {"a process per session, warming up", 4, [&](int n, double t) { return warm(t) * 100 * kMBs * n; }, 4},
        {"two at a time, warming up", 16, [&](int n, double t) { return warm(t) * 100 * kMBs * std::min(n, 2); }, 2},
        // A gain that stands when checked, and none past it.
        {"a third more for two", 4, [](int n, double) { return (n == 1 ? 100 : 133) * kMBs; }, 2},
        // Large files: the second session sends on for a while after the
        // step back, which the number before it must not be measured with.
        {"two sessions 1.4 times as fast, four 2.5 times, large files", 4,
         [](int n, double) { return (n == 1 ? 100 : n == 2 ? 140 : 250) * kMBs; }, 4, 100},
    };
    for (const Case &c : cases) {
        for (const int loginMs : {2, 20}) {
            SCOPED_TRACE(std::string(c.name) + ", logins of " + std::to_string(loginMs) + " ms");
            const Settled s =
                ramp(c.most, c.rate, std::chrono::milliseconds(loginMs), std::chrono::milliseconds(c.finishMs));
            EXPECT_EQ(s.sessions, c.settlesOn);
        }
    }
}

// On a busy machine, a 25 ms period can come out a third faster or slower
// than the next for reasons of its own. Over many orders at such servers,
// the ramp still settles where the server sends fastest: a gain the noise
// shows once does not keep a step at a one-at-a-time server, and a real one
// is kept.
TEST(SessionRamp, APeriodThatTheMachinesNoiseMakesFastDoesNotKeepAStep)
{
    const struct Case {
        const char *name;
        int most;
        std::function<double(int)> rate;
        int settlesOn;
        int atLeast; // of 200 orders
    } cases[] = {
        {"one at a time, a tenth lost to a second session", 4,
         [](int n) { return 100 * kMBs / (1 + 0.1 * (n - 1)); }, 1, 190},
        {"one at a time, nothing lost", 4, [](int) { return 100 * kMBs; }, 1, 180},
        {"a process per session", 4, [](int n) { return 100 * kMBs * n; }, 4, 190},
        {"two at a time", 4, [](int n) { return 100 * kMBs * std::min(n, 2); }, 2, 175},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, int> settled;
        for (unsigned order = 0; order < 200; ++order) {
            // The machine's pace for each 25 ms: from 0.6 to 1.4 of the
            // server's, the same on every build (mt19937's numbers are).
            std::mt19937 random(order);
            std::vector<double> paces(1000);
            for (double &p : paces)
                p = 0.6 + 0.8 * double(random()) / double(std::mt19937::max());
            const Settled s = ramp(
                c.most, [&](int n, double t) { return c.rate(n) * paces[std::min<size_t>(size_t(t * 40), 999)]; },
                std::chrono::milliseconds(2), std::chrono::milliseconds(3));
            ++settled[s.sessions];
        }
        std::string seen;
        for (const auto &[sessions, orders] : settled)
            seen += std::to_string(orders) + " orders on " + std::to_string(sessions) + "; ";
        EXPECT_GE(settled[c.settlesOn], c.atLeast) << seen;
    }
}

// The one session every step is judged against, measured from a little
// after it sends, over two periods: 1 MB a period.
SessionRamp measuredOneSession(Clock::time_point &now)
{
    SessionRamp r(4);
    EXPECT_EQ(r.update(now, 0, 1), 1); // the first session sends
    now += SessionRamp::kSettle;
    EXPECT_EQ(r.update(now, 0, 1), 1); // measured from here
    now += SessionRamp::kPeriod;
    EXPECT_EQ(r.update(now, 1000000, 1), 1);
    now += SessionRamp::kPeriod;
    EXPECT_EQ(r.update(now, 2000000, 1), 2);
    return r;
}

// Then both sessions send, and the ramp's settling time has passed.
SessionRamp bothSending(Clock::time_point &now)
{
    SessionRamp r = measuredOneSession(now);
    EXPECT_EQ(r.update(now, 2000000, 2), 2);
    now += SessionRamp::kSettle;
    EXPECT_EQ(r.update(now, 2000000, 2), 2); // what came meanwhile is not counted
    return r;
}

// A period in which the server took nothing: the step slowed it, and is
// taken back at once; the number stays.
TEST(SessionRamp, AStepThatStallsTheServerIsTakenBack)
{
    Clock::time_point now{};
    SessionRamp r = measuredOneSession(now);
    now += SessionRamp::kPeriod;
    EXPECT_EQ(r.update(now, 2500000, 1), 2); // the second is logging in: not measured
    EXPECT_EQ(r.update(now, 2500000, 2), 2);
    now += SessionRamp::kSettle;
    EXPECT_EQ(r.update(now, 2500000, 2), 2);
    now += SessionRamp::kPeriod;
    EXPECT_EQ(r.update(now, 2500000, 2), 1);
    EXPECT_TRUE(r.settled());
    now += SessionRamp::kPeriod;
    EXPECT_EQ(r.update(now, 9000000, 2), 1);
}

// A step that halves the server's pace is taken back after half a period.
TEST(SessionRamp, AStepThatHalvesThePaceIsTakenBackInHalfAPeriod)
{
    Clock::time_point now{};
    SessionRamp r = bothSending(now);
    now += SessionRamp::kPeriod / 4;
    EXPECT_EQ(r.update(now, 2050000, 2), 2); // a fifth of the pace, but only a quarter period
    now += SessionRamp::kPeriod / 4;
    EXPECT_EQ(r.update(now, 2100000, 2), 1);
    EXPECT_TRUE(r.settled());
}

// A step that neither slows the server nor shows a fifth more in its period
// is measured over a second one: over both it shows its gain, and the ramp
// goes on, or it does not, and the step is taken back.
TEST(SessionRamp, AStepThatOneSlowPeriodHidesIsJudgedOverTwo)
{
    const struct {
        const char *name;
        qint64 afterBoth;
        int sessions;
    } cases[] = {
        {"1.55 MB a period over both: kept", 5100000, 4},
        {"1.15 MB a period over both: taken back", 4300000, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Clock::time_point now{};
        SessionRamp r = bothSending(now);
        now += SessionRamp::kPeriod;
        EXPECT_EQ(r.update(now, 3100000, 2), 2); // a slow period: no fifth more
        EXPECT_FALSE(r.settled());
        now += SessionRamp::kPeriod;
        EXPECT_EQ(r.update(now, c.afterBoth, 2), c.sessions);
        if (c.sessions == 1) {
            EXPECT_TRUE(r.settled());
            continue;
        }
        EXPECT_EQ(r.update(now, c.afterBoth, 4), 4);
        now += SessionRamp::kSettle;
        EXPECT_EQ(r.update(now, c.afterBoth, 4), 4);
        now += SessionRamp::kPeriod;
        EXPECT_EQ(r.update(now, c.afterBoth + 3000000, 4), 4);
        EXPECT_TRUE(r.settled());
    }
}

} // namespace
