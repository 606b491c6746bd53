// Listing a chosen folder into order lines, against find(1) on the same tree.
//
// The tree: 200 folders of 100 small files each (20,000 files, camera-like
// names, unique), made in a temporary folder and removed afterwards.
//   ours  a ListingThread on the tree's top folder (subfolders walked): the
//         walk on its pool thread, and on the GUI thread the appending of
//         every line through GlobalMethods::AppendOrderLine with the
//         order's duplicate check, up to finished()
//   peer  find DIR -type f -printf '%s %T@\n', its output read to the end
// The two take turns round after round (a first round warms the caches and
// is not counted); each prints the median of its rounds (the fastest in
// brackets), then the ratio ours / find. Goal: within 3 times find.
// Usage: listing_bench [rounds]
#include "order/orderstate.h"
#include "windows/main/listingthread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "benchtree.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using benchtree::kFilesPerFolder;
using benchtree::kFolders;
using benchtree::makeTree;
using benchtree::median;

double ours(const QString &top, qsizetype *lines)
{
    GlobalMethods::ResetOrderState();
    QElapsedTimer clock;
    clock.start();
    ListingThread listing;
    listing.myFolderItem = top;
    listing.SkipSubfolders = false;
    QEventLoop loop;
    QObject::connect(&listing, &ListingThread::finished, &loop, &QEventLoop::quit);
    listing.Run();
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    *lines = GlobalMethods::CollectedOrderData.size();
    return ms;
}

double peer(const QString &top, qsizetype *lines)
{
    return benchtree::runFind(top, {QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                    QStringLiteral("%s %T@\\n")}, lines);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    QTemporaryDir tmp;
    const QString top = tmp.filePath(QStringLiteral("Pictures"));
    if (!tmp.isValid() || !makeTree(top)) {
        std::fprintf(stderr, "could not make the folder tree in %s\n", qPrintable(tmp.path()));
        return 1;
    }

    std::vector<double> a, b;
    qsizetype ourLines = 0, findLines = 0;
    for (int r = 0; r <= rounds; ++r) {
        const double x = ours(top, &ourLines);
        const double y = peer(top, &findLines);
        if (r > 0) { // the first round warms the caches
            a.push_back(x);
            b.push_back(y);
        }
    }
    GlobalMethods::ResetOrderState();
    if (ourLines != kFolders * kFilesPerFolder || findLines != ourLines) {
        std::fprintf(stderr, "line counts differ: ours %lld, find %lld\n", qlonglong(ourLines),
                     qlonglong(findLines));
        return 1;
    }
    const double ma = median(a), mb = median(b);
    std::printf("listing %d files in %d folders into order lines, %d rounds\n",
                kFolders * kFilesPerFolder, kFolders, rounds);
    std::printf("  ours (ListingThread + AppendOrderLine)  %8.1f ms  (fastest %.1f)\n", ma,
                *std::min_element(a.begin(), a.end()));
    std::printf("  find -type f -printf '%%s %%T@\\n'         %8.1f ms  (fastest %.1f)\n", mb,
                *std::min_element(b.begin(), b.end()));
    std::printf("  ratio ours / find                       %8.2f   (goal: 3.00 or less)\n", ma / mb);
    return 0;
}
