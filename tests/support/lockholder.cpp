// Another process that holds a lock of the program's, for the tests of the
// locks across processes: an order's working folder, as another copy's
// upload window, resume or cancellation does, or a program's data folder, as
// a copy of the program that runs there and does not answer.
//
//     lumbrel_lock_holder order WORKING_FOLDER upload|resume|cancel
//     lumbrel_lock_holder program PROGRAM_FOLDER
//
// It writes "held" on its standard output once it holds the lock ("refused"
// when it cannot, then ends with exit code 1) and lets go of it when its
// standard input ends. Killed, it leaves its lock behind, stale.
#include "app/core/folderlock.h"
#include "app/core/globalmethods.h"
#include "app/core/programinstance.h"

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

int holdOrderFolder(const QString &folder, const char *what)
{
    using GlobalMethods::OrderFolderWork;
    const OrderFolderWork work = std::strcmp(what, "cancel") == 0   ? OrderFolderWork::Cancel
                                 : std::strcmp(what, "resume") == 0 ? OrderFolderWork::Resume
                                                                    : OrderFolderWork::Upload;
    if (!GlobalMethods::ClaimOrderFolder(folder, work))
        return refused();
    const int code = holdUntilInputEnds();
    GlobalMethods::ReleaseOrderFolder(folder, work);
    return code;
}

int holdProgramFolder(const QString &folder)
{
    FolderLock lock(ProgramInstance::LockFile(folder));
    if (lock.tryTake() != FolderLock::Outcome::Taken)
        return refused();
    return holdUntilInputEnds();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "order") == 0)
        return holdOrderFolder(QString::fromLocal8Bit(argv[2]), argv[3]);
    if (argc >= 3 && std::strcmp(argv[1], "program") == 0)
        return holdProgramFolder(QString::fromLocal8Bit(argv[2]));
    std::fprintf(stderr, "usage: %s order FOLDER upload|resume|cancel | program FOLDER\n", argv[0]);
    return 2;
}
