/*
 * Puts functions with the C library's own names in front of it: each one counts, delays or holds
 * the call on the calling thread, then passes it to the next definition of that name. Syncs go
 * through synced(), openings through opened() and removals through removed(). The counters and
 * settings are atomics because calls may come from different threads, while the two kinds of hold
 * each have a lock and a condition to sleep on. start() must run on the GUI thread, since it
 * records the calling thread as the one to tell apart.
 */
#include "diskwaits.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<pthread_t> g_gui{};
std::atomic<int> g_delayMs{0};
std::atomic<int> g_guiSyncs{0};
std::atomic<int> g_otherSyncs{0};
std::atomic<int> g_guiReads{0};
std::atomic<int> g_otherReads{0};
std::atomic<int> g_guiRemovals{0};
std::atomic<int> g_otherRemovals{0};
// The ends of the names whose openings are counted (literals), then null.
constexpr int kMostWatched = 4;
// The extra slot leaves room for the null that ends the list even when all four names are set.
std::atomic<const char *> g_watched[kMostWatched + 1]{};

// The hold on the reading of the files watched.
std::atomic<bool> g_holding{false};
std::atomic<int> g_heldNow{0};
std::mutex g_holdLock;
std::condition_variable g_released;

// The removal held: the end of its name until it begins to wait, then
// whether it waits.
std::mutex g_gateLock;
std::condition_variable g_gateOpened;
const char *g_gateEnd = nullptr;
bool g_gateHeld = false;

bool endsWith(const char *path, const char *end)
{
    const size_t length = std::strlen(path);
    const size_t endLength = std::strlen(end);
    // The length test comes first so that the pointer cannot land before the path. For "/a/b.jpg"
    // and ".jpg" the lengths are 8 and 4, so the comparison starts at offset 4.
    return length >= endLength && std::strcmp(path + length - endLength, end) == 0;
}

void waitAtGate(const char *path)
{
    if (!path)
        return;
    std::unique_lock<std::mutex> locker(g_gateLock);
    if (!g_gateEnd || !endsWith(path, g_gateEnd))
        return;
    // Cleared before the wait, so only one removal is caught; another thread that removes a
    // matching name meanwhile passes. The wait gives up g_gateLock, which lets removalHeld() and
    // letRemovalGo() in.
    g_gateEnd = nullptr;
    g_gateHeld = true;
    g_gateOpened.wait(locker, [] { return !g_gateHeld; });
}

bool onGui() { return pthread_equal(pthread_self(), g_gui.load()) != 0; }

void waitWhileHeld()
{
    if (!g_holding.load() || onGui())
        return;
    // Raised before the lock is taken, so heldNow() may already include a thread that is just
    // about to sleep.
    ++g_heldNow;
    std::unique_lock locker(g_holdLock);
    g_released.wait(locker, [] { return !g_holding.load(); });
    --g_heldNow;
}

template <typename F>
F next(const char *name)
{
    // RTLD_NEXT skips this definition in the search order; a plain call by name would come
    // straight back here and recurse.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void synced()
{
    // The delay applies whether or not counting is on. 1500 ms becomes 1 s and 500 * 1000000 =
    // 500000000 ns.
    if (const int ms = g_delayMs.load(); ms > 0) {
        timespec wait{ms / 1000, long(ms % 1000) * 1000000L};
        // A signal can cut the sleep short; nanosleep() then leaves the remaining time in wait,
        // and the loop sleeps that off.
        while (nanosleep(&wait, &wait) != 0) {
        }
    }
    if (g_counting.load())
        ++(onGui() ? g_guiSyncs : g_otherSyncs);
}

bool isWatched(const char *path)
{
    if (!g_counting.load() || !path)
        return false;
    for (const std::atomic<const char *> &watched : g_watched) {
        const char *end = watched.load();
        if (!end)
            return false;
        if (endsWith(path, end))
            return true;
    }
    return false;
}

void opened(const char *path, int flags)
{
    // The access mode is a masked value and not a bit, so it must be compared whole; O_RDWR does
    // not count as reading. The count goes up before the wait, so a held opening already shows in
    // elsewhere().
    if ((flags & O_ACCMODE) == O_RDONLY && isWatched(path)) {
        ++(onGui() ? g_guiReads : g_otherReads);
        waitWhileHeld();
    }
}

void removed(const char *path)
{
    // The gate works without start(), and a held removal is counted only once it is let go.
    waitAtGate(path);
    if (isWatched(path))
        ++(onGui() ? g_guiRemovals : g_otherRemovals);
}

// The access of an fopen() mode ("r", "rb", "r+", "w", "a+").
int streamFlags(const char *mode)
{
    // Only O_RDONLY matters to opened(), so any mode that can write, "w+" included, may be
    // reported loosely. A null mode counts as writing.
    if (!mode || mode[0] != 'r')
        return O_WRONLY;
    return std::strchr(mode, '+') ? O_RDWR : O_RDONLY;
}

mode_t modeOf(int flags, va_list args)
{
    // Callers pass a mode only with these flags, and reading an absent argument is undefined.
    // O_TMPFILE shares a bit with O_DIRECTORY, hence the comparison with its full value.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

} // namespace

namespace DiskWaits {

void start(std::initializer_list<const char *> watched)
{
    // Counting stays off while the names, the thread and the counters are replaced, and comes back
    // on last.
    g_counting = false;
    int n = 0;
    for (const char *end : watched) {
        // Names past the fourth are dropped, so n is at most 4 and the null below stays inside the
        // array.
        if (n < kMostWatched)
            g_watched[n++] = end;
    }
    g_watched[n] = nullptr;
    g_gui = pthread_self();
    g_guiSyncs = g_otherSyncs = g_guiReads = g_otherReads = g_guiRemovals = g_otherRemovals = 0;
    g_counting = true;
}

Counts onGuiThread() { return {g_guiSyncs.load(), g_guiReads.load(), g_guiRemovals.load()}; }

Counts elsewhere() { return {g_otherSyncs.load(), g_otherReads.load(), g_otherRemovals.load()}; }

void setSyncDelayMs(int ms) { g_delayMs = ms; }

void hold() { g_holding = true; }

void release()
{
    {
        // Changed under the lock: otherwise a thread that has just seen the hold still on could
        // miss the notification and sleep on.
        std::lock_guard locker(g_holdLock);
        g_holding = false;
    }
    g_released.notify_all();
}

int heldNow() { return g_heldNow.load(); }

void holdRemoval(const char *end)
{
    const std::lock_guard<std::mutex> locker(g_gateLock);
    g_gateEnd = end;
}

bool removalHeld()
{
    const std::lock_guard<std::mutex> locker(g_gateLock);
    return g_gateHeld;
}

void letRemovalGo()
{
    {
        const std::lock_guard<std::mutex> locker(g_gateLock);
        // Also disarms a hold that no removal has met yet.
        g_gateEnd = nullptr;
        g_gateHeld = false;
    }
    g_gateOpened.notify_all();
}

} // namespace DiskWaits

extern "C" {

int fsync(int fd)
{
    synced();
    // Looked up on the first call and kept; the initialisation of a static local is thread-safe.
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    synced();
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    opened(path, flags);
    static const auto real = next<int (*)(const char *, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    opened(path, flags);
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    // Only path as passed is matched; dir plays no part.
    opened(path, flags);
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat");
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    opened(path, flags);
    static const auto real = next<int (*)(int, const char *, int, ...)>("openat64");
    return real(dir, path, flags, mode);
}

// The C library's own openings do not pass through open(): std::ifstream
// (libstdc++) and the libraries that read with stdio open with fopen().
FILE *fopen(const char *path, const char *mode)
{
    opened(path, streamFlags(mode));
    static const auto real = next<FILE *(*)(const char *, const char *)>("fopen");
    return real(path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    opened(path, streamFlags(mode));
    static const auto real = next<FILE *(*)(const char *, const char *)>("fopen64");
    return real(path, mode);
}

int unlink(const char *path)
{
    removed(path);
    static const auto real = next<int (*)(const char *)>("unlink");
    return real(path);
}

int unlinkat(int dir, const char *path, int flags)
{
    // The flags are not looked at, so a folder removed with AT_REMOVEDIR counts too.
    removed(path);
    static const auto real = next<int (*)(int, const char *, int)>("unlinkat");
    return real(dir, path, flags);
}

int rmdir(const char *path)
{
    removed(path);
    static const auto real = next<int (*)(const char *)>("rmdir");
    return real(path);
}

} // extern "C"
