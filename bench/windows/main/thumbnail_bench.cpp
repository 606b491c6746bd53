// Thumbnails of camera-size JPEGs, against vipsthumbnail (libvips-tools) on
// the same files.
//
// The files: 300 JPEGs of 4000 x 3000 with photo-like content (smooth
// gradients, detail at several scales, sensor-like noise) at quality 91, some
// 3.5 MB each, made in a temporary folder and removed afterwards.
//   ours  an ImageRenderer thumbnail pass over 300 order lines, 150 x 150
//         box, JPEG quality 75: decoding on its workers, the results stored
//         in the lines on the GUI thread, up to finished()
//   peer  vipsthumbnail -s 150x150 -o OUT/%s.jpg[Q=75] over the same files
// Two races: one worker against one vipsthumbnail process over all files,
// and one worker per core against as many vipsthumbnail processes run at
// once, each on its share of the files (three rounds taking turns, the
// medians counted). Each prints both rates and the ratio ours /
// vipsthumbnail. Goals: one worker 1.0 or more, all cores 0.9
// or more.
// Usage: thumbnail_bench [files]
#include "order/orderstate.h"
#include "windows/main/filetypes.h"
#include "windows/main/imagerenderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kQuality = 91;

// A photo-like picture: every seed gives another one.
QImage makePhoto(int seed)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const double phase = seed * 0.37;
    // Low-frequency light and colour along each axis, from tables.
    std::vector<float> colR(kWidth), colG(kWidth), colB(kWidth), rowR(kHeight), rowG(kHeight), rowB(kHeight);
    for (int x = 0; x < kWidth; ++x) {
        colR[x] = float(60 * std::sin(x * 0.0011 + phase) + 25 * std::sin(x * 0.013 + 2 * phase));
        colG[x] = float(50 * std::cos(x * 0.0009 - phase) + 20 * std::sin(x * 0.021 + phase));
        colB[x] = float(45 * std::sin(x * 0.0015 + 3 * phase));
    }
    for (int y = 0; y < kHeight; ++y) {
        rowR[y] = float(50 * std::cos(y * 0.0012 + phase) + 20 * std::sin(y * 0.017 - phase));
        rowG[y] = float(45 * std::sin(y * 0.0010 + 2 * phase) + 18 * std::cos(y * 0.019));
        rowB[y] = float(55 * std::cos(y * 0.0014 - phase));
    }
    // Detail: a texture of mid-frequency ripples.
    float ripple[256];
    for (int i = 0; i < 256; ++i)
        ripple[i] = float(std::sin(i * 2 * M_PI / 256));
    quint32 state = 0x9e3779b9u * quint32(seed + 1);
    for (int y = 0; y < kHeight; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const float noise = float(int(state & 15) - 8);
            const float detail = 14 * ripple[(x * 3 + y * 5 + seed * 11) & 255]
                                 + 9 * ripple[((x * x + y * 7) >> 6) & 255];
            const int r = int(128 + colR[x] + rowR[y] + detail + noise);
            const int g = int(120 + colG[x] + rowG[y] + detail * 0.8f + noise);
            const int b = int(110 + colB[x] + rowB[y] - detail * 0.5f + noise);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

double runOurs(const QStringList &files, int workers)
{
    GlobalMethods::ResetOrderState();
    for (const QString &file : files) {
        auto line = std::make_shared<OrderSummary>();
        line->setFilePath(file);
        line->MyUploadFolderName = QFileInfo(file).fileName();
        GlobalMethods::AppendOrderLine(line);
    }
    QElapsedTimer clock;
    clock.start();
    ImageRenderer renderer;
    renderer.picWidth = 150;
    renderer.picHeight = 150;
    renderer.setWorkerCount(workers);
    int failed = 0;
    QObject::connect(&renderer, &ImageRenderer::thumbnailFailed, [&] { ++failed; });
    QEventLoop loop;
    QObject::connect(&renderer, &ImageRenderer::finished, &loop, &QEventLoop::quit);
    renderer.RunThumbnails();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    for (const auto &line : GlobalMethods::CollectedOrderData) {
        if (line->myThumbnail.isEmpty())
            ++failed;
    }
    GlobalMethods::ResetOrderState();
    if (failed) {
        std::fprintf(stderr, "%d thumbnails failed\n", failed);
        return -1;
    }
    return seconds;
}

double runVips(const QStringList &files, int processes, const QString &out)
{
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QList<QProcess *> running;
    QElapsedTimer clock;
    clock.start();
    for (int p = 0; p < processes; ++p) {
        QStringList args{QStringLiteral("-s"), QStringLiteral("150x150"), QStringLiteral("-o"),
                         out + QStringLiteral("/%s.jpg[Q=75]")};
        for (int i = p; i < files.size(); i += processes)
            args << files[i];
        auto *process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral("vipsthumbnail"), args);
        running << process;
    }
    bool ok = true;
    for (QProcess *process : running) {
        ok = process->waitForFinished(-1) && process->exitCode() == 0 && ok;
        delete process;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (!ok || QDir(out).entryList(QDir::Files).size() != files.size()) {
        std::fprintf(stderr, "vipsthumbnail did not make every thumbnail\n");
        return -1;
    }
    return seconds;
}

void print(const char *race, int files, double ours, double vips)
{
    std::printf("%s\n", race);
    std::printf("  ours (ImageRenderer)   %7.2f s  %6.1f images/s\n", ours, files / ours);
    std::printf("  vipsthumbnail          %7.2f s  %6.1f images/s\n", vips, files / vips);
    std::printf("  ratio ours / vips      %7.2f   (rate)\n", vips / ours);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 300;
    if (QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty()) {
        std::fprintf(stderr, "vipsthumbnail is missing: scripts/deps.sh --bench installs it\n");
        return 1;
    }
    FileTypes::InitializeAll();

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << tmp.filePath(QStringLiteral("DSC_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
    std::printf("making %d photos of %d x %d ...\n", count, kWidth, kHeight);
    std::fflush(stdout);
    std::vector<int> seeds(count);
    std::iota(seeds.begin(), seeds.end(), 0);
    std::atomic<bool> written{true};
    QtConcurrent::blockingMap(seeds, [&](int seed) {
        QImageWriter writer(files[seed], "jpeg");
        writer.setQuality(kQuality);
        if (!writer.write(makePhoto(seed)))
            written = false;
    });
    if (!written) {
        std::fprintf(stderr, "could not write the photos in %s\n", qPrintable(tmp.path()));
        return 1;
    }
    qint64 bytes = 0;
    for (const QString &file : files)
        bytes += QFileInfo(file).size();
    const int cores = std::max(1, QThread::idealThreadCount());
    std::printf("%d files, %.2f MB each on average; thumbnails in 150 x 150 at quality 75\n", count,
                bytes / double(count) / 1e6);

    const QString out = tmp.filePath(QStringLiteral("vips"));
    const double ours1 = runOurs(files, 1);
    const double vips1 = runVips(files, 1, out);
    // The short race is run three times, taking turns; the medians count.
    std::vector<double> ours, vips;
    for (int round = 0; round < 3; ++round) {
        ours.push_back(runOurs(files, cores));
        vips.push_back(runVips(files, cores, out));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(vips.begin(), vips.end());
    const double oursN = ours[1];
    const double vipsN = vips[1];
    if (ours1 < 0 || vips1 < 0 || ours.front() < 0 || vips.front() < 0)
        return 1;
    print("one worker / one vipsthumbnail process (goal: ratio 1.00 or more)", count, ours1, vips1);
    char race[160];
    std::snprintf(race, sizeof race,
                  "%d workers / %d vipsthumbnail processes at once (goal: ratio 0.90 or more)", cores, cores);
    print(race, count, oursN, vipsN);
    return 0;
}
