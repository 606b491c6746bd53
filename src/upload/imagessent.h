// How many of an order's images its upload has seen whole on the server: a
// small file in the order's working folder ("Images Sent"), kept up to date
// by the upload worker as the images arrive (Recorder), so that the prompt
// about unfinished uploads and Interrupted Uploads can say how much of an
// order is left, also after the program was killed.
//
//     3 10
//
// (three of ten images). Only a report, never a guard: a resume asks the
// server what it holds, whatever this says, and a record that is missing,
// cannot be read or could not be written says nothing. It may lag behind by
// the images that arrived after its last write. Any thread; no widgets.
#pragma once

#include <QSet>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace ImagesSent {

// The record's name in the working folder: no order form (".txt") and no
// saved order (".vedErera").
inline constexpr char kFileName[] = "Images Sent";

struct Count {
    int sent = 0;
    int images = 0;
    bool operator==(const Count &other) const = default;
};

// Replaces the record; false where it cannot be written.
bool Write(const QString &workingFolder, Count count);
// The record of the order in the working folder; none where there is none
// or it does not read as a count.
std::optional<Count> Read(const QString &workingFolder);

// The record of one run of an order's upload, written on a thread of its
// own, so that neither the upload's sessions nor the windows ever wait for
// the disk: each write (a synced save) takes the latest count, and the
// images that arrive meanwhile go into the next. What an earlier run
// recorded stays counted until this run has seen as many. The record is
// written once at the start, and the last count is on disk once finish()
// (or the destructor) returns. seen() from any thread.
class Recorder {
public:
    Recorder(QString workingFolder, int images);
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // The image (0..) is whole on the server.
    void seen(int image);
    // Waits until the last count is written, and writes no more.
    void finish();

private:
    void run();

    const QString m_folder;
    const int m_images;
    std::mutex m_lock;
    std::condition_variable m_changed;
    QSet<int> m_seen;
    bool m_due = true; // a count not yet written
    bool m_finishing = false;
    std::thread m_writer;
};

} // namespace ImagesSent
