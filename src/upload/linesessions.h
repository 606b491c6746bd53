// LineSessions: how many sessions an upload to a distant FTP server goes
// over.
//
// Over FTP every file costs its session round trips in which it sends
// nothing of its own: the data connection asked for (EPSV) and opened,
// STOR's 150 awaited, and after the last byte the 226. Far away, that is
// time the line stands idle unless the files of the other sessions fill
// it. They fill it when, over one file's round trips, the other sessions
// have a file's worth each to send: sessions >= 1 + round trips x round
// trip x rate / file size. Their files start and end at no fixed phase to
// each other, so it takes twice that to keep the line full: at 50 ms and
// 40 Mbit/s, four sessions leave a line of files of 256 KiB idle a
// fourteenth of the time, eight hardly ever. Large files need no more than
// the first sessions.
//
// So the upload starts with its first sessions, measures over a period the
// rate at which files arrive whole and their mean size, and goes over as
// many sessions as that rate asks for, within the most allowed. The step
// is measured too: one that slows the server (a server that serves one
// session at a time only shares its time among more of them) is taken back,
// and the number stays; one that holds the rate is kept, and again asks
// what the line needs at the rate it now shows.
//
// A period starts once as many files as there are sessions have arrived
// whole since the start or the last step (before that, the sessions log in
// and fill the line), and lasts at least a second, twenty round trips, and
// four files of every session (a rate measured over few files is off by a
// file's share of them).
#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

class LineSessions {
public:
    using Clock = std::chrono::steady_clock;
    // The round trips of one file without data of its own.
    static constexpr int kRoundTripsPerFile = 4;
    // How many times over the sessions cover those round trips.
    static constexpr double kCover = 2;
    static constexpr Clock::duration kLeastPeriod = std::chrono::seconds(1);
    static constexpr int kRoundTripsPerPeriod = 20;
    static constexpr int kFilesPerSession = 4;
    // A step whose rate falls below this share of the rate before it is
    // taken back.
    static constexpr double kLoss = 0.9;

    // first: the sessions the upload starts with; most: the most it may go
    // over; roundTrip: the server's shortest round trip.
    LineSessions(int first, int most, Clock::duration roundTrip);

    // Called every few milliseconds: the bytes sent of the files that have
    // arrived whole by `now`, and how many such files there are. Returns
    // the sessions to send over from now on.
    int update(Clock::time_point now, quint64 bytesWhole, int filesWhole);

    int sessions() const { return m_sessions; }
    // Whether the number is decided and no further update changes it.
    bool settled() const { return m_settled; }

    // The sessions a line needs that carries `rate` bytes a second in files
    // of `meanSize` bytes, `roundTrip` away (at least one).
    static int Needed(double rate, double meanSize, Clock::duration roundTrip);

private:
    // After a period: the number to go on with.
    int judge(double rate, double meanSize);

    const int m_most;
    const Clock::duration m_roundTrip;
    int m_sessions;
    bool m_settled;
    // The period being measured, from its first file whole on.
    std::optional<Clock::time_point> m_since;
    quint64 m_bytesThen = 0;
    int m_filesThen = 0;
    // Files whole at the start or the last step.
    int m_filesAtStep = 0;
    // The step being measured: the number before it, and that number's rate.
    int m_before = 0; // 0: none
    double m_rateBefore = 0;
};
