#include "app/core/threadweight.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace GlobalMethods {

void LowerCurrentThreadWeight(int niceness)
{
#ifdef Q_OS_LINUX
    // On Linux the niceness is a thread's own: PRIO_PROCESS with a thread id.
    const id_t thread = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current < niceness)
        ::setpriority(PRIO_PROCESS, thread, niceness);
#else
    Q_UNUSED(niceness);
#endif
}

} // namespace GlobalMethods
