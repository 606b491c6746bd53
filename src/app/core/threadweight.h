// The scheduling weight of background worker threads.
//
// Qt's thread priorities change nothing for ordinary threads on Linux, so a
// busy worker takes its core from the GUI thread as often as anything
// else. LowerCurrentThreadWeight gives the calling thread alone (not the
// process) a higher niceness, so that the scheduler prefers the GUI thread
// whenever it has work, while the workers still use every idle core. Call
// it only on threads the caller owns (its own thread pool's), as the
// weight stays with the thread: it cannot be raised back without
// privileges. Elsewhere than Linux it does nothing.
#pragma once

namespace GlobalMethods {

// Niceness for workers that run beside the window (thumbnails, listing).
constexpr int kWorkerNiceness = 10;
// Niceness for workers while an upload is in progress.
constexpr int kBackgroundNiceness = 19;

// Makes the calling thread at least this nice (0 to 19).
void LowerCurrentThreadWeight(int niceness = kWorkerNiceness);

} // namespace GlobalMethods
