// Another process that holds a lock of the program's, for the tests of the
// locks across processes: an order's working folder, as another copy's
// upload window, resume or cancellation does.
//
//     lumbrel_lock_holder order WORKING_FOLDER upload|resume|cancel
//
// It writes "held" on its standard output once it holds the lock ("refused"
// when it cannot, then ends with exit code 1) and lets go of it when its
// standard input ends. Killed, it leaves its lock behind, stale.
#include "app/core/globalmethods.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

int holdUntilInputEnds()
{
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}

int refused()
{
    std::printf("refused\n");
    std::fflush(stdout);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "order") == 0) {
        using GlobalMethods::OrderFolderWork;
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const OrderFolderWork work = std::strcmp(argv[3], "cancel") == 0   ? OrderFolderWork::Cancel
                                     : std::strcmp(argv[3], "resume") == 0 ? OrderFolderWork::Resume
                                                                           : OrderFolderWork::Upload;
        if (!GlobalMethods::ClaimOrderFolder(folder, work))
            return refused();
        const int code = holdUntilInputEnds();
        GlobalMethods::ReleaseOrderFolder(folder, work);
        return code;
    }
    std::fprintf(stderr, "usage: %s order FOLDER upload|resume|cancel\n", argv[0]);
    return 2;
}
