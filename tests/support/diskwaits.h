// What the GUI thread waits for on the disk, counted: every sync (fsync,
// fdatasync), and every opening for reading (open, fopen) and every
// removal (unlink, rmdir) of the files watched (by the end of their names:
// an order's "/Order Data.vedErera", or ".jpg"), by the thread that made
// it. Linked into a test or a benchmark executable, it stands in front of
// the C library's own functions (the executable exports its symbols,
// ENABLE_EXPORTS), so that Qt's and the program's calls alike pass through
// it; it changes nothing else.
//
//     DiskWaits::start();                 // on the GUI thread
//     ... the upload runs ...
//     EXPECT_EQ(DiskWaits::onGuiThread().syncs, 0);
//
// With a delay set, each sync takes that much longer first, as on a slow
// disk (the benchmarks). A hold keeps the files watched from being read
// off the GUI thread until it is released. A removal can be held, to see
// what goes on while a thread waits in it:
//
//     DiskWaits::holdRemoval(DiskWaits::kOrderData);
//     ... a worker removes the order's folder ...
//     QTest::qWaitFor(DiskWaits::removalHeld);
//     ... what must answer meanwhile ...
//     DiskWaits::letRemovalGo();
#pragma once

#include <initializer_list>

namespace DiskWaits {

struct Counts {
    int syncs = 0;
    int reads = 0;    // openings of the files watched
    int removals = 0; // of the files watched
};

inline constexpr char kOrderData[] = "/Order Data.vedErera";

// Counts from now on, from zero; the calling thread is the GUI thread.
// watched: up to four ends of names (literals, or strings that outlive the
// counting).
void start(std::initializer_list<const char *> watched = {kOrderData});
// What the GUI thread did since start(), and what the other threads did.
Counts onGuiThread();
Counts elsewhere();
// Each sync from now on first sleeps this long (0: none).
void setSyncDelayMs(int ms);
// From now on until release(), each opening for reading of the files
// watched on a thread other than the GUI thread waits (a hold on their
// reading, while counting); heldNow() tells how many openings wait.
void hold();
void release();
int heldNow();
// The next removal (unlink) of a file whose name ends so (a literal, or a
// string that outlives it) waits in the thread that makes it until
// letRemovalGo(); removalHeld() is true while it waits.
void holdRemoval(const char *end);
bool removalHeld();
void letRemovalGo();

} // namespace DiskWaits
