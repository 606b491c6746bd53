// The main window at scale, through its own path: the folder button, the
// listing, the rows, the thumbnail pass, as a customer's choice runs them.
//
// The files are made once in a temporary folder (removed afterwards), and
// each part runs in a process of its own (this program again, with --part),
// so that one part's memory and threads do not reach the next:
//   gaps    50,000 small JPEGs (64 x 48) in one folder listed and every
//           thumbnail rendered. A 1 ms timer on the GUI thread stamps each
//           turn of the event loop; the part prints the largest and the
//           median gap between its ticks, beside the same probe's figures
//           over an idle second of the same window just before. Run twice:
//           on 8 cores and on 2. The program's thread counts follow
//           QThread::idealThreadCount(), which follows the process's CPU
//           affinity, so the part runs under `taskset -c 0-(N-1)` (it
//           prints the count it got). Goals: largest 50 ms or less, median
//           under 16 ms, on both. With MAINWINDOW_BENCH_GAPS set, the part
//           also prints when every row was shown and its largest gaps with
//           their times, to tell the listing's from the thumbnails'.
//   rows    20,000 files in 200 folders (subfolders walked): from the
//           folder chosen to every row shown (the turn after the last row
//           joined the list), against `find DIR -printf '%s'` over the same
//           tree with its output read to the end. They take turns round
//           after round (the first round warms the caches and is not
//           counted); medians, the fastest in brackets, and the ratio ours /
//           find. Goal: 1.5 or less.
//   memory  the 50,000 JPEGs listed with their thumbnails: the process's
//           peak RSS (VmHWM) against the thumbnails' own bytes plus 2 KB per
//           line, with the RSS before the choice beside it. Goal: within.
// Usage: mainwindow_bench [rounds [parts]]   (rounds of the rows part,
// default 7; parts: some of the letters "abc", default all three)
#include "app/core/appstate.h"
#include "app/core/globalmethods.h"
#include "app/core/prefkeys.h"
#include "app/core/programinfo.h"
#include "order/calculateorder.h"
#include "order/orderstate.h"
#include "settings/plist.h"
#include "windows/main/filetypes.h"
#include "windows/main/mainhooks.h"
#include "windows/main/mainwindow.h"
#include "windows/orderentry/maincontainer.h"
#include "windows/orderentry/orderentryhooks.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "benchtree.h"
#include "gapprobe.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kImages = 50000;
using benchtree::kFilesPerFolder;
using benchtree::kFolders;
using benchtree::makeTree;
using benchtree::median;
constexpr qint64 kBytesPerLine = 2048;

// ---- the files ---------------------------------------------------------------------

// 50,000 small JPEGs, sixteen pictures in turn, IMG_<five digits>.jpg.
bool makeJpegs(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    QList<QByteArray> pictures;
    for (int k = 0; k < 16; ++k) {
        QImage picture(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 4 + k * 16) & 0xff, (y * 5) & 0xff, (x * y + k * 31) & 0xff));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "JPEG", 90))
            return false;
        pictures << bytes;
    }
    for (int i = 0; i < kImages; ++i) {
        QFile file(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        const QByteArray &bytes = pictures[i % pictures.size()];
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// ---- the window ----------------------------------------------------------------------

// A run-wide state with fresh preferences and the real order-entry panel,
// its dialogs answered, as the program has it after start-up.
class Session {
public:
    explicit Session(bool walkSubfolders)
    {
        FileTypes::InitializeAll();
        ProgramInfo::setResourcesFolder(QStringLiteral(LUMBREL_SOURCE_DIR "/resources"));
        GlobalMethods::ResetOrderState();
        CalculateOrder::ClearSummary();
        m_state = std::make_unique<AppState>();
        auto preferences = std::make_unique<plist>();
        Prefs::setFirstRunDefaults(preferences->root());
        m_state->setLumbrelPreferences(std::move(preferences));
        Prefs::setValue(PrefKeys::Company, QStringLiteral("Bench Photo Lab"));
        Prefs::setValue(PrefKeys::Subfolders, !walkSubfolders);
        GlobalMethods::CheckPrefsFolders();
        MainContainer::RegisterHooks();
        OrderEntryHooks::showDropShipWindow = [] {};
        OrderEntryHooks::showPaymentWindow = [] {};
        OrderEntryHooks::openGreetingCardWindow = [] {};
        MainHooks::chooseFolder = [this](QWidget *) { return folder; };
        MainHooks::askResumePartial = [](QWidget *) { return false; };
        MainHooks::askGlobalOrderAddition = [](QWidget *) {};
        MainHooks::quit = [] {};
        m_window = Main::instance();
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window))
            std::fprintf(stderr, "the main window was not shown\n");
    }
    ~Session()
    {
        delete m_window;
        GlobalMethods::ResetOrderState();
    }
    Main *window() const { return m_window; }
    // Runs the event loop (as the program does: no sleeping between turns)
    // until the window is idle.
    bool waitIdle(int timeoutMs = 600000) const
    {
        QEventLoop loop;
        QTimer check;
        check.setInterval(1);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (!m_window->busy())
                loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        check.start();
        loop.exec();
        return !m_window->busy();
    }
    static void runFor(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QString folder;

private:
    std::unique_ptr<AppState> m_state;
    Main *m_window = nullptr;
};

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 thumbnailBytes()
{
    qint64 bytes = 0;
    for (const auto &line : GlobalMethods::CollectedOrderData)
        bytes += line->myThumbnail.size();
    return bytes;
}

int rendered()
{
    int count = 0;
    for (const auto &line : GlobalMethods::CollectedOrderData)
        count += line->myThumbnail.isEmpty() ? 0 : 1;
    return count;
}

// ---- the parts ------------------------------------------------------------------------

int partGaps(const QString &folder)
{
    Session session(false);
    session.folder = folder;
    Main *window = session.window();
    GapProbe probe;
    probe.start();
    Session::runFor(1000);
    probe.stop();
    const auto [idleLargest, idleMedian] = probe.figures();

    QElapsedTimer clock;
    clock.start();
    probe.start();
    double allRows = -1;
    QObject::connect(window->FileList()->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (allRows < 0 && window->FileList()->count() == kImages)
            allRows = probe.now();
    });
    window->FolderSelectButton()->click();
    if (!session.waitIdle())
        return std::fprintf(stderr, "the window stayed busy\n"), 1;
    probe.stop();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const auto [largest, median] = probe.figures();
    const int rows = window->FileList()->count();
    std::printf("  %d cores (ideal thread count %d): %d rows, %d thumbnails in %.1f s, %zu probe ticks\n",
                QThread::idealThreadCount(), QThread::idealThreadCount(), rows, rendered(), seconds,
                probe.ticks());
    std::printf("    GUI-thread gap  largest %6.1f ms  median %5.2f ms   (goals: 50 or less, under 16)  %s\n",
                largest, median, largest <= 50 && median < 16 ? "met" : "NOT MET");
    std::printf("    idle window     largest %6.1f ms  median %5.2f ms   (the same probe, 1 s before)\n",
                idleLargest, idleMedian);
    if (qEnvironmentVariableIsSet("MAINWINDOW_BENCH_GAPS")) {
        std::printf("    every row shown at %.1f ms; the largest gaps:\n", allRows);
        probe.printLargest(8);
    }
    return rows == kImages && rendered() == kImages ? 0 : 1;
}

// From the folder button to the turn after the last row joined the list.
double oursRows(Session &session, int expected)
{
    Main *window = session.window();
    QAbstractItemModel *rows = window->FileList()->model();
    QElapsedTimer clock;
    double ms = -1;
    QEventLoop loop;
    auto check = [&] {
        if (ms < 0 && rows->rowCount() == expected) {
            ms = 0;
            QTimer::singleShot(0, &loop, [&] {
                ms = clock.nsecsElapsed() / 1e6;
                loop.quit();
            });
        }
    };
    const QMetaObject::Connection inserted = QObject::connect(rows, &QAbstractItemModel::rowsInserted, check);
    const QMetaObject::Connection reset = QObject::connect(rows, &QAbstractItemModel::modelReset, check);
    clock.start();
    window->FolderSelectButton()->click();
    loop.exec();
    QObject::disconnect(inserted);
    QObject::disconnect(reset);
    // The thumbnail pass follows; the next round starts from an empty,
    // idle window.
    session.waitIdle();
    window->EraseChosenFiles();
    return ms;
}

double findRows(const QString &top, qsizetype *lines)
{
    return benchtree::runFind(top, {QStringLiteral("-printf"), QStringLiteral("%s\\n")}, lines);
}

int partRows(const QString &top, int rounds)
{
    Session session(true);
    session.folder = top;
    constexpr int expected = kFolders * kFilesPerFolder;
    std::vector<double> a, b;
    qsizetype found = 0;
    for (int r = 0; r <= rounds; ++r) {
        const double x = oursRows(session, expected);
        const double y = findRows(top, &found);
        if (x < 0)
            return std::fprintf(stderr, "the rows never all showed\n"), 1;
        if (r > 0) { // the first round warms the caches
            a.push_back(x);
            b.push_back(y);
        }
    }
    const double ma = median(a), mb = median(b);
    std::printf("  %d files in %d folders, %d rounds (find printed %lld entries, the folders included)\n",
                expected, kFolders, rounds, qlonglong(found));
    std::printf("    ours (folder chosen to every row shown)  %8.1f ms  (fastest %.1f)\n", ma,
                *std::min_element(a.begin(), a.end()));
    std::printf("    find DIR -printf '%%s'                     %8.1f ms  (fastest %.1f)\n", mb,
                *std::min_element(b.begin(), b.end()));
    std::printf("    ratio ours / find                        %8.2f   (goal: 1.50 or less)  %s\n", ma / mb,
                ma / mb <= 1.5 ? "met" : "NOT MET");
    return 0;
}

int partMemory(const QString &folder)
{
    Session session(false);
    session.folder = folder;
    Main *window = session.window();
    const qint64 before = statusKilobytes("VmRSS:");
    window->FolderSelectButton()->click();
    if (!session.waitIdle())
        return std::fprintf(stderr, "the window stayed busy\n"), 1;
    const qint64 peak = statusKilobytes("VmHWM:") * 1024;
    const qint64 thumbnails = thumbnailBytes();
    const qint64 lines = GlobalMethods::CollectedOrderData.size();
    const qint64 limit = thumbnails + kBytesPerLine * lines;
    std::printf("  %lld lines, %d thumbnails\n", qlonglong(lines), rendered());
    std::printf("    peak RSS                           %8.1f MB  (%.0f bytes a line)\n", peak / 1e6,
                double(peak) / double(lines));
    std::printf("    thumbnails' own bytes              %8.1f MB  (%.0f bytes a line)\n", thumbnails / 1e6,
                double(thumbnails) / double(lines));
    std::printf("    thumbnails + 2 KB a line           %8.1f MB  peak RSS within it: %s\n", limit / 1e6,
                peak <= limit ? "yes" : "NO");
    std::printf("    RSS before the choice              %8.1f MB  (the window, the panel, the libraries)\n",
                before * 1024 / 1e6);
    return lines == kImages ? 0 : 1;
}

// ---- the driver -------------------------------------------------------------------------

// Runs a part in a process of its own, on the first `cores` CPUs when cores
// > 0; its output goes to ours.
int runPart(const QStringList &arguments, int cores = 0)
{
    QProcess part;
    part.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString self = QCoreApplication::applicationFilePath();
    if (cores > 0)
        part.start(QStringLiteral("taskset"),
                   QStringList{QStringLiteral("-c"), QStringLiteral("0-%1").arg(cores - 1), self} + arguments);
    else
        part.start(self, arguments);
    if (!part.waitForStarted() || !part.waitForFinished(-1))
        return 1;
    return part.exitStatus() == QProcess::NormalExit ? part.exitCode() : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();

    if (args.size() >= 4 && args[1] == QLatin1String("--part")) {
        if (args[2] == QLatin1String("gaps"))
            return partGaps(args[3]);
        if (args[2] == QLatin1String("rows"))
            return partRows(args[3], args.size() > 4 ? std::max(1, args[4].toInt()) : 7);
        if (args[2] == QLatin1String("memory"))
            return partMemory(args[3]);
        return 2;
    }

    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 7;
    const QString parts = args.size() > 2 ? args[2] : QStringLiteral("abc");
    QTemporaryDir tmp;
    const QString jpegs = tmp.filePath(QStringLiteral("Scans"));
    const QString tree = tmp.filePath(QStringLiteral("Pictures"));
    QElapsedTimer made;
    made.start();
    if (!tmp.isValid() || !makeJpegs(jpegs) || !makeTree(tree)) {
        std::fprintf(stderr, "could not make the files in %s\n", qPrintable(tmp.path()));
        return 1;
    }
    std::printf("main window at scale (files made in %.1f s; %d cores on this machine)\n",
                made.nsecsElapsed() / 1e9, QThread::idealThreadCount());
    std::fflush(stdout);
    int failed = 0;
    if (parts.contains(u'a')) {
        std::printf("(a) %d small JPEGs listed and their thumbnails rendered\n", kImages);
        std::fflush(stdout);
        for (int cores : {8, 2}) {
            failed |= runPart({QStringLiteral("--part"), QStringLiteral("gaps"), jpegs},
                              std::min(cores, QThread::idealThreadCount()));
            std::fflush(stdout);
        }
    }
    if (parts.contains(u'b')) {
        std::printf("(b) rows as fast as the disk lists them\n");
        std::fflush(stdout);
        failed |= runPart({QStringLiteral("--part"), QStringLiteral("rows"), tree, QString::number(rounds)});
        std::fflush(stdout);
    }
    if (parts.contains(u'c')) {
        std::printf("(c) memory for %d lines with their thumbnails\n", kImages);
        std::fflush(stdout);
        failed |= runPart({QStringLiteral("--part"), QStringLiteral("memory"), jpegs});
    }
    return failed;
}
