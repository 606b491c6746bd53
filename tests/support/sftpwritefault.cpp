// A fault for the lab's OpenSSH SFTP server, loaded into a private sshd of
// a test's own (LD_PRELOAD, see ownsshd.h): the first write into a file
// named LUMBREL_FAULT_NAME that starts at or past the offset
// LUMBREL_FAULT_AT fails with EIO, once (the marker file LUMBREL_FAULT_MARK,
// made exclusively, says it happened, across the server's processes), and
// only once a further write has come after it; with LUMBREL_FAULT_CUT set
// to "fail", cutting that file's size (truncate, ftruncate) fails too.
// With LUMBREL_FAULT_LOG naming a file, each file opened to be made
// (O_CREAT) is named in it, a line "open NAME" as it is opened and "close
// NAME" as it is closed, in the order the server did so. The rest goes to
// the C library untouched.
//
// sshd replaces its environment before it runs the SFTP server, so the
// settings are read as the library is loaded. A process that never opens
// the file (sshd's sandboxed parts) makes no system call of the fault's;
// the C library's functions are looked up as the library is loaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMostFds = 4096;
constexpr size_t kLongestName = 512;

char g_name[kLongestName];
char g_mark[4096];
char g_log[4096];
char g_made[kMostFds][128]; // the name of each file opened to be made, by descriptor
long long g_at = -1;
bool g_cutFails = false;
bool g_watched[kMostFds];

using Open = int (*)(const char *, int, ...);
using OpenAt = int (*)(int, const char *, int, ...);
using Close = int (*)(int);
using Write = ssize_t (*)(int, const void *, size_t);
using Truncate = int (*)(const char *, off_t);
using FTruncate = int (*)(int, off_t);
Open g_open, g_open64;
OpenAt g_openat;
Close g_close;
Write g_write;
Truncate g_truncate, g_truncate64;
FTruncate g_ftruncate;

template <typename F> F next(const char *symbol) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol)); }

// The C library's functions (also for a call that comes before the
// library's constructor).
void resolve()
{
    g_open = next<Open>("open");
    g_open64 = next<Open>("open64");
    g_openat = next<OpenAt>("openat");
    g_close = next<Close>("close");
    g_write = next<Write>("write");
    g_truncate = next<Truncate>("truncate");
    g_truncate64 = next<Truncate>("truncate64");
    g_ftruncate = next<FTruncate>("ftruncate");
}

struct Resolved {
    Resolved()
    {
        if (!g_write)
            resolve();
    }
};

__attribute__((constructor)) void readSettings()
{
    resolve();
    const char *name = std::getenv("LUMBREL_FAULT_NAME");
    const char *mark = std::getenv("LUMBREL_FAULT_MARK");
    const char *at = std::getenv("LUMBREL_FAULT_AT");
    const char *cut = std::getenv("LUMBREL_FAULT_CUT");
    const char *log = std::getenv("LUMBREL_FAULT_LOG");
    if (log && std::strlen(log) < sizeof g_log)
        std::strcpy(g_log, log);
    if (!name || !mark || !at || std::strlen(name) >= sizeof g_name || std::strlen(mark) >= sizeof g_mark)
        return;
    std::strcpy(g_name, name);
    std::strcpy(g_mark, mark);
    g_at = std::atoll(at);
    g_cutFails = cut && std::strcmp(cut, "fail") == 0;
}

bool isTheFile(const char *path)
{
    if (g_at < 0 || !path)
        return false;
    const char *slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, g_name) == 0;
}

// A line of the log of opens and closes.
void note(const char *what, const char *name)
{
    if (!g_log[0] || !name[0])
        return;
    char line[sizeof g_made[0] + 16];
    const int length = std::snprintf(line, sizeof line, "%s %s\n", what, name);
    const int log = g_open(g_log, O_CREAT | O_APPEND | O_WRONLY | O_CLOEXEC, 0666);
    if (log < 0)
        return;
    if (length > 0)
        g_write(log, line, size_t(std::min<int>(length, int(sizeof line) - 1)));
    g_close(log);
}

int watch(int fd, const char *path, int flags)
{
    if (fd < 0 || fd >= kMostFds)
        return fd;
    g_watched[fd] = isTheFile(path);
    g_made[fd][0] = 0;
    if (g_log[0] && (flags & O_CREAT) && path) {
        const char *slash = std::strrchr(path, '/');
        std::snprintf(g_made[fd], sizeof g_made[fd], "%s", slash ? slash + 1 : path);
        note("open", g_made[fd]);
    }
    return fd;
}

// Whether this write, at the file's position, is the one that fails.
bool failsNow(int fd)
{
    if (fd < 0 || fd >= kMostFds || !g_watched[fd])
        return false;
    if (lseek(fd, 0, SEEK_CUR) < g_at)
        return false;
    const int marker = g_open(g_mark, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (marker < 0)
        return false; // failed once already
    g_close(marker);
    // The failure is answered once a further write has come after it (the
    // SFTP server reads its requests on its standard input): a client that
    // keeps several writes under way has one past the gap, whatever the
    // machine's load. Not for ever: a client that sends no more gets its
    // answer after a while.
    constexpr int kFurtherWrite = 32 * 1024; // other requests are small; sshd passes 64 KiB at most
    constexpr int kWaitMs = 10;
    constexpr int kLongestWaitMs = 20000;
    for (int waited = 0; waited < kLongestWaitMs; waited += kWaitMs) {
        int pending = 0;
        if (ioctl(STDIN_FILENO, FIONREAD, &pending) != 0 || pending >= kFurtherWrite)
            break;
        poll(nullptr, 0, kWaitMs);
    }
    return true;
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

int cut(Truncate real, const char *path, off_t size)
{
    if (g_cutFails && isTheFile(path)) {
        errno = EIO;
        return -1;
    }
    return real(path, size);
}

} // namespace

extern "C" {

// open and open64 (the same function for 64-bit programs), openat.
#define LUMBREL_OPEN(function, real)                                                                              \
    int function(const char *path, int flags, ...)                                                                \
    {                                                                                                             \
        const Resolved resolved;                                                                                  \
        va_list arguments;                                                                                        \
        va_start(arguments, flags);                                                                               \
        const mode_t mode = modeOf(flags, arguments);                                                             \
        va_end(arguments);                                                                                        \
        return watch(real(path, flags, mode), path, flags);                                                       \
    }
LUMBREL_OPEN(open, g_open)
LUMBREL_OPEN(open64, g_open64)
#undef LUMBREL_OPEN

int openat(int dir, const char *path, int flags, ...)
{
    const Resolved resolved;
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return watch(g_openat(dir, path, flags, mode), path, flags);
}

int close(int fd)
{
    const Resolved resolved;
    if (fd >= 0 && fd < kMostFds) {
        g_watched[fd] = false;
        if (g_made[fd][0]) {
            note("close", g_made[fd]);
            g_made[fd][0] = 0;
        }
    }
    return g_close(fd);
}

ssize_t write(int fd, const void *data, size_t bytes)
{
    const Resolved resolved;
    if (failsNow(fd)) {
        errno = EIO;
        return -1;
    }
    return g_write(fd, data, bytes);
}

int truncate(const char *path, off_t size)
{
    const Resolved resolved;
    return cut(g_truncate, path, size);
}

int truncate64(const char *path, off_t size)
{
    const Resolved resolved;
    return cut(g_truncate64, path, size);
}

int ftruncate(int fd, off_t size)
{
    const Resolved resolved;
    if (g_cutFails && fd >= 0 && fd < kMostFds && g_watched[fd]) {
        errno = EIO;
        return -1;
    }
    return g_ftruncate(fd, size);
}

} // extern "C"
