// How many sessions an upload to a distant FTP server goes over, on
// simulated lines: every file costs its session some round trips without
// data, then its bytes share the line (and the server's pace) with those of
// the other sessions sending at the time; a session added sends once it has
// logged in, one past a step taken back ends its file first.
#include "upload/linesessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = LineSessions::Clock;
using std::chrono::milliseconds;
constexpr double kMBs = 1e6; // bytes a second
constexpr double kKiB = 1024;

struct Line {
    double rate;                // the line's bytes a second
    double fileBytes;           // every file's size
    Clock::duration roundTrip;  // the server's
    int roundTripsPerFile = 3;  // without data, per file
    // The server's pace for so many sessions at once (bytes a second); by
    // default it keeps up with any line.
    std::function<double(int sessions)> server = [](int) { return 1e12; };
};

struct Outcome {
    int sessions = 0;     // settled on; -1 not settled
    int most = 0;         // the most sessions that sent at once
    double lineShare = 0; // of the line's rate, over the last ten seconds
};

Outcome simulate(const Line &line, int first, int most, Clock::duration login = milliseconds(200))
{
    struct Session {
        bool started = false;
        Clock::duration loginLeft{};
        Clock::duration idleLeft{};
        double bytesLeft = 0;
        bool inFile = false;
    };
    const Clock::duration tick = milliseconds(1);
    const Clock::time_point start{};
    // Round trips vary a little, so the sessions' files fall at no fixed
    // phase to each other.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> spread(0.8, 1.2);
    const auto idle = [&] {
        return std::chrono::duration_cast<Clock::duration>(line.roundTripsPerFile * line.roundTrip * spread(random));
    };
    LineSessions r(first, most, line.roundTrip);
    std::vector<Session> sessions(static_cast<size_t>(most));
    quint64 bytesWhole = 0;
    int filesWhole = 0;
    double lastTenSeconds = 0;
    Outcome out;
    const Clock::duration length = std::chrono::seconds(40);
    for (Clock::time_point now = start; now - start < length; now += tick) {
        const int allowed = r.sessions();
        int sending = 0, busy = 0;
        std::vector<bool> inFile(static_cast<size_t>(most));
        for (int i = 0; i < most; ++i) {
            Session &s = sessions[size_t(i)];
            if (i < allowed && !s.started) {
                s = Session{true, i < first ? Clock::duration{} : login, idle(), line.fileBytes, true};
            }
            if (!s.started)
                continue;
            if (s.loginLeft > Clock::duration{}) {
                s.loginLeft -= tick;
                continue;
            }
            if (!s.inFile) {
                if (i >= allowed)
                    continue; // held back after its file
                s.inFile = true;
                s.idleLeft = idle();
                s.bytesLeft = line.fileBytes;
            }
            ++busy;
            inFile[size_t(i)] = true;
            if (s.idleLeft <= Clock::duration{})
                ++sending;
        }
        out.most = std::max(out.most, busy);
        const double capacity = std::min(line.rate, line.server(busy)) * std::chrono::duration<double>(tick).count();
        for (int i = 0; i < most; ++i) {
            Session &s = sessions[size_t(i)];
            if (!inFile[size_t(i)])
                continue;
            if (s.idleLeft > Clock::duration{}) {
                s.idleLeft -= tick;
                continue;
            }
            const double share = capacity / sending;
            const double moved = std::min(share, s.bytesLeft);
            s.bytesLeft -= moved;
            if (now - start >= length - std::chrono::seconds(10))
                lastTenSeconds += moved;
            if (s.bytesLeft <= 0) {
                s.inFile = false;
                bytesWhole += quint64(line.fileBytes);
                ++filesWhole;
            }
        }
        if ((now - start) % milliseconds(5) == Clock::duration{})
            r.update(now, bytesWhole, filesWhole);
    }
    out.sessions = r.settled() ? r.sessions() : -1;
    out.lineShare = lastTenSeconds / (10 * line.rate);
    return out;
}

// A line of small files gets as many sessions as keep it full; large files,
// or a line the first sessions fill, get no more; a server that serves one
// session at a time and gets slower with more keeps the first ones.
TEST(LineSessions, GoesOverAsManySessionsAsTheLineNeeds)
{
    const auto slowingServer = [](int sessions) { return sessions <= 4 ? 4 * kMBs : 1.2 * kMBs; };
    const auto steadyServer = [](int) { return 4 * kMBs; };
    const struct {
        std::string name;
        Line line;
        int most;
        int least, highest; // settled within; -1: not settled in the time
        int sending;        // sessions sending at once, at most
        double leastShare;  // of the line, at the end
    } cases[] = {
        {"40 Mbit/s, 50 ms, 256 KiB", {5 * kMBs, 256 * kKiB, milliseconds(50)}, 8, 8, 8, 8, 0.95},
        {"40 Mbit/s, 50 ms, 256 KiB, four round trips a file", {5 * kMBs, 256 * kKiB, milliseconds(50), 4}, 16, 9, 12,
         12, 0.97},
        {"100 Mbit/s, 50 ms, 256 KiB", {12.5 * kMBs, 256 * kKiB, milliseconds(50)}, 16, 16, 16, 16, 0.95},
        {"40 Mbit/s, 50 ms, 2 MiB", {5 * kMBs, 2048 * kKiB, milliseconds(50)}, 8, 4, 4, 4, 0.97},
        {"40 Mbit/s, 50 ms, 51.2 MiB", {5 * kMBs, 51.2 * 1024 * kKiB, milliseconds(50)}, 8, -1, -1, 4, 0.97},
        {"40 Mbit/s, 10 ms, 256 KiB", {5 * kMBs, 256 * kKiB, milliseconds(10)}, 8, 4, 4, 4, 0.97},
        {"a server slower with more sessions", {1e9, 256 * kKiB, milliseconds(50), 3, slowingServer}, 8, 4, 4, 8, 0},
        {"a server as fast with more sessions", {1e9, 256 * kKiB, milliseconds(50), 3, steadyServer}, 8, 8, 8, 8, 0},
        {"the installation allows four", {5 * kMBs, 256 * kKiB, milliseconds(50)}, 4, 4, 4, 4, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = simulate(c.line, 4, c.most);
        EXPECT_GE(o.sessions, c.least);
        EXPECT_LE(o.sessions, c.highest);
        EXPECT_LE(o.most, c.sending);
        EXPECT_GE(o.lineShare, c.leastShare);
    }
}

} // namespace
